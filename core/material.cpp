/*
 * Makes material values and checks the parameters they are given. Library and file models go
 * through material::declared: a fresh instance, set by setModelParams, is wrapped only when
 * nothing was refused, and out is assigned only then. setModelParams passes each value to setOne,
 * then runs the model's clamps and compares. A measured table has no declaration, so it is wrapped
 * directly and takes no values. Failures come back as a fieldError that names the field and, for a
 * wrong parameter, its index in the list.
 */
#include "core/material.h"

#include <cfloat>
#include <cmath>

#include "analysis/sampling.h"
#include "brdf/registry.h"
#include "math/number_text.h"

namespace {

std::string paramNames(const modelParams& decl) {
    std::string s;
    for (const paramDecl& p : decl.params) s += (s.empty() ? "" : ", ") + p.name;
    for (const modelParams::group& g : decl.groups) s += ", " + g.name;
    return s;
}

fieldError rangeError(const modelParams& decl, std::size_t i, double value, int given) {
    fieldError e;
    e.what = fieldError::kind::outOfRange;
    e.field = decl.params[i].name;
    e.owner = decl.name;
    e.value = doubleText(value);
    e.accepted = paramRangeText(decl, i);
    // The ends as the range text states them ("[0, 1 - Kd]", "an integer in [1, 100]"); a
    // range without a closed box ("at least 0.01") states its lower end alone.
    const std::string& r = e.accepted;
    // For "[0, 1 - Kd]" open is 0, comma 2 and close 10, so lowest is "0" and highest is "1 - Kd".
    // The ends are cut from the text because a bound that depends on another parameter is an
    // expression there, while the box holds numbers only.
    const std::size_t open = r.find('['), comma = r.find(", ", open), close = r.rfind(']');
    const paramInterval box = paramBox(decl, i);
    if (open != std::string::npos && comma != std::string::npos && close == r.size() - 1) {
        e.lowest = r.substr(open + 1, comma - open - 1);
        e.highest = r.substr(comma + 2, close - comma - 2);
    } else {
        e.lowest = floatText(box.lowest);
        // An upper end of FLT_MAX stands for no upper bound, so highest is not set.
        if (box.highest < FLT_MAX) e.highest = floatText(box.highest);
    }
    e.given = given;
    return e;
}

// The value as the model holds it: an integer parameter's as a whole number.
std::string heldText(const paramDecl& p, const brdf& model) {
    if (p.kind == paramKind::integer) return std::to_string(static_cast<long long>(p.get(model)));
    return floatText(p.get(model));
}

// Sets parameter i to nv's value, the k-th given, with the checks of setModelParams.
std::optional<fieldError> setOne(brdf& model, const modelParams& decl, std::size_t i,
                                 const namedValue& nv, std::size_t k, std::vector<int>& givenAt) {
    // givenAt[i] is the list index that set parameter i, or -1. Names are resolved to indices
    // first, so a repeat is caught under an alias too, or when a group and one of its members are
    // both given.
    if (givenAt[i] >= 0) {
        fieldError e;
        e.what = fieldError::kind::givenTwice;
        e.field = decl.params[i].name;
        e.owner = decl.name;
        e.value = doubleText(nv.value);
        e.given = static_cast<int>(k);
        return e;
    }
    givenAt[i] = static_cast<int>(k);
    // A value given by a group's name is wrong under that name.
    const auto rangeError = [&](const modelParams& d, std::size_t at, double value, int given) {
        // The leading :: reaches the function above; the plain name would mean this lambda, which
        // hides it.
        fieldError e = ::rangeError(d, at, value, given);
        if (d.indexOf(nv.name) < 0) e.field = nv.name;
        return e;
    };
    const paramDecl& p = decl.params[i];
    const paramInterval box = paramBox(decl, i);
    if (p.kind == paramKind::integer) {
        // Whole values only; every integer of the box survives the float the declaration
        // passes it through (the box ends at 2^24 at most).
        if (!(nv.value == static_cast<double>(static_cast<long long>(nv.value))) &&
            std::isfinite(nv.value)) {
            // 2.5 truncates to 2, differs from it, and is refused as not an integer, still with
            // the range's ends filled in.
            fieldError e = rangeError(decl, i, nv.value, static_cast<int>(k));
            e.what = fieldError::kind::notInteger;
            return e;
        }
        // Compared as a double, before the cast: with a box ending at 16777216, the value 16777217
        // would round to that end as a float and pass.
        if (!(nv.value >= double(box.lowest) && nv.value <= double(box.highest)))
            return rangeError(decl, i, nv.value, static_cast<int>(k));
        p.set(model, static_cast<float>(nv.value));
        return std::nullopt;
    }
    // The float nearest the value is what the model holds, and it must lie in the box.
    const float v = static_cast<float>(nv.value);
    // Tested after rounding, so 1.00000001 is accepted by a box ending at 1, its nearest float
    // being 1. The negated form also refuses NaN, for which both comparisons are false.
    if (!(v >= box.lowest && v <= box.highest))
        return rangeError(decl, i, nv.value, static_cast<int>(k));
    p.set(model, v);
    return std::nullopt;
}

}  // namespace

