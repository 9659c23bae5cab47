/*
 * Fits a model's parameters to a target for Python and returns the outcome as a FitResult. fitOf
 * reads the Python arguments into a fitRequest, makeFitSpec checks that into a fitSpec, and the
 * solver runs on C++ values alone inside pyInterruptible. Only then are the results turned into
 * dicts, an option line and a new model. A bad request can be reported by makeFitSpec or by the
 * fit itself, and both reports go through raiseRequestError, which quotes the start= or fix= entry
 * at fault by its index.
 */
#include "python/py_fit.h"

#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "analysis/fit.h"
#include "brdf/measured.h"
#include "brdf/params.h"
#include "core/fit_request.h"
#include "math/number_text.h"
#include "math/one_line.h"
#include "python/py_errors.h"
#include "python/py_interrupt.h"
#include "python/py_model.h"

namespace py = pybind11;

namespace {

// The outcome of a fit as Python reads it.
struct pyFit {
    // Filled in the order of the declared parameters, which a Python dict keeps. The dicts are
    // Python objects, so a pyFit may be made, copied or destroyed only with the GIL held.
    py::dict params;
    py::dict paramsRgb;  // a joint fit of r, g and b: {name: (r, g, b)}; empty otherwise
    std::vector<std::string> fixed;
    py::dict errors;
    std::size_t bins = 0;
    int iterations = 0, starts = 0;
    double seconds = 0;
    std::string termination, optionLine;
    pyModel model;
};

// Keeps the dict's order and adds one value per entry, since a later error names an entry by its
// index in this list (givenText). None gives an empty list, the same as an empty dict. what is the
// argument's name, used in the messages.
std::vector<namedValue> paramValues(const py::object& given, const char* what) {
    std::vector<namedValue> values;
    if (given.is_none()) return values;
    if (!py::isinstance<py::dict>(given))
        throw py::type_error(std::string(what) + "= takes a dict {name: value}");
    for (const auto& [name, value] : py::reinterpret_borrow<py::dict>(given)) {
        if (!py::isinstance<py::str>(name))
            throw py::type_error(std::string(what) + "= takes parameter names as str keys");
        const std::string key = name.cast<std::string>();
        // The entry itself serves as the keyword, so a wrong value reads "fix['Ks']= takes a
        // number, not str".
        values.push_back({key, numberArgument(value, std::string(what) + "['" + key + "']")});
    }
    return values;
}

// A start= or fix= entry as Python would write it: "fix={'Ks': 2}".
std::string givenText(const fitRequest& request, fitList list, int index) {
    const char* keyword = list == fitList::fix ? "fix" : "start";
    const std::vector<namedValue>& pairs = list == fitList::fix ? request.fix : request.start;
    // raiseRequestError builds this text before it looks at the kind of error, so an error that
    // belongs to no entry comes here too, and its index must not be used to read the list.
    if (index < 0 || std::size_t(index) >= pairs.size()) return std::string(keyword) + "=";
    const namedValue& v = pairs[std::size_t(index)];
    return std::string(keyword) + "={'" + v.name + "': " + floatText(float(v.value)) + "}";
}

// A fit's request error (analysis/fit.h) in Python's terms, raised as ValueError.
[[noreturn]] void raiseRequestError(const fitRequestError& problem, const fitRequest& request) {
    const fieldError& e = problem.error;
    const std::string given = givenText(request, problem.list, e.given);
    switch (e.what) {
        case fieldError::kind::choice:
            raiseFieldError(e, "model_name");
        case fieldError::kind::unknown:
            // With no list named, no start= or fix= entry is at fault: the complaint is about the
            // model itself.
            if (problem.list == fitList::none)
                raiseValueError(e.owner == "measured" ? "a measured model has no parameters to fit"
                                                      : "no model to fit");
            raiseValueError(given + ": " + e.owner + " has no parameter '" + e.field +
                            "'; its parameters are " + e.accepted);
        case fieldError::kind::outOfRange:
            // Here the value out of range is the count of free parameters: 14 against a highest of
            // 12 reads "14 free parameters; fit takes at most 12". The model is named by its
            // file's path when it has one, else by the owner for a Model, else by the name the
            // caller gave.
            if (problem.list == fitList::none)
                throw py::value_error(
                    "model_name " +
                    (request.model && !request.model->path().empty()
                         ? "(" + request.model->path() + ")"
                         : "'" + (request.model ? e.owner : request.modelName) + "'") +
                    ": " + e.value + " free parameters; fit takes at most " + e.highest +
                    " (hold the others with fix=)");
            throw py::value_error(given + ": outside the range of " + e.field + ", " + e.accepted);
        case fieldError::kind::notInteger:
            raiseValueError(given + ": outside the range of " + e.field + ", " + e.accepted);
        // The earlier entry is found by its own list and index, so the message can quote both
        // entries even when one is in start= and the other in fix=.
        case fieldError::kind::givenTwice:
            raiseValueError(given + ": " + e.field + " is already given as " +
                            givenText(request, problem.firstList, problem.firstGiven));
        // Two conflicts share this kind. An empty field means that nothing is left free to fit;
        // otherwise the quoted entry leaves the parameter named in detail without a possible
        // value.
        case fieldError::kind::conflict:
            if (e.field.empty())
                raiseValueError(
                    e.owner + " has no free parameter to fit" +
                    (problem.list == fitList::fix ? ": every one is held by fix=" : ""));
            raiseValueError(given + ": leaves " + e.detail + " no value in its range " +
                            e.accepted);
        // These kinds have no wording of their own here and take the core's detail below, which
        // also keeps this noreturn function from reaching its end.
        case fieldError::kind::clamped:
        case fieldError::kind::file:
            break;
    }
    raiseValueError(e.detail);
}

// relative is None when there is nothing to be relative to, and relative_note says why.
py::dict errorOf(const fitError& e) {
    if (e.hasRelative()) return py::dict(py::arg("rms") = e.rms, py::arg("relative") = e.relative);
    const char* note = e.gap == fitRelativeGap::targetZero ? "the target is zero everywhere" : "";
    return py::dict(py::arg("rms") = e.rms, py::arg("relative") = py::none(),
                    py::arg("relative_note") = note);
}

// The fitted model as lobescope-cli options: "--model ggx --param Kd=0.0213 ...", or a model
// file's "--model-file PATH --param ...", each value the shortest text of the very float.
std::string optionLineOf(const material& fitted, const fitResult& r,
                         const std::vector<float>& values) {
    std::string line = fitted.kind() == material::source::modelFile
                           ? "--model-file " + shellWord(fitted.path())
                           : "--model " + fitted.name();
    // A group of equal values (ggx's alpha_u = alpha_v) as the group's one name.
    const std::vector<std::string> names = shownNames(*fitted.declaration(), values);
    // A parameter covered by its group's name has an empty entry in names, so alpha_u = alpha_v =
    // 0.2 is written once, as --param alpha=0.2.
    for (std::size_t i = 0; i < r.names.size(); ++i)
        if (!names[i].empty()) line += " --param " + names[i] + "=" + floatText(values[i]);
    return line;
}

pyFit fitOf(py::handle targetArg, py::handle fitted, const std::string& metricWord,
            const py::object& start, const py::object& fix, bool anisotropic, double azimuthGiven,
            const py::object& channelArg) {
    // The light's azimuth as a state holds it: the float nearest, any finite number.
    const float azimuth = static_cast<float>(azimuthGiven);
    // The test is on the float, after the narrowing, so a double too large for a float, such as
    // 1e300, is refused along with infinities and NaN. The message shows the double as it was
    // given.
    if (!std::isfinite(azimuth))
        raiseValueError("azimuth " + doubleText(azimuthGiven) +
                        ": expected the light's azimuth in degrees, any finite number");
    // A path is loaded by the package's own load_merl, imported at the call because the package
    // itself contains this module.
    const pyModel target =
        py::isinstance<py::str>(targetArg)
            ? py::module_::import("lobescope").attr("load_merl")(targetArg).cast<pyModel>()
            : targetArg.cast<pyModel>();
    // The fitted model: a name of models(), or a Model whose kind is fitted (a file's).
    fitRequest request;
    if (py::isinstance<py::str>(fitted))
        request.modelName = fitted.cast<std::string>();
    else
        request.model = fitted.cast<pyModel>().mat;
    if (!parseFitMetric(metricWord, request.metric))
        raiseValueError("metric '" + metricWord + "': expected one of cos|log");
    request.start = paramValues(start, "start");
    request.fix = paramValues(fix, "fix");
    request.anisotropic = anisotropic;
    // channel: None, the target's own; a channel word, that channel of a measured table; rgb,
    // its three channels at once.
    bool joint = false;
    // joint and channel are never both set: "rgb" sets joint, "g" sets channel, and None leaves
    // both unset, which fits the target as it is.
    std::optional<merlChannel> channel;
    if (!channelArg.is_none()) {
        if (!py::isinstance<py::str>(channelArg))
            throw py::type_error("channel= takes a str: lum, r, g, b or rgb");
        const std::string word = channelArg.cast<std::string>();
        merlChannel c = merlChannel::lum;
        if (word == "rgb")
            joint = true;
        else if (parseMerlChannel(word, c))
            channel = c;
        else
            raiseValueError("channel '" + word + "': expected one of lum|r|g|b|rgb");
        // The fit below dereferences the table for "rgb" and for a single channel, and relies on
        // this check.
        if (!target.mat.table())
            raiseValueError("channel '" + word +
                            "': needs a measured target, whose channels are fitted");
    }
    fitSpec job;
    if (std::optional<fitRequestError> e = makeFitSpec(request, job))
        raiseRequestError(*e, request);
    // The model at the values fitted is made from the fitted kind at its start values.
    material kind;
    if (request.model) {
        kind = *request.model;
    } else if (std::optional<fieldError> e = makeModel(request.modelName, {}, kind)) {
        raiseFieldError(*e, "model_name");
    }
    fitResult r;
    pyInterruptible work;
    // The GIL is released during the fit, so the lambda must use C++ values only: the target, the
    // job and the azimuth were all read from Python beforehand.
    work.run([&] {
        if (joint) {
            r = fitModelRgb(*target.mat.table(), job);
            return;
        }
        // The azimuth matters only when the target is fitted as it is; a chosen channel is read
        // straight from its table, which is isotropic.
        const fitTarget bins = channel ? fitTarget::fromTable(*target.mat.table(), *channel)
                                       : fitTargetOf(target.mat, azimuth);
        r = fitModel(bins, job);
    });
    // Nothing in r may be read as a result before this switch has ruled out a failure. pybind11
    // turns the runtime_error into Python's RuntimeError.
    switch (r.failure) {
        case fitFailure::none:
            break;
        case fitFailure::request:
            raiseRequestError(*r.requestError, request);
        case fitFailure::target:
            raiseValueError("the target has no measured bin above the surface");
        case fitFailure::solver:
            throw std::runtime_error("the solver found no solution: " + r.termination);
    }

    pyFit f;
    std::vector<namedValue> found;
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        // The names, values and fixed flags in r run parallel to the declaration's parameters; if
        // the orders differed, a value would be given another parameter's kind.
        const paramDecl& p = job.decl->params[i];
        f.params[py::str(r.names[i])] =
            p.kind == paramKind::integer ? py::object(py::int_(static_cast<long long>(r.values[i])))
                                         : py::object(py::float_(r.values[i]));
        if (r.fixed[i]) f.fixed.push_back(r.names[i]);
        found.push_back({r.names[i], double(r.values[i])});
        // Filled only by a joint fit. A Kd of 0.1, 0.2 and 0.3 in r, g and b is kept here as that
        // tuple, while params holds its luminance, 0.02126 + 0.14304 + 0.02166, about 0.186.
        if (!r.rgb.empty()) {
            const std::array<float, 3>& v = r.rgb[i];
            if (p.kind == paramKind::integer)
                f.paramsRgb[py::str(r.names[i])] =
                    py::make_tuple(static_cast<long long>(v[0]), static_cast<long long>(v[1]),
                                   static_cast<long long>(v[2]));
            else
                f.paramsRgb[py::str(r.names[i])] = py::make_tuple(v[0], v[1], v[2]);
        }
    }
    f.errors["cos"] = errorOf(r.cos);
    f.errors["log"] = errorOf(r.log);
    if (!r.rgb.empty()) {
        const char* words[3] = {"r", "g", "b"};
        // Each channel gets a dict beside the overall 'cos' and 'log', read as
        // errors['g']['cos']['rms']. The words must stay in the order of the result's channel
        // arrays.
        for (std::size_t c = 0; c < 3; ++c)
            f.errors[words[c]] =
                py::dict(py::arg("cos") = errorOf(r.cosRgb[c]),
                         py::arg("log") = errorOf(r.logRgb[c]), py::arg("bins") = r.binsRgb[c]);
    }
    f.bins = r.bins;
    f.iterations = r.iterations;
    f.starts = r.starts;
    f.seconds = r.seconds;
    f.termination = r.termination;
    // kind still has its start values; it supplies the name or path and the declaration, and the
    // fitted values come from r. withParams then puts those values into a separate material.
    f.optionLine = optionLineOf(kind, r, r.values);
    material m;
    if (std::optional<fieldError> e = kind.withParams(found, m)) raiseFieldError(*e);
    f.model = pyModel{std::move(m)};
    return f;
}

}  // namespace

