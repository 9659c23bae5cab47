/*
 * Builds a viewer state from Python keywords and turns its plots and lobe mesh into numpy arrays.
 * makeState applies the keywords one at a time through setKeyword, then validates the whole, reads
 * the environment and settles an automatic scale, in that order, so a State that reaches Python is
 * complete. samples and lobe_mesh check their own arguments, then evaluate under the lock on the
 * state's shared views inside pyInterruptible, and build their Python results after that work has
 * ended.
 */
#include "python/py_state.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/column_pool.h"
#include "core/views.h"
#include "math/number_text.h"
#include "python/py_errors.h"
#include "python/py_interrupt.h"

namespace py = pybind11;

namespace {

// Takes a Model as it is, or looks a name up with no parameters given, which leaves the model at
// its start parameters. The keyword is only used to word the TypeError.
pyModel modelArgument(py::handle value, const char* keyword) {
    if (py::isinstance<pyModel>(value)) return value.cast<pyModel>();
    if (py::isinstance<py::str>(value)) return libraryModel(value.cast<std::string>(), {});
    throw py::type_error(std::string(keyword) + "= takes a lobescope.Model or a model name");
}

// A field's keyword: its name with Python's underscores for the option's hyphens (theta_d).
std::string keywordOf(const std::string& name) {
    std::string k = name;
    for (char& c : k)
        if (c == '-') c = '_';
    return k;
}

// The number field whose keyword form matches, or null. setKeyword relies on the null to go on to
// its other branches.
const numberField* numberFieldOf(const std::string& keyword) {
    for (const numberField& f : numberFields())
        if (keywordOf(f.name) == keyword) return &f;
    return nullptr;
}

// The keywords for the error message. Number fields are picked up from their table, but the other
// names are written out, so a new branch in setKeyword needs its name added here by hand.
std::string keywordsTaken() {
    std::string s = "model, compare";
    for (const numberField& f : numberFields()) s += ", " + keywordOf(f.name);
    return s + ", view, lobe, size, weight, log, theta_h_axis, colormap, environment, spp, seed";
}

// A whole number for keyword: a Python int (not a bool) in [lowest, highest].
long long wholeArgument(py::handle value, const std::string& keyword, long long lowest,
                        long long highest) {
    if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
        throw py::type_error(keyword + "= takes a whole number, not " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    const py::int_ n = py::reinterpret_borrow<py::int_>(value);
    // Compared as Python integers, which have no width limit, so 2**70 gets the ordinary range
    // error. After this test the conversion to long long cannot overflow.
    if (n < py::int_(lowest) || n > py::int_(highest)) {
        // A range error with its fields, as a number field's is.
        fieldError e;
        e.what = fieldError::kind::outOfRange;
        e.field = keyword;
        e.value = py::repr(n).cast<std::string>();
        e.lowest = std::to_string(lowest);
        e.highest = std::to_string(highest);
        raiseFieldError(e);
    }
    return n.cast<long long>();
}

// The environment's map read, as Model() reads a file: OSError for a file that cannot be opened,
// ValueError for one that is not a picture the reader takes.
void loadStateEnvironment(viewState& v) {
    // Declared outside the block because the error is needed after the GIL has been taken back;
    // raising a Python exception without it is not allowed.
    std::optional<fieldError> e;
    {
        py::gil_scoped_release released;
        e = loadEnvironmentOf(v);
    }
    if (!e) return;
    // The path is looked at only once loading has failed, to choose the exception: an errno found
    // here makes it an OSError, otherwise the file can be read and its contents are to blame.
    struct stat st;
    int code = 0;
    if (::stat(v.environment.c_str(), &st) != 0)
        code = errno;
    else if (S_ISDIR(st.st_mode))
        code = EISDIR;
    else if (::access(v.environment.c_str(), R_OK) != 0)
        code = errno;
    if (code != 0) {
        // Given an errno and a text, OSError picks the matching subclass itself, so a missing file
        // reaches Python as FileNotFoundError.
        PyErr_SetObject(PyExc_OSError, py::make_tuple(code, messageText(e->detail)).ptr());
        throw py::error_already_set();
    }
    raiseValueError(e->detail);
}

// Checks only that the value is a string. Whether the word is one of the list is left to the
// caller's parse function, which raises a different error.
std::string wordArgument(py::handle value, const std::string& keyword, const char* list) {
    if (!py::isinstance<py::str>(value))
        throw py::type_error(keyword + "= takes one of " + std::string(list));
    return value.cast<std::string>();
}

// Takes 'WxH' or a tuple or list of two whole numbers. Both forms meet in the same range check,
// and the state is written only after it has passed.
void setSize(viewState& s, py::handle value) {
    long long w = 0, h = 0;
    if (py::isinstance<py::str>(value)) {
        const std::string text = value.cast<std::string>();
        // Split at the first 'x': "1280x720" gives 1280 and 720. When there is none the test stops
        // at npos, before any substring is taken.
        const std::size_t x = text.find('x');
        if (x == std::string::npos || !readInteger(text.substr(0, x), w) ||
            !readInteger(text.substr(x + 1), h))
            throw py::value_error("size='" + text + "': expected (width, height) or 'WxH', " +
                                  sizeRangeText());
    } else if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
        const py::sequence side = py::reinterpret_borrow<py::sequence>(value);
        if (side.size() != 2) throw py::value_error("size= takes (width, height) or 'WxH'");
        // Both sides are checked before either is converted; True counts as an int in Python and
        // is refused separately.
        for (int k = 0; k < 2; ++k)
            if (!py::isinstance<py::int_>(side[k]) || py::isinstance<py::bool_>(side[k]))
                throw py::type_error("size= takes whole numbers of pixels");
        w = side[0].cast<long long>();
        h = side[1].cast<long long>();
    } else {
        throw py::type_error("size= takes (width, height) or 'WxH'");
    }
    // A side above 2^20 is handed over as 0, since narrowing it to int could yield an ordinary
    // number: 4294968096 is 2^32 + 800 and would turn into 800. The message still prints the sides
    // as given.
    if (std::optional<fieldError> e = checkSize(w > 1 << 20 ? 0 : int(w), h > 1 << 20 ? 0 : int(h)))
        throw py::value_error("size=(" + std::to_string(w) + ", " + std::to_string(h) +
                              "): expected " + sizeRangeText());
    s.width = static_cast<int>(w);
    s.height = static_cast<int>(h);
}

// One keyword: its typed value set on the state. Numbers are held as the nearest float32.
void setKeyword(pyState& s, const std::string& keyword, py::handle value) {
    // An error anywhere below leaves as an exception, and makeState drops the half-set state with
    // it, so no branch has to undo what it wrote.
    viewState& v = s.state;
    if (keyword == "model") {
        // The material is held twice: s.model is what Python reads back, v.a is what the plots
        // evaluate. They have to be set together, as do s.compare and v.b.
        s.model = modelArgument(value, "model");
        v.a = s.model.mat;
    } else if (keyword == "compare") {
        // None means the same as leaving the keyword out: no second material is set.
        if (value.is_none()) return;
        s.compare = modelArgument(value, "compare");
        v.b = s.compare->mat;
    } else if (const numberField* f = numberFieldOf(keyword)) {
        // scale alone among the number fields also takes a word. 'auto' only raises a flag here;
        // the number is worked out in makeState once the other keywords are in.
        if (keyword == "scale" && py::isinstance<py::str>(value) &&
            value.cast<std::string>() == "auto") {
            v.autoScale = true;
            return;
        }
        // field is a pointer to a member of the view state, so one line serves the whole table.
        // The range is not tested here but by validate() after the last keyword.
        v.*f->field = static_cast<float>(numberArgument(value, keyword));
        // A number given for scale has to clear the flag, or makeState would replace it with a
        // computed one.
        if (keyword == "scale") v.autoScale = false;
    } else if (keyword == "view") {
        // The pattern of the word options: the type is checked first, then the parse function
        // either stores the choice or returns false, and the error lists the accepted words.
        const std::string w = wordArgument(value, keyword, choiceWords::viewList());
        if (!choiceWords::parseView(w, v.view))
            raiseFieldError(choiceError("view", w, choiceWords::viewList()));
    } else if (keyword == "lobe") {
        const std::string w = wordArgument(value, keyword, choiceWords::lobeList());
        if (!choiceWords::parseLobe(w, v.lobe))
            raiseFieldError(choiceError("lobe", w, choiceWords::lobeList()));
    } else if (keyword == "weight") {
        const std::string w = wordArgument(value, keyword, choiceWords::weightList());
        if (!choiceWords::parseWeight(w, v.weight))
            raiseFieldError(choiceError("weight", w, choiceWords::weightList()));
    } else if (keyword == "theta_h_axis") {
        // The keyword and the field differ in name: theta_h_axis sets the slice's axis.
        const std::string w = wordArgument(value, keyword, choiceWords::axisList());
        if (!choiceWords::parseAxis(w, v.sliceAxis))
            raiseFieldError(choiceError("theta_h_axis", w, choiceWords::axisList()));
    } else if (keyword == "colormap") {
        const std::string w = wordArgument(value, keyword, choiceWords::coloursList());
        if (!choiceWords::parseColours(w, v.colours))
            raiseFieldError(choiceError("colormap", w, choiceWords::coloursList()));
    } else if (keyword == "log") {
        // Only a real bool is taken, so 0 and 1 are a TypeError.
        if (!py::isinstance<py::bool_>(value)) throw py::type_error("log= takes True or False");
        v.log = value.cast<bool>();
    } else if (keyword == "size") {
        setSize(v, value);
    } else if (keyword == "environment") {
        // None is turned into the word "none", so the rest of the code has one spelling to deal
        // with.
        if (value.is_none()) {
            v.environment = "none";
            return;
        }
        // A word or a path (str or os.PathLike).
        v.environment = py::isinstance<py::str>(value) ? value.cast<std::string>()
                                                       : pathArgument(value, keyword);
    } else if (keyword == "spp") {
        // The helper has already confined the value to the sample limits, so the narrowing to int
        // loses nothing.
        v.spp = static_cast<int>(wholeArgument(value, keyword, minSpp, maxSpp));
    } else if (keyword == "seed") {
        // The upper limit is 2^63 - 1, the largest value the helper's long long can hold, although
        // the field itself is unsigned.
        v.seed = static_cast<std::uint64_t>(
            wholeArgument(value, keyword, 0, std::numeric_limits<long long>::max()));
    } else {
        // Worded like Python's own error for an unknown keyword, with the accepted ones added.
        throw py::type_error("State() got an unexpected keyword argument '" + keyword +
                             "'; it takes " + keywordsTaken());
    }
}

// State's constructor. The steps after the loop depend on their order: each works on what the one
// before has completed.
pyState makeState(const py::kwargs& kwargs) {
    pyState s;
    // Model starts as the material a new view state already has, so State() without model= still
    // has one to show.
    s.model = pyModel{s.state.a};
    for (const auto& [key, value] : kwargs) {
        // Kept as the caller wrote it, for options and the repr: scale='auto' stays 'auto' there
        // even after a number has been worked out.
        s.options[key] = value;
        setKeyword(s, key.cast<std::string>(), value);
    }
    // Runs after the last keyword, so the order they were written in does not affect the check.
    // The core names fields with hyphens, and the error has to show the Python keyword instead.
    if (std::optional<fieldError> e = s.state.validate()) {
        e->field = keywordOf(e->field);
        raiseFieldError(*e);
    }
    // Comes after validation, so an option out of range is reported without reading a picture
    // first, and before the automatic scale, which is computed from the finished state.
    loadStateEnvironment(s.state);
    if (s.state.autoScale) {
        // Worked out once: the state's numbers and pictures all show this scale.
        pyInterruptible work;
        // No lock on the views is taken, unlike in samplesOf: this state has not been returned
        // yet, so no other thread can be using it.
        work.run([&] { s.state.scale = autoScaleOf(s.state, *s.views); });
        // Cleared so that the stored number is treated as an ordinary scale from here on.
        s.state.autoScale = false;
    }
    return s;
}

// Each column handed to numpy as it is, its vector owned by the array: a large disk's columns
// are some 25 MB, and copying them would cost a fair share of evaluating the values. When
// Python drops the array its storage goes back to the tables' pool (core/column_pool.h).
py::dict columnsOf(table t) {
    py::dict d;
    for (std::size_t c = 0; c < t.names.size(); ++c) {
        // Moved to the heap so that the vector outlives this function. Moving hands over its
        // buffer without copying the floats.
        auto column = std::make_unique<std::vector<float>>(std::move(t.columns[c]));
        const auto rows = static_cast<py::ssize_t>(column->size());
        float* data = column->data();
        // Runs when the last array that uses the storage is gone, which includes slices a caller
        // has kept. Until the release below the unique_ptr still owns the vector, so it is freed
        // if making the capsule throws.
        py::capsule owner(column.get(), [](void* v) {
            std::unique_ptr<std::vector<float>> c(static_cast<std::vector<float>*>(v));
            columnPool::give(std::move(*c));
        });
        column.release();  // the capsule owns it now
        // Passing owner as the base makes numpy wrap the data where it lies; without a base,
        // pybind11 would copy it.
        d[py::str(t.names[c])] = py::array_t<float>(rows, data, owner);
    }
    return d;
}

// The plots fall into three groups: those along a line take step, those over an area take cells,
// and halfdiff takes neither. An argument that does not suit the plot is an error and is not
// quietly dropped.
py::dict samplesOf(const pyState& s, const std::string& plot, std::optional<double> step,
                   std::optional<int> cells) {
    const bool plane = plot == "cut" || plot == "cylinder" || plot == "polar";
    const bool grid = plot == "disk" || plot == "slice" || plot == "sphere";
    if (!plane && !grid && plot != "halfdiff")
        throw py::value_error("plot '" + plot +
                              "': expected one of cut|cylinder|disk|halfdiff|slice|polar|sphere");
    if (step && !plane)
        throw py::value_error("step goes with plot cut, cylinder and polar, not " + plot);
    if (cells && !grid)
        throw py::value_error("cells goes with plot disk, slice and sphere, not " + plot);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (step && !(*step >= minStepDeg && *step <= maxStepDeg))
        throw py::value_error("step " + doubleText(*step) + ": expected degrees in [" +
                              doubleText(minStepDeg) + ", " + doubleText(maxStepDeg) + "]");
    // The sphere counts pixels across and has a limit of its own, apart from the one shared by
    // disk and slice.
    const int mostCells = plot == "sphere" ? maxSphereCells : maxDiskCells;
    if (cells && (*cells < 1 || *cells > mostCells))
        throw py::value_error("cells " + std::to_string(*cells) + ": expected [1, " +
                              std::to_string(mostCells) + "]");
    table t;
    pyInterruptible work;
    work.run([&] {
        // Calls on one state share its views, so two threads take turns. The lock is taken inside
        // the work and not before it, so a thread waits for it without holding the GIL.
        std::lock_guard<std::mutex> own(*s.viewsInUse);
        // Zero stands for "not given" and selects the view's own spacing. It cannot be mistaken
        // for a caller's value, since the checks above refuse a step or a cell count of 0.
        if (plot == "cut") t = cutTable(s.state, *s.views, step.value_or(0));
        if (plot == "cylinder") t = cylinderTable(s.state, *s.views, step.value_or(0));
        if (plot == "disk") t = diskTable(s.state, *s.views, cells.value_or(0));
        if (plot == "halfdiff") t = halfDiffTable(s.state, *s.views);
        if (plot == "slice") t = sliceTable(s.state, *s.views, cells.value_or(0));
        if (plot == "polar") t = polarTable(s.state, *s.views, step.value_or(0));
        if (plot == "sphere") t = sphereTable(s.state, *s.views, cells.value_or(0));
    });
    // The table is moved in, so its columns pass to numpy without a copy, and the lock has been
    // released by now.
    return columnsOf(std::move(t));
}

// One row of x, y, z for each vector, as a new float32 array that numpy owns. An empty list gives
// shape (0, 3), so callers can still index the columns.
py::array_t<float> vectorTable(const std::vector<pVect>& v) {
    py::array_t<float> a({static_cast<py::ssize_t>(v.size()), py::ssize_t(3)});
    float* p = a.mutable_data();
    for (const pVect& d : v) {
        *p++ = d.x;
        *p++ = d.y;
        *p++ = d.z;
    }
    return a;
}

py::dict lobeMeshArrays(const pyState& s, const std::string& normalsWord,
                        const std::string& upWord) {
    // The mesh has room for one material, so a comparison is refused and not reduced to its first
    // half without notice.
    if (s.compare)
        throw py::value_error(
            "lobe_mesh is the current material's lobe alone; a state with compare= goes with "
            "samples()");
    // Both words are checked before any work, because the choices below test one word and treat
    // everything else as the other.
    if (normalsWord != "surface" && normalsWord != "direction")
        throw py::value_error("normals '" + normalsWord + "': expected one of surface|direction");
    if (upWord != "z" && upWord != "y")
        throw py::value_error("up '" + upWord + "': expected one of z|y");
    lobeMesh mesh;
    pyInterruptible work;
    work.run([&] {
        // The same lock as in samplesOf, so a mesh and a table of one state are not computed at
        // the same time.
        std::lock_guard<std::mutex> own(*s.viewsInUse);
        mesh =
            lobeMeshOf(s.state, *s.views,
                       normalsWord == "direction" ? meshNormals::direction : meshNormals::surface,
                       upWord == "y" ? meshUp::y : meshUp::z);
    });
    py::array_t<std::uint32_t> corners(
        {static_cast<py::ssize_t>(mesh.triangles()), py::ssize_t(3)});
    // Three corner indices to a triangle, so the list must hold exactly 3 * triangles() entries to
    // fit the array.
    std::copy(mesh.corners.begin(), mesh.corners.end(), corners.mutable_data());
    py::dict d;
    // Points and normals keep the mesh's order, since a corner index has to find the same vertex
    // in both arrays.
    d["vertices"] = vectorTable(mesh.points);
    d["normals"] = vectorTable(mesh.normals);
    d["triangles"] = corners;
    return d;
}

// Worked out from the state's geometry at each access and returned as a new array, so writing to
// it leaves the state as it was.
py::array_t<float> lightOf(const pyState& s) {
    const pVect L = plotDirections::incident(s.state.geometry());
    py::array_t<float> a(3);
    a.mutable_data()[0] = L.x;
    a.mutable_data()[1] = L.y;
    a.mutable_data()[2] = L.z;
    return a;
}

}  // namespace

