#include "python/py_model.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "analysis/albedo.h"
#include "analysis/parallel.h"
#include "brdf/measured.h"
#include "brdf/model_file.h"
#include "brdf/params.h"
#include "cli/measured_option.h"
#include "cli/state_options.h"
#include "math/number_text.h"
#include "python/fr_arrays.h"
#include "python/py_state.h"
#include "viewer/view_values.h"

namespace py = pybind11;

std::mutex* pyModel::serialFor() const {
    return model->threads() == frThreads::any ? nullptr : serial.get();
}

unsigned pyModel::analysisThreads() const {
    return threadsFor(*model, 0);
}

std::string pyModel::name() const {
    const modelParams* decl = model->params();
    return decl ? decl->name : "measured";
}

std::string pyModel::parameterLine() const {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> views(viewsMutex());
    return model->paramValues();
}

std::vector<std::string> pyModel::givenTexts() const {
    std::vector<std::string> texts;
    for (const auto& [name, text] : given) texts.push_back(name + "=" + text);
    return texts;
}

std::string optionText(py::handle value) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    return py::str(value).cast<std::string>();
}

pyModel declaredModel(std::function<std::unique_ptr<brdf>()> make,
                      const std::vector<std::pair<std::string, std::string>>& params,
                      const std::string& path) {
    std::unique_ptr<brdf> made = make();
    const modelParams& decl = *made->params();
    std::vector<std::string> texts;
    std::vector<std::pair<std::string, std::string>> given;
    for (const auto& [param, text] : params) {
        texts.push_back(param + "=" + text);
        // Under its declared name, so that an alias and the name meet in with_params.
        const int i = decl.indexOf(param);
        given.emplace_back(i < 0 ? param : decl.params[i].name, text);
    }
    std::string error;
    if (!applyModelParams(*made, texts, "param", error)) throw py::value_error(error);
    pyModel m;
    m.model = std::move(made);
    m.make = std::move(make);
    m.given = std::move(given);
    m.path = path;
    return m;
}

pyModel libraryModel(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& params) {
    // The unknown name's message is the one --model gives.
    std::string error;
    if (!newOfferedModel(name, {}, "model", "param", error)) throw py::value_error(error);
    return declaredModel(findOfferedModel(name)->make, params, "");
}

namespace {

std::vector<std::pair<std::string, std::string>> keywordTexts(const py::kwargs& kwargs) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [key, value] : kwargs)
        texts.emplace_back(key.cast<std::string>(), optionText(value));
    return texts;
}

pyModel withParams(const pyModel& self, const py::kwargs& changes) {
    if (!self.make) {
        std::vector<std::string> texts;
        for (const auto& [name, text] : keywordTexts(changes)) texts.push_back(name + "=" + text);
        std::string error;
        if (!measuredParamsOk(texts, error)) throw py::value_error(error);
        return self;
    }
    const modelParams& decl = *self.model->params();
    std::vector<std::pair<std::string, std::string>> merged = self.given;
    for (const auto& [name, text] : keywordTexts(changes)) {
        const int i = decl.indexOf(name);
        const std::string declared = i < 0 ? name : decl.params[i].name;
        bool replaced = false;
        for (auto& g : merged) {
            if (g.first != declared) continue;
            g.second = text;
            replaced = true;
        }
        if (!replaced) merged.emplace_back(name, text);
    }
    return declaredModel(self.make, merged, self.path);
}

py::object paramValue(const paramDecl& p, const brdf& model) {
    const float v = p.get(model);
    if (p.kind == paramKind::integer) return py::int_(static_cast<long long>(v));
    return py::float_(v);
}

py::dict paramsOf(const pyModel& self) {
    py::dict d;
    if (const modelParams* decl = self.model->params())
        for (const paramDecl& p : decl->params) d[py::str(p.name)] = paramValue(p, *self.model);
    return d;
}