// The class is registered before fit, so that the signature pybind11 writes into fit's docstring
// shows the Python name of the result. The model attribute needs Model registered as well, which
// bindModels does earlier in the module.
void bindFit(py::module_& m) {
    py::class_<pyFit>(m, "FitResult",
                      "The outcome of fit(): the parameters found and how well they fit.")
        .def_readonly(
            "params", &pyFit::params,
            "The fitted parameters {name: value}, every declared one in order (a fixed one "
            "as given, an integer rounded).")
        .def_readonly("params_rgb", &pyFit::paramsRgb,
                      "With channel='rgb', every parameter's values in r, g and b {name: (r, g, "
                      "b)}: a colour parameter's own in each channel, the shape's one value three "
                      "times; params then holds a colour parameter's luminance, 0.2126 r + 0.7152 "
                      "g + 0.0722 b. Empty otherwise.")
        .def_readonly("fixed", &pyFit::fixed, "The names of the parameters held by fix=.")
        .def_readonly(
            "errors", &pyFit::errors,
            "Both metrics at the values found: {'cos': {'rms', 'relative'}, 'log': {...}}, "
            "the weighted root mean square of the residuals over the bins and the same "
            "relative to the target's own (None, with 'relative_note' saying why, when the "
            "target is zero everywhere).")
        .def_readonly("bins", &pyFit::bins, "The bins compared.")
        .def_readonly("iterations", &pyFit::iterations,
                      "The solver's iterations on the chosen start.")
        .def_readonly("starts", &pyFit::starts, "The starting points scored.")
        .def_readonly("seconds", &pyFit::seconds, "The fit's wall time.")
        .def_readonly("termination", &pyFit::termination, "The solver's report.")
        .def_readonly("option_line", &pyFit::optionLine,
                      "The fitted model as lobescope-cli options, e.g. '--model ggx --param "
                      "Kd=0.0213 ...'.")
        .def_readonly("model", &pyFit::model, "The fitted model, a Model.")
        .def("__repr__",
             [](const pyFit& f) { return "<lobescope.FitResult " + f.optionLine + ">"; });
    // The argument names are repeated as literal text in the error messages above, such as
    // "model_name" and "channel=", so a renamed argument has to be changed there too.
    m.def("fit", &fitOf, py::arg("target"), py::arg("model_name"), py::arg("metric") = "cos",
          py::arg("start") = py::none(), py::arg("fix") = py::none(),
          py::arg("anisotropic") = false, py::arg("azimuth") = 180.0,
          py::arg("channel") = py::none(),
          R"(The parameters of a model that best match a target, as lobescope-cli fit finds them.

target: a Model (a measured one is compared on its own table's bins and channel, any
other sampled at the bin centres) or the path of a measured file (its luminance).
model_name: a name of models(), or a Model whose kind is fitted (a model file's).
metric: 'cos' (the residual times cos theta_l cos theta_v, the light reflected
under a uniform sky) or 'log' (log(1 + fr cos theta_l), which keeps a specular
peak from outweighing the rest). start: {name: value} to start from in place of
the declared starts; fix: {name: value} held during the fit. anisotropic: fit an
anisotropic model's two roughnesses (ggx's alpha_u and alpha_v) each on its own;
without, they are one (ggx's alpha) and the principled anisotropic is held at 0.
azimuth: the light's azimuth in degrees (any finite number, default 180, as State's):
a model target's bins are turned about the normal with it, as lobescope-cli fit turns
them with --azimuth, so that an anisotropic target is compared as the views show it;
a measured target is isotropic and the same at every azimuth.
channel: None fits the target as it is; 'lum', 'r', 'g' or 'b' that channel of a
measured target; 'rgb' its three channels at once, the lobe's shape shared and
each colour parameter (a reflectance: Kd, Ks, F0, ...) free in each channel, with
params_rgb and errors['r'], ['g'], ['b'] each channel's; bins then counts all three.
Every bin and grid
point is evaluated on all cores with the GIL released; the result does not depend
on their number. A fit takes at most 12 free parameters (hold the others with
fix=) and scores a grid of at most 4096 starts. ValueError for a bad request
(worded as the companion's, with start= and fix= in place of its options) or a
target without bins, TypeError for a start= or fix= that is not a dict of
numbers, RuntimeError when the solver fails, KeyboardInterrupt on Ctrl+C.
option_line is the companion's line for the fitted model.)");
}
