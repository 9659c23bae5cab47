#include "python/py_state.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cli/compare_options.h"
#include "cli/lobe_mesh.h"
#include "cli/samples_csv.h"
#include "cli/state_options.h"
#include "headless/context.h"
#include "headless/render_png.h"
#include "math/number_text.h"
#include "viewer/sampling.h"

namespace py = pybind11;

std::shared_ptr<camera> newCamera() {
    return std::shared_ptr<camera>(new camera(1024, 512, camera::withoutGpu()), freeStateViewer());
}

std::mutex& viewsMutex() {
    static std::mutex views;
    return views;
}

namespace {

// The state options a State takes by keyword: every option of the companion's table but those
// that choose or read a model, which a State takes as Model objects (model=, compare=).
bool takenByModels(const std::string& option) {
    static const char* const names[] = {"model",        "merl",           "channel",
                                        "lookup",       "compare-model",  "compare-param",
                                        "compare-merl", "compare-channel"};
    for (const char* name : names)
        if (option == name) return true;
    return false;
}

std::string keywordOf(const std::string& option) {
    std::string k = option;
    for (char& c : k)
        if (c == '-') c = '_';
    return k;
}

const stateOption* stateOptionFor(const std::string& keyword) {
    for (const stateOption& o : stateOptions())
        if (!takenByModels(o.name) && keywordOf(o.name) == keyword) return &o;
    return nullptr;
}

std::string keywordsTaken() {
    std::string s = "model, compare";
    for (const stateOption& o : stateOptions())
        if (!takenByModels(o.name)) s += ", " + keywordOf(o.name);
    return s;
}

pyModel modelArgument(py::handle value, const char* keyword) {
    if (py::isinstance<pyModel>(value)) return value.cast<pyModel>();
    if (py::isinstance<py::str>(value)) return libraryModel(value.cast<std::string>(), {});
    throw py::type_error(std::string(keyword) + "= takes a lobescope.Model or a model name");
}

// One keyword as the option's text: a flag takes a bool (False: not given), --size also a pair.
void addOption(stateArgs& args, const stateOption& o, py::handle value) {
    if (o.takes == stateOption::form::flag) {
        if (!py::isinstance<py::bool_>(value))
            throw py::type_error(keywordOf(o.name) + "= takes True or False");
        if (value.cast<bool>()) args.given.emplace_back(o.name, "");
        return;
    }
    if (o.name == "size" && (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value))) {
        const py::sequence side = py::reinterpret_borrow<py::sequence>(value);
        if (side.size() != 2) throw py::value_error("size= takes (width, height) or 'WxH'");
        args.given.emplace_back(o.name, optionText(side[0]) + "x" + optionText(side[1]));
        return;
    }
    args.given.emplace_back(o.name, optionText(value));
}

// The instance a state shows for a model. A model with declared parameters gets one of the
// state's own, made as the model was, so that applying the options (the clamps checked again,
// the auto scale sampled) never touches a model another thread may be evaluating; for material A
// of one of the viewer's own four models that instance is the viewer's, whose parameter line the
// information block draws as it is, as the companion's --model does. A measured model, which
// nothing changes, is shown as it is.
brdf* stateInstance(camera& cam, const pyModel& m, bool materialA, std::shared_ptr<brdf>& own) {
    if (!m.make) return m.model.get();
    brdf* instance = nullptr;
    if (materialA) {
        for (brdf* viewers : {static_cast<brdf*>(cam.lambert), static_cast<brdf*>(cam.phong),
                              static_cast<brdf*>(cam.cook), static_cast<brdf*>(cam.orenNayar)})
            if (viewers->params() == m.model->params()) instance = viewers;
    }
    if (!instance) {
        own = m.make();
        instance = own.get();
    }
    std::string error;
    if (!applyModelParams(*instance, m.givenTexts(), "param", error)) throw py::value_error(error);
    return instance;
}

