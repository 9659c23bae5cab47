/*
 * Exposes the library's reflectance models to Python as the class Model, with module functions
 * that list, load and tabulate them. Python arguments are first turned into C++ values, a material
 * is then made or evaluated, and the outcome becomes a Python object or exception. File reading,
 * tabulating and the albedo run with the GIL released, so errors found there are carried out as
 * plain values and raised once it is held again. Pickling goes back through the same makers as the
 * constructors, so a restored model passes the same checks. bindModels ties it all to the module.
 */
#include "python/py_model.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>

#include "analysis/albedo.h"
#include "analysis/parallel.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/merl_tabulate.h"
#include "brdf/model_file.h"
#include "brdf/params.h"
#include "brdf/registry.h"
#include "core/atomic_write.h"
#include "math/number_text.h"
#include "python/fr_arrays.h"
#include "python/py_errors.h"
#include "python/py_interrupt.h"

namespace py = pybind11;

namespace {

// Turns the keywords into plain C++ values while the GIL is held, so that a maker can then run
// without it. The order of the list matters: fieldError::given is an index into it, which
// keywordOf turns back into a name.
std::vector<namedValue> keywordValues(const py::kwargs& kwargs) {
    std::vector<namedValue> values;
    for (const auto& [key, value] : kwargs) {
        const std::string name = key.cast<std::string>();
        values.push_back({name, numberArgument(value, name)});
    }
    return values;
}

// The keyword a value was given under, for the message of an error about it.
std::string keywordOf(const fieldError& e, const std::vector<namedValue>& given) {
    // With two values given, index 1 yields the second one's name, while -1 or 2 yields the empty
    // string, meaning that the error belongs to no keyword.
    return e.given >= 0 && e.given < int(given.size()) ? given[e.given].name : "";
}

// The common end of every maker that takes parameters: an error is raised before the material is
// wrapped, so a material whose making failed does not become a model. The list given must be the
// very one the maker received, since the error refers to it by index.
pyModel checked(std::optional<fieldError> error, material m, const std::vector<namedValue>& given) {
    if (error) raiseFieldError(*error, keywordOf(*error, given));
    return pyModel{std::move(m)};
}

}  // namespace

// Makes a library model for both the constructor and unpickling. The work has three stages: the
// keywords are read with the GIL, the model is made without it, and the error, if there is one, is
// raised with it again.
pyModel libraryModel(const std::string& name, const py::kwargs& params) {
    const std::vector<namedValue> given = keywordValues(params);
    material m;
    std::optional<fieldError> e;
    {
        // Nothing in this block touches a Python object. The block has to close before checked(),
        // which may raise a Python exception and so needs the GIL back.
        py::gil_scoped_release released;
        e = makeModel(name, given, m);
    }
    return checked(std::move(e), std::move(m), given);
}