py::list parametersOf(const pyModel& self) {
    py::list list;
    const modelParams* decl = self.model->params();
    if (!decl) return list;
    for (std::size_t i = 0; i < decl->params.size(); ++i) {
        const paramDecl& p = decl->params[i];
        const paramInterval box = paramBox(*decl, i);
        py::dict d;
        d["name"] = p.name;
        d["aliases"] = p.aliases;
        d["start"] = p.kind == paramKind::integer
                         ? py::object(py::int_(static_cast<long long>(p.start)))
                         : py::object(py::float_(p.start));
        d["range"] = py::make_tuple(box.lowest, box.highest);
        d["range_text"] = paramRangeText(*decl, i);
        d["step"] = p.keyStep;
        d["unit"] = p.unit;
        d["description"] = p.description;
        d["integer"] = p.kind == paramKind::integer;
        list.append(d);
    }
    return list;
}

[[noreturn]] void raiseOSError(int code, const std::string& message) {
    PyErr_SetObject(PyExc_OSError, py::make_tuple(code, message).ptr());
    throw py::error_already_set();
}

// An OSError when the file is not there, is a directory or cannot be read; otherwise nothing:
// the message is then about the contents, a ValueError for the caller.
void raiseIfUnreadable(const std::string& path, const std::string& message) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) raiseOSError(errno, message);
    if (S_ISDIR(st.st_mode)) raiseOSError(EISDIR, message);
    if (::access(path.c_str(), R_OK) != 0) raiseOSError(errno, message);
}

// A file read by the core's reader with the GIL released; its one-line message raised when bad.
template <class Load>
Load readFile(const std::string& path, Load (*read)(const std::string&)) {
    Load load;
    {
        py::gil_scoped_release released;
        load = read(path);
    }
    if (!load) {
        raiseIfUnreadable(path, load.error);
        throw py::value_error(load.error);
    }
    return load;
}

pyModel loadMerl(const std::string& path, const std::string& channelWord,
                 const std::string& lookupWord) {
    merlChannel channel;
    merlLookup lookup;
    if (!parseMerlChannel(channelWord, channel))
        throw py::value_error("channel '" + channelWord + "': expected one of lum|r|g|b");
    if (!parseMerlLookup(lookupWord, lookup))
        throw py::value_error("lookup '" + lookupWord + "': expected one of linear|nearest");
    const merlLoad file = readFile(path, loadMerlFile);
    pyModel m;
    m.model = std::make_shared<rMeasured>(file.table, channel, lookup);
    m.path = path;
    m.table = file.table;
    m.channel = channel;
    return m;
}

pyModel modelFromFile(const std::string& path, const py::kwargs& params) {
    const modelFileLoad load = readFile(path, loadModelFile);
    return declaredModel([load] { return std::unique_ptr<brdf>(makeFileModel(load)); },
                         keywordTexts(params), path);
}

py::object albedoOf(const pyModel& self, py::handle angles, double toleranceGiven, bool withError) {
    // As the companion reads --tolerance: the float nearest, within the quadrature's range.
    const float tolerance = static_cast<float>(toleranceGiven);
    if (!(tolerance >= float(albedoToleranceMin) && tolerance <= float(albedoToleranceMax)))
        throw py::value_error("tolerance " + doubleText(toleranceGiven) +
                              ": expected a relative error estimate in [1e-6, 1e-2]");
    const auto theta = py::array_t<float, py::array::forcecast>::ensure(angles);
    if (!theta) throw py::value_error("theta_deg is not an array of numbers");
    const py::array_t<float, py::array::c_style> in(theta);
    const std::vector<py::ssize_t> shape(in.shape(), in.shape() + in.ndim());
    py::array_t<double> rho(shape), error(shape);
    const float* t = in.data();
    double* r = rho.mutable_data();
    double* e = error.mutable_data();
    const int n = static_cast<int>(in.size());
    std::vector<std::string> refused(static_cast<std::size_t>(n));
    {
        py::gil_scoped_release released;
        std::unique_lock<std::mutex> lock;
        if (self.serialFor()) lock = std::unique_lock<std::mutex>(*self.serialFor());
        forEachIndex(n, self.analysisThreads(), [&](int i) {
            try {
                const albedoEstimate a = albedoEstimateAt(*self.model, t[i], tolerance);
                r[i] = a.rho;
                e[i] = a.error;
            } catch (const std::invalid_argument& x) {
                refused[i] = x.what();
            }
        });
    }
    for (const std::string& x : refused)
        if (!x.empty()) throw py::value_error("theta_deg: " + x);
    if (in.ndim() == 0) {
        if (withError) return py::make_tuple(r[0], e[0]);
        return py::float_(r[0]);
    }
    if (withError) return py::make_tuple(rho, error);
    return std::move(rho);
}