pyState makeState(const py::kwargs& kwargs) {
    pyState s;
    s.viewer = newCamera();
    stateArgs args;
    std::optional<pyModel> model;
    for (const auto& [key, value] : kwargs) {
        const std::string keyword = key.cast<std::string>();
        s.options[key] = value;
        if (keyword == "model") {
            model = modelArgument(value, "model");
        } else if (keyword == "compare") {
            if (!value.is_none()) s.compare = modelArgument(value, "compare");
        } else if (const stateOption* o = stateOptionFor(keyword)) {
            addOption(args, *o, value);
        } else {
            throw py::type_error("State() got an unexpected keyword argument '" + keyword +
                                 "'; it takes " + keywordsTaken());
        }
    }
    // The materials are in place before the options apply, as the companion's are: the auto
    // scale samples them.
    s.model = model ? *model : libraryModel(s.cam().currentModel->params()->name, {});
    s.cam().currentModel = stateInstance(s.cam(), s.model, true, s.ownA);
    if (s.compare) {
        s.cam().display.compare = stateInstance(s.cam(), *s.compare, false, s.ownB);
        // A measured B is labelled in the legend; an analytic one's line starts with its name.
        s.cam().display.compareLabel = s.compare->model->params() ? nullptr : measuredLabel;
    }
    // The GIL is released while a state's views are worked out (the auto scale samples the
    // disk), and the views are held: the state's instances are used under that lock alone.
    std::string error;
    bool applied;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> views(viewsMutex());
        applied = applyState(args, s.cam(), error);
    }
    if (!applied) throw py::value_error(error);
    return s;
}

std::vector<std::string> splitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

float readNumber(const std::string& text) {
    float v = 0;
    if (!readPrintedFloat(text, v))
        throw std::runtime_error("unreadable number '" + text + "' in the core's output");
    return v;
}

// The companion's CSV text as {column: float32 array}: the header's names, every value read
// back to the very float that was printed.
py::dict columnsOf(const std::string& csv) {
    std::vector<std::string> lines = splitFields(csv, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    const std::vector<std::string> names = splitFields(lines.at(0), ',');
    std::vector<py::array_t<float>> columns;
    for (std::size_t c = 0; c < names.size(); ++c)
        columns.emplace_back(static_cast<py::ssize_t>(lines.size() - 1));
    for (std::size_t r = 1; r < lines.size(); ++r) {
        const std::vector<std::string> fields = splitFields(lines[r], ',');
        for (std::size_t c = 0; c < names.size(); ++c)
            columns[c].mutable_data()[r - 1] = readNumber(fields.at(c));
    }
    py::dict d;
    for (std::size_t c = 0; c < names.size(); ++c) d[py::str(names[c])] = columns[c];
    return d;
}

py::dict samplesOf(const pyState& s, const std::string& plot, std::optional<double> step,
                   std::optional<int> cells) {
    const bool plane = plot == "cut" || plot == "cylinder", disk = plot == "disk";
    if (!plane && !disk)
        throw py::value_error("plot '" + plot + "': expected one of cut|cylinder|disk");
    if (step && !plane) throw py::value_error("step goes with plot cut and cylinder, not " + plot);
    if (cells && !disk) throw py::value_error("cells goes with plot disk, not " + plot);
    if (step && !(*step >= minStepDeg && *step <= maxStepDeg))
        throw py::value_error("step " + doubleText(*step) + ": expected degrees in [" +
                              doubleText(minStepDeg) + ", " + doubleText(maxStepDeg) + "]");
    if (cells && (*cells < 1 || *cells > maxDiskCells))
        throw py::value_error("cells " + std::to_string(*cells) + ": expected [1, " +
                              std::to_string(maxDiskCells) + "]");
    std::string text;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> views(viewsMutex());
        if (plot == "cut") text = cutPlaneCsv(s.cam(), step.value_or(0));
        if (plot == "cylinder") text = cylinderCsv(s.cam(), step.value_or(0));
        if (disk) text = areaDiskCsv(s.cam(), cells.value_or(0));
    }
    return columnsOf(text);
}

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
    if (s.compare)
        throw py::value_error(
            "lobe_mesh is the current material's lobe alone; a state with compare= goes with "
            "samples()");
    if (normalsWord != "surface" && normalsWord != "direction")
        throw py::value_error("normals '" + normalsWord + "': expected one of surface|direction");
    if (upWord != "z" && upWord != "y")
        throw py::value_error("up '" + upWord + "': expected one of z|y");
    lobeMesh mesh;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> views(viewsMutex());
        mesh = lobeMeshOf(
            s.cam(), normalsWord == "direction" ? meshNormals::direction : meshNormals::surface,
            upWord == "y" ? meshUp::y : meshUp::z);
    }
    py::array_t<std::uint32_t> corners(
        {static_cast<py::ssize_t>(mesh.triangles()), py::ssize_t(3)});
    std::copy(mesh.corners.begin(), mesh.corners.end(), corners.mutable_data());
    py::dict d;
    d["vertices"] = vectorTable(mesh.points);
    d["normals"] = vectorTable(mesh.normals);
    d["triangles"] = corners;
    return d;
}