namespace {

// The changed copy is built in a separate material and self is taken as const, which is how a
// model can be shared freely in Python while with_params hands out variants of it.
pyModel withParams(const pyModel& self, const py::kwargs& changes) {
    const std::vector<namedValue> given = keywordValues(changes);
    material m;
    std::optional<fieldError> e = self.mat.withParams(given, m);
    return checked(std::move(e), std::move(m), given);
}

// A float32 parameter as the Python float of its shortest text: 0.05 reads as 0.05, not as the
// float32's exact binary value 0.05000000074505806, and converts back to the very same float32.
double shortestValue(float v) {
    return std::stod(floatText(v));
}

// Pairs the declaration with the current values by index, so values() must follow the order of
// decl->params. The dict keeps that order. pickledModel stores this same dict and unpickling
// passes it back as keywords, so the keys must stay names that the makers accept. A material
// without a declaration gives an empty dict.
py::dict paramsOf(const pyModel& self) {
    py::dict d;
    const modelParams* decl = self.mat.declaration();
    if (!decl) return d;
    const std::vector<float> values = self.mat.values();
    for (std::size_t i = 0; i < decl->params.size(); ++i) {
        const paramDecl& p = decl->params[i];
        // An integer parameter is held as a float like the others, so it is cast back to a whole
        // number: 3.0f becomes the int 3. Both branches are wrapped in py::object because a
        // conditional needs one common type.
        d[py::str(p.name)] = p.kind == paramKind::integer
                                 ? py::object(py::int_(static_cast<long long>(values[i])))
                                 : py::object(py::float_(shortestValue(values[i])));
    }
    return d;
}

// Describes what may be set rather than what is set: start comes from the declaration, whereas the
// current values come from paramsOf. The index i also goes to paramBox, groupsOf and
// paramRangeText, so it must remain the position in decl->params.
py::list parametersOf(const pyModel& self) {
    py::list list;
    const modelParams* decl = self.mat.declaration();
    if (!decl) return list;
    for (std::size_t i = 0; i < decl->params.size(); ++i) {
        const paramDecl& p = decl->params[i];
        const paramInterval box = paramBox(*decl, i);
        // A new dict for each parameter. A py::dict is a reference, so one declared outside the
        // loop would be appended again and again as the same object, and every entry would show
        // the last parameter.
        py::dict d;
        d["name"] = p.name;
        // A group's name (ggx's alpha) is accepted for each of its parameters and sets them all.
        std::vector<std::string> aliases = p.aliases;
        for (const std::string& g : decl->groupsOf(i)) aliases.push_back(g);
        d["aliases"] = aliases;
        d["start"] = p.kind == paramKind::integer
                         ? py::object(py::int_(static_cast<long long>(p.start)))
                         : py::object(py::float_(shortestValue(p.start)));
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

// Raising with the pair (code, message) lets Python fill in errno and pick the subclass: ENOENT
// arrives as FileNotFoundError, EISDIR as IsADirectoryError. Callers pass errno directly as the
// argument, so it is copied before a later call can overwrite it.
[[noreturn]] void raiseOSError(int code, const std::string& message) {
    PyErr_SetObject(PyExc_OSError, py::make_tuple(code, messageText(message)).ptr());
    throw py::error_already_set();
}

// Called after a read has failed, to find out whether the file system was the cause. It looks at
// the path afresh and returns normally if the path can be read now, which leaves the caller to
// blame the contents. The message stays the reader's own; only the code comes from here.
void raiseIfUnreadable(const std::string& path, const std::string& message) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) raiseOSError(errno, message);
    // stat succeeds on a directory and access may grant reading it, so without this test a
    // directory would be reported as a file with bad contents. No call has failed at this point,
    // hence the explicit EISDIR in place of errno.
    if (S_ISDIR(st.st_mode)) raiseOSError(EISDIR, message);
    if (::access(path.c_str(), R_OK) != 0) raiseOSError(errno, message);
}

// Runs a reader without the GIL and sorts its failures into OSError and ValueError. Load is
// deduced from the function passed; it must be default constructible, convert to false on failure
// and carry the message in error. The reader must not touch Python objects.
template <class Load>
Load readFile(const std::string& path, Load (*read)(const std::string&)) {
    Load load;
    {
        py::gil_scoped_release released;
        load = read(path);
    }
    // The order decides the exception type: raiseIfUnreadable raises an OSError if the path itself
    // is at fault, and only when it returns is the failure a ValueError about the contents.
    if (!load) {
        raiseIfUnreadable(path, load.error);
        raiseValueError(load.error);
    }
    return load;
}

// Both words are checked before the file is opened, so a misspelt channel costs no read of a large
// table. The path is handed on to the material along with the table, because pickling stores a
// path instead of the values.
pyModel loadMerl(py::handle pathGiven, const std::string& channelWord,
                 const std::string& lookupWord) {
    const std::string path = pathArgument(pathGiven, "path");
    merlChannel channel;
    merlLookup lookup;
    if (!parseMerlChannel(channelWord, channel))
        raiseValueError("channel '" + channelWord + "': expected one of lum|r|g|b");
    if (!parseMerlLookup(lookupWord, lookup))
        raiseValueError("lookup '" + lookupWord + "': expected one of linear|nearest");
    const merlLoad file = readFile(path, loadMerlFile);
    return pyModel{makeMeasured(file.table, channel, lookup, path)};
}

// The file is read and compiled before the keywords are converted, so when both are wrong the
// file's error is the one raised. The parameters are then applied by makeFileMaterial, the step
// that unpickling shares.
pyModel modelFromFile(py::handle pathGiven, const py::kwargs& params) {
    const std::string path = pathArgument(pathGiven, "path");
    const modelFileLoad load = readFile(path, loadModelFile);
    const std::vector<namedValue> given = keywordValues(params);
    material m;
    std::optional<fieldError> e = makeFileMaterial(load, path, given, m);
    return checked(std::move(e), std::move(m), given);
}

// Evaluates the albedo for each pair of broadcast angles. Everything that needs Python happens
// before or after work.run(): inputs are checked and copied to flat arrays first, the threads then
// see only raw pointers, and refusals are collected as text to be raised at the end.
py::object albedoOf(const pyModel& self, py::handle angles, double toleranceGiven, bool withError,
                    py::handle azimuths) {
    const float tolerance = static_cast<float>(toleranceGiven);
    // Both sides are compared as float32. The float nearest to 1e-6 is about 9.99999997e-07, so
    // against the double bound the documented minimum itself would be refused. The test is written
    // as a negated range so that NaN, for which both comparisons are false, is refused too.
    if (!(tolerance >= float(albedoToleranceMin) && tolerance <= float(albedoToleranceMax)))
        raiseValueError("tolerance " + doubleText(toleranceGiven) +
                        ": expected a relative error estimate in [1e-6, 1e-2]");
    // ensure() returns an empty array and clears Python's own error when the conversion fails,
    // which leaves room for a message that names the argument.
    const auto theta = py::array_t<float, py::array::forcecast>::ensure(angles);
    if (!theta) raiseValueError("theta_deg is not an array of numbers");
    const auto azimuth = py::array_t<float, py::array::forcecast>::ensure(azimuths);
    if (!azimuth) raiseValueError("azimuth is not an array of numbers");
    // Theta and azimuth broadcast against each other as numpy's operators do (a shape error is
    // numpy's ValueError); the light's azimuth is any finite number, as a state's is.
    const py::tuple both = py::module_::import("numpy").attr("broadcast_arrays")(theta, azimuth);
    // A broadcast array may repeat one element through a zero stride, so it cannot be walked with
    // a plain pointer. Asking for C order makes it contiguous. For theta of shape (3, 1) and
    // azimuth of shape (2,) both become (3, 2), and flat index 5 is the third theta with the
    // second azimuth.
    const py::array_t<float, py::array::c_style | py::array::forcecast> in(both[0]), phi(both[1]);
    const std::vector<py::ssize_t> shape(in.shape(), in.shape() + in.ndim());
    py::array_t<double> rho(shape), error(shape);
    // The pointers are taken while the GIL is held. The arrays they point into are locals of this
    // function and outlive the work, so the threads need no Python call to read or write them.
    const float* t = in.data();
    const float* a = phi.data();
    double* r = rho.mutable_data();
    double* e = error.mutable_data();
    const int n = static_cast<int>(in.size());
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(a[i]))
            raiseValueError("azimuth " + floatText(a[i]) +
                            ": expected the light's azimuth in degrees, any finite number");
    // One slot for each angle, so threads write to different elements and need no lock. A worker
    // cannot raise a Python exception without the GIL, so it leaves the text here. An empty slot
    // means the angle was accepted.
    std::vector<std::string> refused(static_cast<std::size_t>(n));
    pyInterruptible work;
    // If Ctrl+C stopped the work, run() throws here and the partly filled arrays are dropped. The
    // lines below therefore see results only from work that ran to its end.
    work.run([&] {
        self.mat.evaluate([&](brdf& model) {
            forEachIndex(n, self.mat.analysisThreads(), [&](int i) {
                try {
                    // Only std::invalid_argument, the refusal of an angle, is caught around this
                    // call. workStopped has to pass through to pyInterruptible::run, or an
                    // interrupt would not unwind the work.
                    const albedoEstimate x = albedoEstimateAt(model, t[i], tolerance, a[i]);
                    r[i] = x.rho;
                    e[i] = x.error;
                } catch (const std::invalid_argument& x) {
                    refused[i] = x.what();
                }
            });
        });
    });
    // Scanned by index, so the angle reported is the first refused in the array, whichever thread
    // finished first.
    for (const std::string& x : refused)
        if (!x.empty()) raiseValueError("theta_deg: " + x);
    // Two single numbers broadcast to an array of no dimensions, which still holds one element, so
    // r[0] and e[0] exist. They are returned as Python floats instead of zero-dimensional arrays.
    if (in.ndim() == 0) {
        if (withError) return py::make_tuple(r[0], e[0]);
        return py::float_(r[0]);
    }
    if (withError) return py::make_tuple(rho, error);
    return std::move(rho);
}