std::optional<fieldError> setModelParams(brdf& model, const std::vector<namedValue>& params) {
    const modelParams* declared = model.params();
    if (!declared) {
        // An empty list is a success even without a declaration; withParams relies on this for a
        // measured table.
        if (params.empty()) return std::nullopt;
        fieldError e;
        e.what = fieldError::kind::unknown;
        e.field = params.front().name;
        e.owner = "measured";
        e.detail = "a measured material has no parameters";
        e.given = 0;
        return e;
    }
    const modelParams& decl = *declared;
    std::vector<int> givenAt(decl.params.size(), -1);
    for (std::size_t k = 0; k < params.size(); ++k) {
        const namedValue& nv = params[k];
        // A group's name (ggx's alpha) sets each of its parameters, each checked as if named.
        const std::vector<std::size_t> named = decl.indicesOf(nv.name);
        if (named.empty()) {
            fieldError e;
            e.what = fieldError::kind::unknown;
            e.field = nv.name;
            e.owner = decl.name;
            e.value = doubleText(nv.value);
            e.accepted = paramNames(decl);
            e.given = static_cast<int>(k);
            return e;
        }
        for (const std::size_t i : named)
            if (std::optional<fieldError> e = setOne(model, decl, i, nv, k, givenAt)) return e;
    }
    // The model's clamps (changeParam on a number no model has steps nothing and then clamps
    // every parameter) must leave every held value as it is.
    std::vector<std::string> before;
    // Taken once all values are set, so that any difference found below comes from the clamps
    // alone.
    for (const paramDecl& p : decl.params) before.push_back(heldText(p, model));
    model.changeParam(0, 0.0f);
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        const std::string after = heldText(decl.params[i], model);
        if (after == before[i]) continue;
        // The 0 is only a filler, replaced below by the held text. The index is -1 for a parameter
        // nobody gave.
        fieldError e = rangeError(decl, i, 0, givenAt[i]);
        e.what = fieldError::kind::clamped;
        e.value = before[i];
        e.changedTo = after;
        // True when the clamps moved a start value, which the caller never named, rather than a
        // given one.
        e.startValue = givenAt[i] < 0;
        return e;
    }
    return std::nullopt;
}

std::string libraryModelNames() {
    std::string s;
    for (const offeredModel& m : libraryModels()) s += (s.empty() ? "" : "|") + m.params->name;
    return s;
}

std::string material::name() const {
    // Answered first because a measured instance has no declaration to take a name from.
    if (kind_ == source::measured) return "measured";
    return instance_->params()->name;
}

std::vector<float> material::values() const {
    std::vector<float> v;
    if (const modelParams* decl = instance_->params())
        for (const paramDecl& p : decl->params) v.push_back(p.get(*instance_));
    return v;
}

std::string material::parameterLine() const {
    // paramValues writes into the instance's own buffer, which nothing else of the shared
    // instance touches: the material's lock makes the write and the copy this call's alone.
    std::lock_guard<std::mutex> hold(*serial_);
    return instance_->paramValues();
}

std::shared_ptr<const brdfSampler> material::sampler() const {
    samplerSlot& slot = *sampler_;
    // Copies share the slot, so the first caller makes the sampler while others wait; if making it
    // throws, the next call tries again. Don't make the first call from inside evaluate() on a
    // one-thread model: the material's lock is already held there and is not recursive.
    std::call_once(slot.made, [&] {
        evaluate([&](brdf& m) { slot.sampler = samplerFor(m, analysisThreads()); });
    });
    return slot.sampler;
}

