/*
 * Works on a model's declared parameters: looks them up by name, evaluates and prints their
 * bounds, checks a declaration, and clamps, steps and formats a model's values. A bound is a
 * constant plus factors times other parameters, evaluated either at a model's current values or at
 * the extremes over those parameters' ranges. Both the recursion between paramBox and boundExtreme
 * and the single pass of clampDeclared rely on the rule checked by declarationProblem, that a
 * bound refers to earlier parameters only. The declaredBrdf methods count parameters from 1, while
 * the declaration's indices start at 0.
 */
#include "brdf/params.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "math/pfloat.h"

int modelParams::indexOf(const std::string& n) const {
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].name == n) return static_cast<int>(i);
        for (const std::string& a : params[i].aliases)
            if (a == n) return static_cast<int>(i);
    }
    return -1;
}

// A parameter's name or alias wins over a group's name, and an unknown name gives an empty list.
// For ggx, "alpha_u" gives {2} and "alpha" gives {2, 3}.
std::vector<std::size_t> modelParams::indicesOf(const std::string& n) const {
    const int i = indexOf(n);
    if (i >= 0) return {static_cast<std::size_t>(i)};
    for (const group& g : groups)
        if (g.name == n) return g.params;
    return {};
}

std::vector<std::string> modelParams::groupsOf(std::size_t i) const {
    std::vector<std::string> names;
    for (const group& g : groups)
        for (std::size_t k : g.params)
            if (k == i) names.push_back(g.name);
    return names;
}

// Uses the values the model holds now, so the result moves with them: blinn-phong's upper bound on
// Ks, 1 - Kd, is 0.4 at Kd = 0.6.
float boundValue(const paramBound& bound, const modelParams& decl, const brdf& model) {
    float v = bound.constant;
    for (const paramBound::term& t : bound.terms)
        v = v + t.factor * decl.params[t.param].get(model);
    return v;
}

namespace {

// The bound's extreme over the boxes of the parameters it refers to: the largest value when
// upper, the smallest otherwise.
float boundExtreme(const modelParams& decl, const paramBound& bound, bool upper) {
    float v = bound.constant;
    for (const paramBound::term& t : bound.terms) {
        const paramInterval box = paramBox(decl, t.param);
        // A positive factor reaches the extreme at the same end of the other parameter's range, a
        // negative one at the opposite end. For 1 - Kd with Kd in [0, 1], the upper extreme takes
        // Kd's lowest value and gives 1.
        const bool useHighest = (t.factor > 0) == upper;
        v = v + t.factor * (useHighest ? box.highest : box.lowest);
    }
    return v;
}

std::string numberText(float v, bool integer = false) {
    char text[32];
    // %g turns a million into 1e+06; %.0f writes an integer parameter's bound out as 1000000.
    std::snprintf(text, sizeof text, integer ? "%.0f" : "%g", double(v));
    return text;
}

std::string boundText(const modelParams& decl, const paramBound& bound, bool integer) {
    // A zero constant is dropped when terms follow, so s can be empty and the first term then
    // carries its own sign. A constant of 1 and a factor of -1 on Kd give "1 - Kd".
    std::string s =
        bound.terms.empty() || bound.constant != 0 ? numberText(bound.constant, integer) : "";
    for (const paramBound::term& t : bound.terms) {
        const float size = pFloat::abs(t.factor);
        const std::string name = decl.params[t.param].name;
        const std::string scaled = size == 1 ? name : numberText(size) + " " + name;
        if (s.empty())
            s = (t.factor < 0 ? "-" : "") + scaled;
        else
            s += (t.factor < 0 ? " - " : " + ") + scaled;
    }
    return s;
}

// The decimals that show one key step: 0.01 needs 2, 0.005 3, 2 none.
int decimalsOf(float step) {
    double s = std::fabs(double(step));
    int d = 0;
    // The tolerance absorbs float rounding: 0.01f is slightly below 0.01, yet after two
    // multiplications it counts as 1. Being relative to s, it also keeps a tiny step from passing
    // as 0. The cap of 6 ends the loop for steps with no short decimal form.
    while (d < 6 && std::fabs(s - std::round(s)) > 1e-4 * s) {
        s *= 10;
        ++d;
    }
    return d;
}

}  // namespace