// A measured model's table as numpy sees it, without a copy: float32 of shape (90, 90, 180, 3),
// theta_h, theta_d and phi_d bins then red, green, blue, in 1/sr (-1 where a bin was not
// measured), read-only; the array keeps the shared table alive. None for any other model.
py::object tableOf(const pyModel& self) {
    const std::shared_ptr<const merlTable>& table = self.mat.table();
    if (self.mat.kind() != material::source::measured || !table) return py::none();
    // A second shared_ptr on the heap, owned by the capsule and deleted by it. The capsule becomes
    // the array's base, so the table lives as long as an array or a view of it does, even after
    // the model is gone.
    auto* keep = new std::shared_ptr<const merlTable>(table);
    const py::capsule owner(
        keep, [](void* p) { delete static_cast<std::shared_ptr<const merlTable>*>(p); });
    // Strides are in bytes, with the channel varying fastest. At 4 bytes a float, a step in
    // channel is 4, in phi_d 3 * 4 = 12, in theta_d 180 * 12 = 2160 and in theta_h 90 * 2160 =
    // 194400. They must agree with the layout of table->values.
    constexpr py::ssize_t f = sizeof(float);
    py::array_t<float> a(
        {py::ssize_t(merl::thetaHBins), py::ssize_t(merl::thetaDBins), py::ssize_t(merl::phiDBins),
         py::ssize_t(3)},
        {merl::thetaDBins * merl::phiDBins * 3 * f, merl::phiDBins * 3 * f, 3 * f, f},
        table->values.data(), owner);
    // The array points straight at values the model itself evaluates and that other holders of the
    // table share. Clearing the flag makes numpy refuse assignments, which would otherwise change
    // those models.
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return std::move(a);
}

