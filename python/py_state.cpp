#include "python/py_state.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cli/compare_options.h"
#include "cli/lobe_mesh.h"
#include "cli/samples_csv.h"
#include "cli/state_options.h"
#include "headless/render_png.h"
#include "viewer/sampling.h"

namespace py = pybind11;

ownedCamera::ownedCamera() : cam(new camera(1024, 512, camera::withoutGpu())) {}

ownedCamera::~ownedCamera() {
    delete cam->lambert;
    delete cam->phong;
    delete cam->cook;
    delete cam->orenNayar;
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

pyState makeState(const py::kwargs& kwargs) {
    pyState s;
    s.owned = std::make_shared<ownedCamera>();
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
    std::string error;
    if (!applyState(args, s.cam(), error)) throw py::value_error(error);
    // The viewer's start model unless one is given.
    s.model = model ? *model : libraryModel(s.cam().currentModel->params()->name, {});
    s.cam().currentModel = s.model.model.get();
    if (s.compare) {
        s.cam().display.compare = s.compare->model.get();
        // A measured B is labelled in the legend; an analytic one's line starts with its name.
        s.cam().display.compareLabel = s.compare->model->params() ? nullptr : measuredLabel;
    }
    return s;
}

// The GIL is released while a state's models are evaluated; a model that runs on one thread at
// a time is held for the while (A and B may be one model).
struct modelLocks {
    std::unique_lock<std::mutex> a, b;
    explicit modelLocks(const pyState& s) {
        std::mutex* ma = s.model.serialFor();
        std::mutex* mb = s.compare ? s.compare->serialFor() : nullptr;
        if (ma) a = std::unique_lock<std::mutex>(*ma);
        if (mb && mb != ma) b = std::unique_lock<std::mutex>(*mb);
    }
};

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
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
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

py::dict samplesOf(const pyState& s, const std::string& plot) {
    std::string (*csv)(const camera&) = nullptr;
    if (plot == "cut") csv = cutPlaneCsv;
    if (plot == "cylinder") csv = cylinderCsv;
    if (plot == "disk") csv = areaDiskCsv;
    if (!csv) throw py::value_error("plot '" + plot + "': expected one of cut|cylinder|disk");
    std::string text;
    {
        py::gil_scoped_release released;
        modelLocks locks(s);
        text = csv(s.cam());
    }
    return columnsOf(text);
}

// The OBJ text of the lobe as arrays: its vertices, vertex normals and triangles (indices from 0).
py::dict meshOf(const std::string& obj) {
    std::vector<float> v, vn;
    std::vector<int> f;
    for (const std::string& line : splitFields(obj, '\n')) {
        const std::vector<std::string> w = splitFields(line, ' ');
        if (w[0] == "v" || w[0] == "vn") {
            for (std::size_t k = 1; k <= 3; ++k)
                (w[0] == "v" ? v : vn).push_back(readNumber(w.at(k)));
        } else if (w[0] == "f") {
            for (std::size_t k = 1; k <= 3; ++k) {
                const std::string& corner = w.at(k);
                f.push_back(std::stoi(corner.substr(0, corner.find('/'))) - 1);
            }
        }
    }
    auto table = [](const auto& values) {
        using T = typename std::decay_t<decltype(values)>::value_type;
        py::array_t<T> a({static_cast<py::ssize_t>(values.size() / 3), py::ssize_t(3)});
        if (!values.empty())
            std::memcpy(a.mutable_data(), values.data(), values.size() * sizeof(T));
        return a;
    };
    py::dict d;
    d["vertices"] = table(v);
    d["normals"] = table(vn);
    d["triangles"] = table(f);
    return d;
}

py::dict lobeMeshArrays(const pyState& s) {
    if (s.compare)
        throw py::value_error(
            "lobe_mesh is the current material's lobe alone; a state with compare= goes with "
            "samples()");
    std::string text;
    {
        py::gil_scoped_release released;
        modelLocks locks(s);
        text = objText(lobeMeshOf(s.cam()));
    }
    return meshOf(text);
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
    // One picture at a time: the process's context is made current on the drawing thread.
    static std::mutex drawing;
    rgbImage picture;
    std::string error;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> one(drawing);
        modelLocks locks(s);
        picture = renderPanelFrame(s.cam(), *panel, error);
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
          R"(The numbers behind a plot of the state: a dict {column: float32 array} with
the columns of lobescope-cli samples --plot PLOT, every value the float it prints.

plot 'cut' (91 rows: angle_deg, x, y, z, value), 'cylinder' (360 rows:
azimuth_deg, x, y, z, value) or 'disk' (one row per disk cell: px, py, theta_rad,
phi_rad, x, y, z, value). (x, y, z) is the outgoing direction toward the viewer;
value is fr * scale at (state.light, (x, y, z)), weighted or log-mapped as the
display options say; with compare= value_a and value_b replace value.)");
    m.def("lobe_mesh", &lobeMeshArrays, py::arg("state"),
          R"(The 3D view's lobe of the state as the OBJ lobescope-cli samples --plot lobe
writes: a dict of vertices (float32 (n, 3)), normals (float32 (n, 3), the unit
outgoing direction of each vertex) and triangles (int32 (m, 3), indices from 0,
counter-clockwise seen from outside). ValueError for a state with compare=.)");
    m.def("render", &renderOf, py::arg("state"), py::arg("panel") = "both",
          R"(The window of the state as a picture: uint8 of shape (height, width, 3), rows
from the top, pixel for pixel the PNG lobescope-cli render writes. Drawn without a
display through EGL. panel: 'both' (the whole window), 'left' (the plots or the 3D
view) or 'right' (the disk and the text).)");
}