// Needs make_, which declared sets and wrap leaves empty, or for a measured material the table
// that makeMeasured keeps. The held floats are copied, so start values and given ones carry over
// alike.
std::unique_ptr<brdf> material::newInstance() const {
    if (kind_ == source::measured) return std::make_unique<rMeasured>(table_, channel_, lookup_);
    std::unique_ptr<brdf> m = make_();
    const modelParams& decl = *m->params();
    for (std::size_t i = 0; i < decl.params.size(); ++i)
        decl.params[i].set(*m, decl.params[i].get(*instance_));
    return m;
}

std::optional<fieldError> material::declared(std::function<std::unique_ptr<brdf>()> make,
                                             const std::vector<namedValue>& params, source kind,
                                             const std::string& path, material& out) {
    std::shared_ptr<brdf> made = make();
    if (std::optional<fieldError> e = setModelParams(*made, params)) return e;
    material m = wrap(made, kind, path);
    // Moved only after make has built the instance above; kept for newInstance and withParams.
    m.make_ = std::move(make);
    const modelParams& decl = *made->params();
    // Under declared names: a group's value is each of its parameters' value.
    m.given_.clear();
    // Splitting a group lets withParams later replace one member alone. Were the group's name
    // kept, that member would count as given twice.
    for (const namedValue& nv : params)
        for (const std::size_t i : decl.indicesOf(nv.name))
            m.given_.push_back({decl.params[i].name, nv.value});
    out = std::move(m);
    return std::nullopt;
}

// The result gets a new lock and an empty sampler slot. An instance that one thread at a time may
// evaluate must therefore be wrapped once and the material copied, since two wraps would not
// exclude each other.
material material::wrap(std::shared_ptr<brdf> instance, source kind, const std::string& path) {
    material m;
    m.kind_ = kind;
    m.path_ = path;
    m.instance_ = std::move(instance);
    return m;
}

std::optional<fieldError> makeModel(const std::string& name, const std::vector<namedValue>& params,
                                    material& out) {
    const offeredModel* entry = findLibraryModel(name);
    if (!entry) {
        fieldError e;
        e.what = fieldError::kind::choice;
        e.field = "model";
        e.value = name;
        e.accepted = libraryModelNames();
        return e;
    }
    return material::declared(entry->make, params, material::source::model, "", out);
}

std::optional<fieldError> makeFileMaterial(const modelFileLoad& file, const std::string& path,
                                           const std::vector<namedValue>& params, material& out) {
    if (!file) {
        fieldError e;
        e.what = fieldError::kind::file;
        e.field = "model-file";
        e.value = path;
        e.detail = file.error;
        return e;
    }
    // Captured by copy, because make_ outlives this call and builds further instances from the
    // loaded file.
    auto make = [file] { return std::unique_ptr<brdf>(makeFileModel(file)); };
    return material::declared(make, params, material::source::modelFile, path, out);
}

material makeMeasured(std::shared_ptr<const merlTable> table, merlChannel channel,
                      merlLookup lookup, const std::string& path) {
    material m = material::wrap(std::make_shared<rMeasured>(table, channel, lookup),
                                material::source::measured, path);
    // Moved only now, since the instance above was built from the same pointer.
    m.table_ = std::move(table);
    m.channel_ = channel;
    m.lookup_ = lookup;
    return m;
}

std::optional<fieldError> material::withParams(const std::vector<namedValue>& changes,
                                               material& out) const {
    if (kind_ == source::measured) {
        if (std::optional<fieldError> e = setModelParams(*instance_, changes)) return e;
        // Reached only with no changes, so out is a plain copy sharing instance, lock and sampler.
        out = *this;
        return std::nullopt;
    }
    const modelParams& decl = *instance_->params();
    // Starts from the given values, not the held ones, so that parameters never given stay start
    // values in the new material and in its errors.
    std::vector<namedValue> merged = given_;
    for (const namedValue& c : changes) {
        const std::vector<std::size_t> named = decl.indicesOf(c.name);
        // Kept in the list so that setModelParams refuses the unknown name.
        if (named.empty()) merged.push_back({c.name, c.value});
        for (const std::size_t i : named) {
            const std::string& name = decl.params[i].name;
            bool replaced = false;
            for (namedValue& g : merged) {
                if (g.name != name) continue;
                // A parameter named twice in changes takes the later value, since the second
                // replaces the first here.
                g.value = c.value;
                replaced = true;
            }
            if (!replaced) merged.push_back({name, c.value});
        }
    }
    return declared(make_, merged, kind_, path_, out);
}