// The model at every bin centre written to path as a MERL file, as lobescope-cli tabulate
// writes it, all of it or nothing.
void tabulateTo(const pyModel& self, py::handle pathGiven, bool averageAzimuth) {
    const std::string path = pathArgument(pathGiven, "path");
    // Two messages because they are raised in different words: refusal is complete in itself,
    // while error is filled in by tabulateMerl and gets a prefix. Both are only stored while the
    // GIL is released and raised after it returns.
    std::string error, refusal;
    std::vector<unsigned char> bytes;
    {
        py::gil_scoped_release released;
        self.mat.evaluate([&](brdf& model) {
            // A table's bins hold no azimuth of the half vector: it can only hold a material
            // that is the same at every turn about the normal, or such a material's mean.
            if (!model.isotropic() && !averageAzimuth) {
                refusal = anisotropyReason(model) +
                          "; a MERL table is isotropic (use average_azimuth=True)";
                return;
            }
            // Averaging takes 360 turns, plain tabulating one. An empty result signals failure,
            // which is tested below before the path is touched, so an existing file survives a
            // model that cannot be tabulated.
            bytes = tabulateMerl(model, error, averageAzimuth ? 360 : 1);
        });
    }
    if (!refusal.empty()) raiseValueError(refusal);
    if (bytes.empty()) raiseValueError("cannot tabulate: " + error + "; nothing was written");
    // The write is a separate stage after evaluate() has returned, so the material is not held
    // during disk work. A nonzero code is the error number passed on to OSError.
    int code;
    {
        py::gil_scoped_release released;
        code = replaceFile(path, bytes.data(), bytes.size(), error);
    }
    if (code != 0) raiseOSError(code, error);
}

