#include "python/py_fit.h"

#include <pybind11/stl.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "analysis/fit.h"
#include "brdf/measured.h"
#include "brdf/params.h"
#include "math/number_text.h"
#include "python/py_errors.h"
#include "python/py_model.h"

namespace py = pybind11;

namespace {

// The outcome of a fit as Python reads it.
struct pyFit {
    py::dict params;
    std::vector<std::string> fixed;
    py::dict errors;
    std::size_t bins = 0;
    int iterations = 0, starts = 0;
    double seconds = 0;
    std::string termination, optionLine;
    pyModel model;
};

// The target's bins: a measured model's own table and channel, or any other model sampled at
// the bin centres.
fitTarget targetOf(const material& target) {
    if (target.table()) return fitTarget::fromTable(*target.table(), target.channel());
    fitTarget bins;
    target.evaluate([&](brdf& model) { bins = fitTarget::fromModel(model); });
    return bins;
}

// A path as one word of a POSIX shell line: as it is when plain, in single quotes otherwise.
std::string shellQuoted(const std::string& text) {
    bool plain = !text.empty();
    for (const char c : text)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                          std::strchr("._/:=+,-", c) != nullptr);
    if (plain) return text;
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<fitParamValue> paramValues(const py::object& given, const char* what) {
    std::vector<fitParamValue> values;
    if (given.is_none()) return values;
    if (!py::isinstance<py::dict>(given))
        throw py::type_error(std::string(what) + "= takes a dict {name: value}");
    for (const auto& [name, value] : py::reinterpret_borrow<py::dict>(given))
        values.emplace_back(name.cast<std::string>(), value.cast<float>());
    return values;
}

py::dict errorOf(const fitError& e) {
    return py::dict(py::arg("rms") = e.rms, py::arg("relative") = e.relative);
}

pyFit fitOf(py::handle targetArg, py::handle fitted, const std::string& metricWord,
            const py::object& start, const py::object& fix) {
    const pyModel target =
        py::isinstance<py::str>(targetArg)
            ? py::module_::import("lobescope").attr("load_merl")(targetArg).cast<pyModel>()
            : targetArg.cast<pyModel>();
    // The fitted model: a name of models(), or a Model with declared parameters (a file's).
    const pyModel kind = py::isinstance<py::str>(fitted)
                             ? libraryModel(fitted.cast<std::string>(), py::kwargs())
                             : fitted.cast<pyModel>();
    if (!kind.mat.declaration()) throw py::value_error("a measured model has no parameters to fit");
    fitSpec request;
    request.decl = kind.mat.declaration();
    const material fittedMaterial = kind.mat;
    request.make = [fittedMaterial] { return fittedMaterial.newInstance(); };
    if (!kind.mat.path().empty()) request.modelOption = "--model-file " + shellQuoted(kind.mat.path());
    request.start = paramValues(start, "start");
    request.fix = paramValues(fix, "fix");
    if (!parseFitMetric(metricWord, request.metric))
        throw py::value_error("metric '" + metricWord + "': expected one of cos|log");
    fitResult r;
    {
        py::gil_scoped_release released;
        const fitTarget bins = targetOf(target.mat);
        r = fitModel(bins, request);
    }
    if (r.failure == fitFailure::solver) throw std::runtime_error(r.error);
    if (!r.ok()) throw py::value_error(r.error);

    pyFit f;
    std::vector<namedValue> found;
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        const paramDecl& p = request.decl->params[i];
        f.params[py::str(r.names[i])] =
            p.kind == paramKind::integer ? py::object(py::int_(static_cast<long long>(r.values[i])))
                                         : py::object(py::float_(r.values[i]));
        if (r.fixed[i]) f.fixed.push_back(r.names[i]);
        found.push_back({r.names[i], double(r.values[i])});
    }
    f.errors["cos"] = errorOf(r.cos);
    f.errors["log"] = errorOf(r.log);
    f.bins = r.bins;
    f.iterations = r.iterations;
    f.starts = r.starts;
    f.seconds = r.seconds;
    f.termination = r.termination;
    f.optionLine = r.optionLine;
    material m;
    if (std::optional<fieldError> e = kind.mat.withParams(found, m)) raiseFieldError(*e);
    f.model = pyModel{std::move(m)};
    return f;
}

}  // namespace

void bindFit(py::module_& m) {
    py::class_<pyFit>(m, "FitResult",
                      "The outcome of fit(): the parameters found and how well they fit.")
        .def_readonly(
            "params", &pyFit::params,
            "The fitted parameters {name: value}, every declared one in order (a fixed one "
            "as given, an integer rounded).")
        .def_readonly("fixed", &pyFit::fixed, "The names of the parameters held by fix=.")
        .def_readonly(
            "errors", &pyFit::errors,
            "Both metrics at the values found: {'cos': {'rms', 'relative'}, 'log': {...}}, "
            "the weighted root mean square of the residuals over the bins and the same "
            "relative to the target's own.")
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
    m.def("fit", &fitOf, py::arg("target"), py::arg("model_name"), py::arg("metric") = "cos",
          py::arg("start") = py::none(), py::arg("fix") = py::none(),
          R"(The parameters of a model that best match a target, as lobescope-cli fit finds them.

target: a Model (a measured one is compared on its own table's bins and channel, any
other sampled at the bin centres) or the path of a measured file (its luminance).
model_name: a name of models(), or a Model whose kind is fitted (a model file's).
metric: 'cos' (the residual times cos theta_l cos theta_v, the light reflected
under a uniform sky) or 'log' (log(1 + fr cos theta_l), which keeps a specular
peak from outweighing the rest). start: {name: value} to start from in place of
the declared starts; fix: {name: value} held during the fit. Every bin and grid
point is evaluated on all cores with the GIL released; the result does not depend
on their number. ValueError for a bad request or a target without bins,
RuntimeError when the solver fails.)");
}