py::array_t<float> vectorArray(const pVect& v) {
    py::array_t<float> a(3);
    float* p = a.mutable_data();
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
    return a;
}

py::dict checkOf(const pyModel& self) {
    const std::shared_ptr<camera> cam = newCamera();
    cam->currentModel = self.model.get();
    healthReport report;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> views(viewsMutex());
        std::unique_lock<std::mutex> lock;
        if (self.serialFor()) lock = std::unique_lock<std::mutex>(*self.serialFor());
        report = checkHealth(*cam, self.analysisThreads());
    }
    const auto rows = static_cast<py::ssize_t>(report.albedo.size());
    py::array_t<float> theta(rows);
    py::array_t<double> rho(rows), error(rows);
    for (py::ssize_t i = 0; i < rows; ++i) {
        theta.mutable_data()[i] = report.albedo[i].thetaDeg;
        rho.mutable_data()[i] = report.albedo[i].rho;
        error.mutable_data()[i] = report.albedo[i].error;
    }
    py::dict d;
    d["healthy"] = report.healthy();
    d["albedo_max"] = py::dict(py::arg("theta_deg") = report.albedoMax.thetaDeg,
                               py::arg("albedo") = report.albedoMax.rho);
    d["albedo"] =
        py::dict(py::arg("theta_deg") = theta, py::arg("albedo") = rho, py::arg("error") = error);
    const reciprocityFigure& f = report.reciprocity;
    d["reciprocity"] = py::dict(py::arg("largest") = f.largest, py::arg("L") = vectorArray(f.L),
                                py::arg("V") = vectorArray(f.V), py::arg("pairs") = f.pairs,
                                py::arg("skipped") = f.skipped);
    d["values"] = py::dict(py::arg("evaluated") = report.values.evaluated,
                           py::arg("non_finite") = report.values.nonFinite,
                           py::arg("negative") = report.values.negative);
    return d;
}

}  // namespace