py::array_t<unsigned char> renderOf(const pyState& s, const std::string& panelText) {
    const struct {
        const char* name;
        renderPanel panel;
    } panels[] = {
        {"left", renderPanel::left}, {"right", renderPanel::right}, {"both", renderPanel::both}};
    const renderPanel* panel = nullptr;
    for (const auto& p : panels)
        if (panelText == p.name) panel = &p.panel;
    if (!panel) throw py::value_error("panel '" + panelText + "': expected one of left|right|both");
    rgbImage picture;
    std::string error;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> views(viewsMutex());
        picture = renderPanelFrame(s.cam(), *panel, error);
        // The next picture may be drawn from another Python thread, which can make the
        // context current only once no thread holds it.
        releaseHeadlessContext();
    }
    if (picture.rgb.empty()) throw std::runtime_error("cannot render the state: " + error);
    py::array_t<unsigned char> a(
        {py::ssize_t(picture.height), py::ssize_t(picture.width), py::ssize_t(3)});
    std::memcpy(a.mutable_data(), picture.rgb.data(), picture.rgb.size());
    return a;
}

py::array_t<float> lightOf(const pyState& s) {
    const pVect L = plotIncidentDirection(s.cam());
    py::array_t<float> a(3);
    a.mutable_data()[0] = L.x;
    a.mutable_data()[1] = L.y;
    a.mutable_data()[2] = L.z;
    return a;
}

}  // namespace

void bindState(py::module_& m) {
    // The display options and material B are state options of every view.
    addCompareOptions();
    py::class_<pyState>(m, "State", R"(A viewer state: what the window, render and samples show.

State(model=..., compare=..., **options) takes the companion's state options by the
same names (a '-' becomes '_'), each read and checked as lobescope-cli reads and
checks the option: incident (the light's polar angle, degrees), cut, cone, scale,
view ('plots' or '3d'), lobe ('both', 'wire', 'solid'), turn, tilt, distance, size
((width, height) or 'WxH'), weight ('none', 'cos-out', 'cos-in') and log (True or
False). A number is given as a number or as text; it is read as the nearest float of
its shortest decimal text, as the command line reads it. ValueError with the
companion's one-line message for a bad value, TypeError for an unknown keyword.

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
            "size", [](const pyState& s) { return py::make_tuple(s.cam().width, s.cam().height); },
            "The window size (width, height) in pixels that the layout follows.")
        .def_property_readonly(
            "options", [](const pyState& s) { return py::dict(s.options); },
            "The keywords the state was made with.")
        .def("__repr__", [](const pyState& s) {
            return "<lobescope.State " + py::repr(s.options).cast<std::string>() + ">";
        });

    m.def("samples", &samplesOf, py::arg("state"), py::arg("plot") = "cut",
          py::arg("step") = py::none(), py::arg("cells") = py::none(),
          R"(The numbers behind a plot of the state: a dict {column: float32 array} with
the columns of lobescope-cli samples --plot PLOT, every value the float it prints.

plot 'cut' (angle_deg, x, y, z, values; 91 rows), 'cylinder' (azimuth_deg, x, y,
z, values; 360 rows) or 'disk' (px, py, theta_rad, phi_rad, x, y, z, values; one
row per cell). (x, y, z) is the outgoing direction toward the viewer. The values:
value, fr * scale in 1/sr at (state.light, (x, y, z)), no cosine factor; with
weight= also value_cos_out or value_cos_in; with a measured model measured, the
share of its lookup from measured bins; with compare= each column twice, suffixed
_a and _b. The log display changes no number.

step: degrees between the cut's or the cylinder's samples in [0.01, 90] (default
the view's own 2 and 1); cells: the disk's cells across its diameter in [1, 1000]
(default the view's own 4-pixel cells).)");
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
    m.def("render", &renderOf, py::arg("state"), py::arg("panel") = "both",
          R"(The window of the state as a picture: uint8 of shape (height, width, 3), rows
from the top, pixel for pixel the PNG lobescope-cli render writes. Drawn without a
display through EGL. panel: 'both' (the whole window), 'left' (the plots or the 3D
view) or 'right' (the disk and the text).)");
}