// Returns the first problem found as text, or an empty string when there is none.
std::string declarationProblem(const modelParams& decl) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        const paramDecl& p = decl.params[i];
        const std::string what = decl.name + "'s parameter " + p.name;
        std::vector<std::string> own = p.aliases;
        own.push_back(p.name);
        for (const std::string& n : own) {
            if (n.empty()) return what + ": an empty name";
            for (const std::string& m : names)
                if (m == n) return what + ": the name " + n + " is given twice";
            names.push_back(n);
        }
        if (!p.get || !p.set) return what + ": no way to read or write it";
        // Written as a negated comparison so that a NaN fails too; the range and start checks
        // below do the same.
        if (!(p.keyStep > 0)) return what + ": its key step is not above 0";
        // Must come before paramBox, which follows these references recursively: a parameter that
        // referred to itself would never end, and an index past the list would be read.
        for (const paramBound* b : {&p.lowest, &p.highest})
            for (const paramBound::term& t : b->terms)
                if (t.param >= i) return what + ": a bound refers to a later parameter";
        const paramInterval box = paramBox(decl, i);
        if (!(box.lowest <= box.highest)) return what + ": its range is empty";
        if (!(p.start >= box.lowest && p.start <= box.highest))
            return what + ": its start value lies outside its range";
        // The start state: every bound holds at the other parameters' starts.
        float lowest = p.lowest.constant, highest = p.highest.constant;
        for (const paramBound::term& t : p.lowest.terms)
            lowest = lowest + t.factor * decl.params[t.param].start;
        for (const paramBound::term& t : p.highest.terms)
            highest = highest + t.factor * decl.params[t.param].start;
        // Stricter than the box check: with Kd starting at 0.6, a Ks start of 0.5 lies in the box
        // [0, 1] but exceeds 1 - 0.6 = 0.4.
        if (!(p.start >= lowest && p.start <= highest))
            return what + ": its start value breaks a bound at the other start values";
    }
    for (const modelParams::group& g : decl.groups) {
        const std::string what = decl.name + "'s group " + g.name;
        if (g.name.empty()) return what + ": an empty name";
        // The list already holds the parameters' names and aliases, any of which would hide a
        // group of the same name in indicesOf.
        for (const std::string& m : names)
            if (m == g.name) return what + ": the name " + g.name + " is given twice";
        names.push_back(g.name);
        if (g.params.size() < 2) return what + ": fewer than two parameters";
        for (std::size_t k = 0; k < g.params.size(); ++k) {
            // Strict ascent also rules out duplicates. At k = 0 this tests the first index before
            // it is used below.
            if (g.params[k] >= decl.params.size() || (k > 0 && g.params[k] <= g.params[k - 1]))
                return what + ": its parameters are not ascending indices of the declaration";
            // One value must be valid for each of them, and a fit moves them together.
            const paramDecl& first = decl.params[g.params[0]];
            const paramDecl& p = decl.params[g.params[k]];
            if (!p.lowest.terms.empty() || !p.highest.terms.empty() ||
                p.lowest.constant != first.lowest.constant ||
                p.highest.constant != first.highest.constant || p.kind != first.kind)
                return what + ": its parameters differ in range or kind";
        }
    }
    return "";
}

paramInterval paramBox(const modelParams& decl, std::size_t i) {
    const paramDecl& p = decl.params[i];
    return {boundExtreme(decl, p.lowest, false), boundExtreme(decl, p.highest, true)};
}