// A model as the numbers and text that make it again: a library model by its name and
// parameters, a model file by its text (compiled again, so that the file may have changed or
// gone), a measured one by its file, channel and lookup (read again: the table is far larger
// than its path).
py::tuple pickledModel(const pyModel& self) {
    // The first element of each tuple is a tag that unpickledModel dispatches on together with the
    // tuple's length: 3 for a library model, 4 for the other two. A change to a tuple here must be
    // matched there. Parameters go through paramsOf, whose numbers convert back to the same
    // float32 values.
    const material& m = self.mat;
    switch (m.kind()) {
        case material::source::model:
            return py::make_tuple("model", m.name(), paramsOf(self));
        case material::source::modelFile: {
            const auto* file = dynamic_cast<const fileModel*>(&m.model());
            if (!file)
                throw py::type_error("this model file's text is not kept: it cannot be pickled");
            // The text is stored as bytes, so it goes through unchanged whatever its encoding; a
            // str would require it to be valid UTF-8.
            return py::make_tuple("file", m.path(), py::bytes(file->sourceText()), paramsOf(self));
        }
        case material::source::measured:
            return py::make_tuple("measured", m.path(), merlChannelWord(m.channel()),
                                  merlLookupWord(m.lookup()));
    }
    throw py::type_error("this model cannot be pickled");
}

// Reverses pickledModel by calling the ordinary makers, so their errors apply: a measured model
// whose file has gone raises the OSError that load_merl would. A tuple with an unknown tag or the
// wrong length falls through to the last line.
pyModel unpickledModel(const py::tuple& t) {
    // The length is tested first because an empty tuple has no element 0; it gets an empty kind,
    // which matches none of the cases.
    const std::string kind = t.size() > 0 ? py::str(t[0]).cast<std::string>() : "";
    // The stored dict is viewed as kwargs without a copy or a type check, which is valid because
    // kwargs is itself a dict with string keys.
    if (kind == "model" && t.size() == 3)
        return libraryModel(t[1].cast<std::string>(), py::reinterpret_borrow<py::kwargs>(t[2]));
    if (kind == "file" && t.size() == 4) {
        const std::string path = t[1].cast<std::string>();
        // Compiles the stored text instead of opening the path. The path still goes along, as the
        // material keeps it for the next pickling.
        const modelFileLoad load = compileModelText(t[2].cast<std::string>(), path);
        if (!load) raiseValueError(load.error);
        const std::vector<namedValue> given =
            keywordValues(py::reinterpret_borrow<py::kwargs>(t[3]));
        material m;
        std::optional<fieldError> e = makeFileMaterial(load, path, given, m);
        return checked(std::move(e), std::move(m), given);
    }
    if (kind == "measured" && t.size() == 4)
        return loadMerl(t[1], t[2].cast<std::string>(), t[3].cast<std::string>());
    throw py::value_error("not a pickled lobescope.Model");
}