void bindState(py::module_& m) {
    // The properties have no setters: to change an option, a new State is made, which goes through
    // makeState's checks again. The class is registered before the functions below, so pybind11
    // can show it by name in their signatures.
    py::class_<pyState>(m, "State", R"(A viewer state: what the window, render and samples show.

State(model=..., compare=..., **options) takes the companion's state options by the
same names and ranges: incident (the light's polar angle, degrees), azimuth (the
light's azimuth from the surface's tangent +x, degrees, any finite number, default 180),
cut, cone, scale (a number or 'auto'), view ('plots', '3d', 'halfdiff', 'slice',
'polar', 'sphere'), exposure (the sphere's, EV, in [-20, 20]), environment (what lights
the sphere: 'none', the point light, the default; 'default', the built-in sky;
'constant:L', uniform radiance L >= 0; or the path of a .hdr or .exr picture), env_rotate
(its turn about the vertical, degrees, any finite number), spp (its samples a pixel, in
[1, 1048576], default 64) and seed (of their random numbers, default 1), lobe ('both', 'wire', 'solid'), turn, tilt, distance, theta_d, theta_h and
phi_d (the half/difference views' fixed angles, degrees), theta_h_axis ('sqrt',
'linear') and colormap ('grey', 'viridis') of the slice, size ((width, height) or
'WxH'), weight ('none', 'cos-out', 'cos-in') and log (True or False). A number is held as the nearest float32, as numpy converts
it. ValueError for a value outside its range (e.g. "incident=95: expected 0 <=
incident <= 90"), TypeError for an unknown keyword or a value of the wrong type.

model: a Model or a model name (its start parameters); default the viewer's start
model. compare: material B beside it, a Model or a name; default none.)")
        .def(py::init(&makeState))
        .def_property_readonly(
            "model", [](const pyState& s) { return s.model; }, "Material A, the current model.")
        .def_property_readonly(
            "compare", [](const pyState& s) { return s.compare; }, "Material B, or None.")
        .def_property_readonly("light", &lightOf,
                               "The unit direction toward the light as the plots form it "
                               "(float32, shape (3,)): polar angle incident, azimuth 180 "
                               "degrees. It is the wi of the values samples() gives.")
        .def_property_readonly(
            "size", [](const pyState& s) { return py::make_tuple(s.state.width, s.state.height); },
            "The window size (width, height) in pixels that the layout follows.")
        .def_property_readonly(
            "options", [](const pyState& s) { return py::dict(s.options); },
            "The keywords the state was made with.")
        .def("__repr__", [](const pyState& s) {
            return "<lobescope.State " + py::repr(s.options).cast<std::string>() + ">";
        });

    // step and cells default to None, which arrives as an empty optional. That lets samplesOf tell
    // an argument left out from one that does not suit the plot.
    m.def("samples", &samplesOf, py::arg("state"), py::arg("plot") = "cut",
          py::arg("step") = py::none(), py::arg("cells") = py::none(),
          R"(The numbers behind a plot of the state: a dict {column: float32 array} with
the columns of lobescope-cli samples --plot PLOT, every value the float it prints.

plot 'cut' (angle_deg, x, y, z, values; 91 rows), 'cylinder' (azimuth_deg, x, y,
z, values; 360 rows), 'disk' (px, py, theta_rad, phi_rad, x, y, z, values; one
row per cell), 'halfdiff' (theta_h_deg, theta_d_deg, phi_d_deg, values: the theta_h
curve's 91 rows at theta_d, then the theta_d curve's at theta_h), 'slice' (the same
columns, one row per cell of the theta_h x theta_d image, rows from theta_d 0),
'polar' (the cut's rows) or 'sphere' (px, py, nx, ny, nz, then value, or value_r,
value_g, value_b for a measured model: one row per pixel on the lit sphere, the
radiance toward the viewer under the light of irradiance 1, times 2^exposure; under an
environment the estimate after spp samples a pixel, followed by its standard error, error
or error_r, error_g, error_b, and in three channels when the map is not grey). Each halfdiff and slice row has its own light: the values
are fr at the pair its angles give, 0 where either direction is under the horizon. (x, y, z) is the outgoing direction toward the viewer. The values:
value, fr * scale in 1/sr at (state.light, (x, y, z)), no cosine factor; with
weight= also value_cos_out or value_cos_in; with a measured model measured, the
share of its lookup from measured bins; with compare= each column twice, suffixed
_a and _b. The log display changes no number.

step: degrees between the cut's, polar's or cylinder's samples in [0.01, 90]
(default the view's own 2 and 1); cells: the disk's cells across its diameter, or the
slice's across each axis, in [1, 1000] (default the view's own 4-pixel cells, 90), or
the sphere's pixels across it, in [1, 2048] (default the view's own).)");
    m.def("lobe_mesh", &lobeMeshArrays, py::arg("state"), py::arg("normals") = "surface",
          py::arg("up") = "z",
          R"(The 3D view's lobe of the state, the mesh lobescope-cli samples --plot lobe
writes: a dict of vertices (float32 (n, 3), one per distinct corner direction),
normals (float32 (n, 3)) and triangles (uint32 (m, 3), indices from 0,
counter-clockwise seen from outside).

normals: 'surface' (the lobe surface's own, area-weighted face normals) or
'direction' (each vertex's unit outgoing direction, the 3D view's look). up: 'z'
(the surface frame, +z the normal) or 'y' ((x, y, z) -> (x, z, -y), for tools that
take +y as up). The lobe has the view's shape: scale and weight apply. Points that
are not finite are kept as NaN or inf. ValueError for a state with compare=.)");
}
