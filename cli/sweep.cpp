/*
 * Turns NAME=FROM:TO:STEP into a list of decimal texts with matching file names, then builds the
 * state options of one step from that list. Numbers are held as integer counts of a power of ten,
 * so stepping adds no binary rounding. parseSweep must have filled the plan before sweepStepArgs
 * indexes it, and the value text goes on unchanged as an option or a NAME=VALUE parameter.
 */
#include "cli/sweep.h"

#include <algorithm>
#include <cstdlib>

namespace {

// With nine whole digits and six decimals an accepted number scales to less than 10^15, so
// rescaling, b - a and a + k * s all fit in a long long.
constexpr int maxDecimals = 6;
constexpr int maxWholeDigits = 9;

// A decimal as an integer count of 10^-decimals.
struct decimal {
    long long scaled = 0;
    int decimals = 0;
};

// "12.50" gives scaled 1250 with decimals 2: trailing zeros count as precision. ".5", "5.", "+5"
// and "1e3" are refused, and d is written only on success.
bool readDecimal(const std::string& text, decimal& d) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    int whole = 0;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++whole)
        value = value * 10 + (text[i] - '0');
    int decimals = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals)
            value = value * 10 + (text[i] - '0');
        if (decimals == 0) return false;
    }
    if (i != text.size() || whole == 0 || whole > maxWholeDigits || decimals > maxDecimals)
        return false;
    d.scaled = negative ? -value : value;
    d.decimals = decimals;
    return true;
}

// Expects decimals to be at least d.decimals: 7.5 (75, one decimal) becomes 750 at two.
long long rescaled(const decimal& d, int decimals) {
    long long v = d.scaled;
    for (int k = d.decimals; k < decimals; ++k) v *= 10;
    return v;
}

// The value scaled by 10^decimals as decimal text: sign, whole part, point, decimals.
std::string decimalText(long long scaled, int decimals) {
    const bool negative = scaled < 0;
    std::string digits = std::to_string(negative ? -scaled : scaled);
    // Zeros are added so that a digit always stands before the point: -5 at two decimals goes from
    // "5" to "005" and comes out as "-0.05".
    if (digits.size() < std::size_t(decimals) + 1)
        digits.insert(0, std::size_t(decimals) + 1 - digits.size(), '0');
    std::string text = (negative ? "-" : "") + digits.substr(0, digits.size() - decimals);
    if (decimals > 0) text += "." + digits.substr(digits.size() - decimals);
    return text;
}

// A state option wins over a parameter of the same name. Parameters are looked up in every offered
// model, since the chosen one isn't known here.
bool sweepable(const std::string& name, bool& parameter) {
    for (const numberField& o : numberFields()) {
        if (name == o.name) {
            parameter = false;
            return true;
        }
    }
    for (const offeredModel& m : offeredModels()) {
        if (!m.params->indicesOf(name).empty()) {
            parameter = true;
            return true;
        }
    }
    return false;
}

std::string sweepableNames() {
    std::string s;
    for (const numberField& o : numberFields()) s += (s.empty() ? "" : ", ") + std::string(o.name);
    std::vector<std::string> names;
    for (const offeredModel& m : offeredModels())
        for (const paramDecl& p : m.params->params)
            if (std::find(names.begin(), names.end(), p.name) == names.end())
                names.push_back(p.name);
    std::string params;
    for (const std::string& n : names) params += (params.empty() ? "" : ", ") + n;
    return s + " or a parameter name (" + params + ")";
}

}  // namespace

bool parseSweep(const std::string& text, sweepPlan& plan, std::string& error) {
    const std::string shown = "--sweep '" + text + "'";
    const std::size_t eq = text.find('=');
    const std::size_t c1 = text.find(':', eq == std::string::npos ? 0 : eq);
    const std::size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
    decimal from, to, step;
    // The order of these tests matters: a missing '=' or ':' ends the condition before substr is
    // given a meaningless position.
    if (eq == std::string::npos || c2 == std::string::npos ||
        !readDecimal(text.substr(eq + 1, c1 - eq - 1), from) ||
        !readDecimal(text.substr(c1 + 1, c2 - c1 - 1), to) ||
        !readDecimal(text.substr(c2 + 1), step)) {
        error = shown + ": expected NAME=FROM:TO:STEP, each a plain decimal number with at most " +
                std::to_string(maxDecimals) + " decimals";
        return false;
    }
    plan.name = text.substr(0, eq);
    if (!sweepable(plan.name, plan.parameter)) {
        error = shown + ": cannot sweep '" + plan.name + "'; expected " + sweepableNames();
        return false;
    }
    // All three are brought to the finest precision given: 0:90:7.5 becomes 0, 900 and 75 at one
    // decimal.
    const int decimals = std::max({from.decimals, to.decimals, step.decimals});
    const long long a = rescaled(from, decimals), b = rescaled(to, decimals),
                    s = rescaled(step, decimals);
    if (s <= 0) {
        error = shown + ": STEP must be greater than 0";
        return false;
    }
    if (a > b) {
        error = shown + ": FROM must not be greater than TO";
        return false;
    }
    // Needs s > 0 and a <= b, both checked above. The division drops a partial step: 900 / 75 + 1
    // is 13 steps, while TO = 80 gives 800 / 75 + 1 = 11, ending at 75.0.
    const long long count = (b - a) / s + 1;
    if (count > static_cast<long long>(maxSweepSteps)) {
        error = shown + ": " + std::to_string(count) + " steps; at most " +
                std::to_string(maxSweepSteps) + " in one sweep";
        return false;
    }
    plan.values.clear();
    plan.fileNames.clear();
    const std::size_t width = std::to_string(maxSweepSteps - 1).size();
    for (long long k = 0; k < count; ++k) {
        const long long v = a + k * s;
        plan.values.push_back(decimalText(v, decimals));
        std::string index = std::to_string(k);
        // The limit on count keeps an index within width digits, so this subtraction can't wrap
        // below zero.
        index.insert(0, width - index.size(), '0');
        plan.fileNames.push_back(plan.name + "-" + index + "_" + plan.values.back() + ".png");
    }
    return true;
}

bool sweepStepArgs(const stateArgs& args, const sweepPlan& plan, std::size_t k, stateArgs& step,
                   std::string& error) {
    step = args;
    if (plan.parameter) {
        for (const std::string& p : args.params) {
            // Comparing the '=' too keeps a sweep of n from clashing with a parameter whose name
            // merely starts with n.
            if (p.compare(0, plan.name.size() + 1, plan.name + "=") == 0) {
                error = "--sweep " + plan.name + ": --param " + p + " sets it as well";
                return false;
            }
        }
        step.params.push_back(plan.name + "=" + plan.values[k]);
        return true;
    }
    for (const auto& g : args.given) {
        if (g.first == plan.name) {
            error = "--sweep " + plan.name + ": --" + plan.name + " sets it as well";
            return false;
        }
    }
    step.given.emplace_back(plan.name, plan.values[k]);
    return true;
}