// The line is made under the material's lock, which an evaluation of a model that one thread at
// a time may evaluate holds while it polls for Ctrl+C, taking the GIL (python/py_interrupt.h):
// the lock is waited for with the GIL released.
std::string parameterLineOf(const pyModel& self) {
    py::gil_scoped_release released;
    return self.mat.parameterLine();
}

// The health report needs the views' own sampling (the lobe walk, the disk): it is worked out
// by the views' module, loaded on first use, so that evaluating a model loads no GL library.
py::object checkOf(const py::object& self) {
    // self is taken as the Python object, not as a pyModel, so that it can be handed to the other
    // module unchanged.
    return py::module_::import("lobescope._lobescope_views").attr("health")(self);
}

}  // namespace

// Registers the functions and the class on the module. Model is registered before tabulate and
// load_merl, because pybind11 writes each signature when the function is defined and would show
// the C++ type name for a class it does not know yet.
void bindModels(py::module_& m) {
    m.def(
        "models",
        [] {
            std::vector<std::string> names;
            for (const offeredModel& o : libraryModels()) names.push_back(o.params->name);
            return names;
        },
        "The names of the analytic models, in the order the companion's --model lists them.");

    py::class_<pyModel>(m, "Model", R"(A reflectance model (BRDF) of the core library.

Model(name, **params) makes the analytic model called name (see models()) with the
parameters given by name as numbers, each held as the nearest float32 (an integer
parameter takes whole values): a ValueError for an unknown model, a value outside the
range or one the model's own clamps would change, a TypeError for a parameter the model
does not have or a value that is not a number. Parameters not given keep their
start values. load_merl() makes a measured model.

A model never changes once made: with_params() returns a new one.)")
        .def(py::init([](const std::string& name, const py::kwargs& params) {
                 return libraryModel(name, params);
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
        .def_property_readonly(
            "parameters", &parametersOf,
            "The declarations of the parameters, one dict each: name, "
            "aliases (with a name that sets several, as ggx's alpha sets alpha_u "
            "and alpha_v), start, range (the lowest and highest value whatever "
            "the others are), range_text (as the messages state it), step "
            "(one key step in the viewer), unit ('unitless', 'rad', or '' when "
            "a model file does not say), description, integer. Empty for a "
            "measured model.")
        .def("with_params", &withParams,
             "A new model of the same kind with the parameters of this one and the changes "
             "given by name, checked as Model() checks them.")
        .def(
            "fr",
            [](const pyModel& self, py::handle wi, py::handle wo, bool normalize) {
                py::array_t<float> r = frOfArrays(self.mat, wi, wo, normalize);
                // Indexing a zero-dimensional array with an empty tuple extracts its element as a
                // numpy float32 scalar, so a single pair of directions gives a number and keeps
                // its float32 type.
                if (r.ndim() == 0) return py::object(r[py::tuple()]);
                return py::object(std::move(r));
            },
            py::arg("wi"), py::arg("wo"), py::kw_only(), py::arg("normalize") = false,
            R"(The BRDF value fr(wi, wo) in 1/sr, without any cosine factor.

wi and wo are unit directions in the surface frame (the normal is +z), both pointing
away from the surface: wi toward the light, wo toward the viewer. They are arrays of
shape (..., 3) that broadcast against each other; float32 is read as it is, float64
and integers (arrays or lists) are converted to float64 and then rounded to float32;
any other dtype (float16, complex, bool, object) is a TypeError. The result is float32
of the broadcast shape without the last axis, each value the very float the C++
model gives for those float directions.

A direction that is not finite, or whose squared length differs from 1 by more than
1e-5, is a ValueError naming the argument, the first such pair's index and the
direction's length; normalize=True scales every direction to unit length first (a
zero direction is still refused). Directions below the surface are evaluated as
they are (the model's own value there). Large arrays are evaluated on all cores
with the GIL released; Ctrl+C raises KeyboardInterrupt within a fraction of a second.)")
        .def("albedo", &albedoOf, py::arg("theta_deg"), py::arg("tolerance") = 1e-4,
             py::arg("error") = false, py::arg("azimuth") = 180.0,
             R"(The directional albedo at the incident angles theta_deg (degrees, in [0, 90]).

The fraction of the light arriving from theta_deg at the light azimuth azimuth
(degrees from the tangent +x, any finite number; 180 as the views place it unless
given) that the model reflects into the upper hemisphere, the integral of
fr cos(theta_o) over it, exactly the figures lobescope-cli albedo writes (with
--azimuth). theta_deg and azimuth broadcast against each other as numpy arrays do;
the result is float64 of the broadcast shape (a float when both are single
numbers); the angles are rounded to float32 first. An isotropic model's albedo is
the same at every azimuth, an anisotropic one's is not. tolerance: the relative error the quadrature aims at, in [1e-6,
1e-2], rounded to float32 as --tolerance is. error=True returns (albedo, error),
error the quadrature's estimate of the relative error of each value. ValueError for
an angle outside [0, 90], an azimuth not finite, shapes that do not broadcast or a
tolerance outside its range.)")
        .def("check", &checkOf,
             R"(The model's health report, as lobescope-cli check states it, as a dict:
healthy (no value the views evaluate is non-finite or negative, and a model file's declared
isotropy holds), albedo_max
{theta_deg, azimuth_deg, albedo}, albedo {theta_deg, azimuth_deg, albedo, error} (0 to 90 by
1 degree at azimuth 180; for a model that is not isotropic, at every 30 degrees of azimuth
from 0 to 330, the azimuth fastest, and albedo_max the largest over them), reciprocity
{largest, L, V, pairs, skipped} (the largest relative error |fr(L,-V) - fr(V,-L)|
and its pair), for a model file that declares isotropic isotropy {mirror, rotation, holds}
(each {largest, difference, L, V, pairs}: the largest relative difference beyond float
rounding, that pair's whole difference, the pair) and values {evaluated, non_finite,
negative}.)")
        .def_property_readonly("parameter_line", &parameterLineOf,
                               "The parameter line the viewer shows for this model.")
        .def_property_readonly("table", &tableOf,
                               R"(A measured model's table, a read-only view without a copy:
float32 of shape (90, 90, 180, 3), the theta_h, theta_d and phi_d bins of the MERL layout
and then red, green, blue, each in 1/sr (the stored number times its channel's scale), -1
where a bin was not measured. None for a model that is not measured.)")
        .def(py::pickle(&pickledModel, &unpickledModel))
        .def("__repr__", [](const pyModel& self) {
            // Uses parameterLineOf instead of asking the material directly, so that printing a
            // model also waits for its lock with the GIL released.
            return "<lobescope.Model " + self.name() + ": " + parameterLineOf(self) + ">";
        });

    m.def("tabulate", &tabulateTo, py::arg("model"), py::arg("path"),
          py::arg("average_azimuth") = false,
          R"(Writes the model at every bin centre to path as a MERL binary file (35 MB), as
lobescope-cli tabulate writes it: the same value in all three channels, bins below the
surface unmeasured. The file is replaced whole or left as it was (a temporary file beside
it, renamed into place). A model that is not isotropic is a ValueError unless
average_azimuth=True, which tabulates its mean over 360 turns about the normal; a
ValueError also for a value the format cannot hold (negative or not finite); an OSError
when the file cannot be written.)");
    m.def("load_merl", &loadMerl, py::arg("path"), py::arg("channel") = "lum",
          py::arg("lookup") = "linear",
          R"(A measured isotropic BRDF read from a file in the MERL binary format.

channel: 'lum' (0.2126 R + 0.7152 G + 0.0722 B), 'r', 'g' or 'b'; lookup: 'linear'
(trilinear between bin centres) or 'nearest' (the bin's own value). An OSError for a
file that cannot be read, a ValueError for one that is not a valid table (the
reader's one-line message, which names the file), or for a bad channel or lookup.)");
}