void bindModels(py::module_& m) {
    m.def(
        "models",
        [] {
            std::vector<std::string> names;
            for (const offeredModel& o : offeredModels()) names.push_back(o.params->name);
            return names;
        },
        "The names of the analytic models, in the order the companion's --model lists them.");

    py::class_<pyModel>(m, "Model", R"(A reflectance model (BRDF) of the core library.

Model(name, **params) makes the analytic model called name (see models()) with the
parameters given by name, each checked as the companion's --param NAME=VALUE checks it:
a ValueError with its one-line message for an unknown model or parameter, a value outside
the range, or one the model's own clamps would change. Parameters not given keep their
start values. load_merl() makes a measured model.

A model never changes once made: with_params() returns a new one.)")
        .def(py::init([](const std::string& name, const py::kwargs& params) {
                 return libraryModel(name, keywordTexts(params));
             }),
             py::arg("name"))
        .def_static("from_file", &modelFromFile, py::arg("path"),
                    R"(A model read from a model file (.lbm: its parameters, values and formula
for fr, compiled by muparser), with parameters given by the names the file declares,
checked as Model() checks them. An OSError for a file that cannot be read, a
ValueError with the reader's one-line message (FILE:LINE:COLUMN: what is wrong) for
one that is not a valid model. The file is read again at every call.)")
        .def_property_readonly("name", &pyModel::name,
                               "The model's name: a name of models(), a model file's declared "
                               "name, or 'measured'.")
        .def_property_readonly("params", &paramsOf,
                               "The parameters as the model holds them, {name: value} in their "
                               "declared order and units (an integer parameter as int).")
        .def_property_readonly("parameters", &parametersOf,
                               "The declarations of the parameters, one dict each: name, "
                               "aliases, start, range (the lowest and highest value whatever "
                               "the others are), range_text (as the messages state it), step "
                               "(one key step in the viewer), unit ('unitless', 'rad', or '' when "
                               "a model file does not say), description, integer. Empty for a "
                               "measured model.")
        .def("with_params", &withParams,
             "A new model of the same kind with the parameters of this one and the changes "
             "given by name, checked as Model() checks them.")
        .def(
            "fr",
            [](const pyModel& self, py::handle wi, py::handle wo) {
                py::array_t<float> r = frOfArrays(*self.model, self.serialFor(), wi, wo);
                if (r.ndim() == 0) return py::object(r[py::tuple()]);
                return py::object(std::move(r));
            },
            py::arg("wi"), py::arg("wo"),
            R"(The BRDF value fr(wi, wo) in 1/sr, without any cosine factor.

wi and wo are unit directions in the surface frame (the normal is +z), both pointing
away from the surface: wi toward the light, wo toward the viewer. They are arrays of
shape (..., 3) that broadcast against each other; float32 is read as it is, other
numbers are converted to float64 and then rounded to float32. The result is float32
of the broadcast shape without the last axis, each value the very float the C++
model gives for those float directions.

A pair in which either direction is not finite, or whose squared length differs
from 1 by more than 1e-5, gives NaN. Directions below the surface are evaluated as
they are (the model's own value there). Large arrays are evaluated on all cores
with the GIL released.)")
        .def("albedo", &albedoOf, py::arg("theta_deg"), py::arg("tolerance") = 1e-4,
             py::arg("error") = false,
             R"(The directional albedo at the incident angles theta_deg (degrees, in [0, 90]).

The fraction of the light arriving from theta_deg (azimuth 180 degrees, as the
views place it) that the model reflects into the upper hemisphere, the integral of
fr cos(theta_o) over it, exactly the figures lobescope-cli albedo writes. float64
of the shape of theta_deg (a float for a single angle); the angles are rounded to
float32 first. tolerance: the relative error the quadrature aims at, in [1e-6,
1e-2], rounded to float32 as --tolerance is. error=True returns (albedo, error),
error the quadrature's estimate of the relative error of each value. ValueError for
an angle outside [0, 90] or a tolerance outside its range.)")
        .def("check", &checkOf,
             R"(The model's health report, as lobescope-cli check states it, as a dict:
healthy (no value the views evaluate is non-finite or negative), albedo_max
{theta_deg, albedo}, albedo {theta_deg, albedo, error} (0 to 90 by 1 degree), reciprocity
{largest, L, V, pairs, skipped} (the largest relative error |fr(L,-V) - fr(V,-L)|
and its pair) and values {evaluated, non_finite, negative}.)")
        .def_property_readonly("parameter_line", &pyModel::parameterLine,
                               "The parameter line the viewer shows for this model.")
        .def("__repr__", [](const pyModel& self) {
            return "<lobescope.Model " + self.name() + ": " + self.parameterLine() + ">";
        });

    m.def("load_merl", &loadMerl, py::arg("path"), py::arg("channel") = "lum",
          py::arg("lookup") = "linear",
          R"(A measured isotropic BRDF read from a file in the MERL binary format.

channel: 'lum' (0.2126 R + 0.7152 G + 0.0722 B), 'r', 'g' or 'b'; lookup: 'linear'
(trilinear between bin centres) or 'nearest' (the bin's own value). An OSError for a
file that cannot be read, a ValueError for one that is not a valid table (the
reader's one-line message, which names the file), or for a bad channel or lookup.)");
}