std::string paramRangeText(const modelParams& decl, std::size_t i) {
    const paramDecl& p = decl.params[i];
    if (!p.range.empty()) return p.range;
    const bool integer = p.kind == paramKind::integer;
    const std::string lowest = boundText(decl, p.lowest, integer);
    // A constant upper bound of FLT_MAX stands for no upper limit.
    if (p.highest.terms.empty() && p.highest.constant >= FLT_MAX) return "at least " + lowest;
    const std::string interval = "[" + lowest + ", " + boundText(decl, p.highest, integer) + "]";
    return integer ? "an integer in " + interval : interval;
}

void clampDeclared(const modelParams& decl, brdf& model) {
    for (const paramDecl& p : decl.params) {
        float v = p.get(model);
        // The lower bound is applied last and so wins if the two cross. Each value is stored
        // before the next parameter's bounds are evaluated: with Kd at 0.95, a Ks of 0.07 comes
        // down to 0.05.
        v = pFloat::min(v, boundValue(p.highest, decl, model));
        v = pFloat::max(v, boundValue(p.lowest, decl, model));
        p.set(model, v);
    }
}

// Takes one value per parameter in declaration order and returns as many names; an empty name
// marks a parameter already covered by its group's name.
std::vector<std::string> shownNames(const modelParams& decl, const std::vector<float>& values) {
    std::vector<std::string> names;
    for (const paramDecl& p : decl.params) names.push_back(p.name);
    for (const modelParams::group& g : decl.groups) {
        bool equal = true;
        for (std::size_t k : g.params) equal = equal && values[k] == values[g.params[0]];
        if (!equal) continue;
        names[g.params[0]] = g.name;
        for (std::size_t k = 1; k < g.params.size(); ++k) names[g.params[k]].clear();
    }
    return names;
}

// The text lives in the model's own buffer, so the next call on the same model overwrites it.
char* formatParamLine(const modelParams& decl, brdf& model) {
    const std::size_t size = sizeof model.paramText;
    int used = std::snprintf(model.paramText, size, "%s :", decl.label.c_str());
    // A group whose parameters hold one value shows once, by its name, where its first
    // parameter stands (ggx's alpha=0.100 for alpha_u = alpha_v = 0.1).
    std::vector<float> values;
    for (const paramDecl& p : decl.params) values.push_back(p.get(model));
    const std::vector<std::string> names = shownNames(decl, values);
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        const paramDecl& p = decl.params[i];
        if (names[i].empty()) continue;
        // snprintf returns the length the full text would have had, so used can pass size once the
        // text is cut. Stopping here keeps size - used from wrapping around.
        if (used < 0 || std::size_t(used) >= size) break;
        const char* gap = i == 0 ? " " : "   ";
        const float v = p.get(model);
        const char* name = names[i].c_str();
        const int n = p.kind == paramKind::integer
                          ? std::snprintf(model.paramText + used, size - used, "%s%s=%d", gap, name,
                                          static_cast<int>(v))
                          : std::snprintf(model.paramText + used, size - used, "%s%s=%.*f", gap,
                                          name, decimalsOf(p.keyStep), double(v));
        if (n < 0) break;
        used += n;
    }
    return model.paramText;
}

int declaredBrdf::nbParam() {
    return static_cast<int>(params()->params.size());
}

void declaredBrdf::resetParam(int i) {
    const modelParams& decl = *params();
    if (i < 1 || i > nbParam()) return;
    // The lowest value over the whole range, not the start value: a range of [0.001, 1] resets to
    // 0.001.
    decl.params[i - 1].set(*this, paramBox(decl, i - 1).lowest);
}

void declaredBrdf::changeParam(int i, float step) {
    const modelParams& decl = *params();
    if (i >= 1 && i <= nbParam()) {
        const paramDecl& p = decl.params[i - 1];
        // A step of keyStepUnit moves the value by exactly one key step, and other steps scale in
        // proportion.
        p.set(*this, p.get(*this) + p.keyStep * (step / keyStepUnit));
    }
    // Clamps every parameter, since moving one can tighten another's bound; this runs even when i
    // is out of range.
    clampDeclared(decl, *this);
}

char* declaredBrdf::paramValues() {
    return formatParamLine(*params(), *this);
}
