// The Python module lobescope._lobescope_views: what needs the views' drawing code and so GL:
// pictures of a state and the health report, whose value counts walk the views' sampling.
// lobescope loads it on the first call that needs it, so that evaluating models loads no GL
// library.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "headless/context.h"
#include "headless/render_png.h"
#include "python/py_interrupt.h"
#include "python/py_state.h"
#include "viewer/state_camera.h"
#include "viewer/view_values.h"

namespace py = pybind11;

namespace {

// A function-local static is made on the first call, and the language makes that safe when threads
// race to it. Each render locks this same mutex, whatever state it draws.
std::mutex& contextMutex() {
    static std::mutex context;
    return context;
}

// Copies the three components into a new array, so the result does not depend on the report it was
// read from.
py::array_t<float> vectorArray(const pVect& v) {
    py::array_t<float> a(3);
    float* p = a.mutable_data();
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
    return a;
}

// Resolves the panel name before taking any lock, draws inside the interruptible work, and builds
// the numpy array only after that work has returned. The result has the shape (height, width, 3),
// one byte per colour.
py::array_t<unsigned char> renderOf(const pyState& s, const std::string& panelText) {
    const struct {
        const char* name;
        renderPanel panel;
    } panels[] = {
        {"left", renderPanel::left}, {"right", renderPanel::right}, {"both", renderPanel::both}};
    // Stays null when no name matches; the comparison is exact, so "Left" is refused with a
    // ValueError.
    const renderPanel* panel = nullptr;
    for (const auto& p : panels)
        if (panelText == p.name) panel = &p.panel;
    if (!panel) throw py::value_error("panel '" + panelText + "': expected one of left|right|both");
    rgbImage picture;
    std::string error;
    pyInterruptible work;
    work.run([&] {
        // One GL context serves the process: one picture at a time is drawn in it.
        std::lock_guard<std::mutex> context(contextMutex());
        // The state's own lock is taken after the context's and covers only the making of the
        // camera, which uses the shared session. It is dropped before drawing, so other users of
        // the state do not wait for the picture. Keep this order of the two locks wherever both
        // are needed.
        std::unique_lock<std::mutex> own(*s.viewsInUse);
        const stateCamera held = cameraOf(s.state, *s.views);
        own.unlock();
        // The next picture may be drawn from another Python thread, which can make the
        // context current only once no thread holds it, even when this one was interrupted.
        try {
            picture = renderPanelFrame(*held.cam, *panel, error);
        } catch (...) {
            releaseHeadlessContext();
            throw;
        }
        releaseHeadlessContext();
    });
    // An empty pixel buffer is the sign of failure here; the error text only supplies the reason.
    if (picture.rgb.empty()) throw std::runtime_error("cannot render the state: " + error);
    py::array_t<unsigned char> a(
        {py::ssize_t(picture.height), py::ssize_t(picture.width), py::ssize_t(3)});
    // The length comes from the picture while the array was sized from its height and width, so
    // rgb must hold height * width * 3 bytes without row padding: 2 by 2 pixels are 12 bytes.
    std::memcpy(a.mutable_data(), picture.rgb.data(), picture.rgb.size());
    return a;
}

// Runs the health check on a temporary camera made without a GPU, so it takes no context lock,
// then turns the report into nested dicts and arrays.
py::dict checkOf(const pyModel& self) {
    healthReport report;
    pyInterruptible work;
    work.run([&] {
        camera cam(1024, 512, camera::withoutGpu());
        // Takes ownership of the four models the camera holds by plain pointer. Locals are
        // destroyed in reverse order, so the models go before the camera.
        const std::unique_ptr<brdf> own[] = {
            std::unique_ptr<brdf>(cam.lambert), std::unique_ptr<brdf>(cam.phong),
            std::unique_ptr<brdf>(cam.cook), std::unique_ptr<brdf>(cam.orenNayar)};
        // The check runs inside the callback because the camera only points at the model it is
        // lent; the report is filled by value and outlives both.
        self.mat.evaluate([&](brdf& model) {
            cam.currentModel = &model;
            report = checkHealth(cam, self.mat.analysisThreads());
        });
    });
    // One row per albedo entry: index i means the same direction in all four arrays.
    const auto rows = static_cast<py::ssize_t>(report.albedo.size());
    py::array_t<float> theta(rows), azimuth(rows);
    py::array_t<double> rho(rows), error(rows);
    for (py::ssize_t i = 0; i < rows; ++i) {
        theta.mutable_data()[i] = report.albedo[i].thetaDeg;
        azimuth.mutable_data()[i] = report.albedo[i].azimuthDeg;
        rho.mutable_data()[i] = report.albedo[i].rho;
        error.mutable_data()[i] = report.albedo[i].error;
    }
    py::dict d;
    d["healthy"] = report.healthy();
    d["albedo_max"] = py::dict(py::arg("theta_deg") = report.albedoMax.thetaDeg,
                               py::arg("azimuth_deg") = report.albedoMax.azimuthDeg,
                               py::arg("albedo") = report.albedoMax.rho);
    d["albedo"] = py::dict(py::arg("theta_deg") = theta, py::arg("azimuth_deg") = azimuth,
                           py::arg("albedo") = rho, py::arg("error") = error);
    const reciprocityFigure& f = report.reciprocity;
    d["reciprocity"] = py::dict(py::arg("largest") = f.largest, py::arg("L") = vectorArray(f.L),
                                py::arg("V") = vectorArray(f.V), py::arg("pairs") = f.pairs,
                                py::arg("skipped") = f.skipped);
    // Without a test of isotropy the key is left out altogether, so Python callers must look for
    // "isotropy" before reading it.
    if (report.isotropy.tested) {
        auto symmetry = [](const symmetryFigure& s) {
            return py::dict(py::arg("largest") = s.largest, py::arg("difference") = s.difference,
                            py::arg("L") = vectorArray(s.L), py::arg("V") = vectorArray(s.V),
                            py::arg("pairs") = s.pairs);
        };
        d["isotropy"] = py::dict(py::arg("mirror") = symmetry(report.isotropy.mirror),
                                 py::arg("rotation") = symmetry(report.isotropy.rotation),
                                 py::arg("holds") = !report.isotropy.fails());
    }
    d["values"] = py::dict(py::arg("evaluated") = report.values.evaluated,
                           py::arg("non_finite") = report.values.nonFinite,
                           py::arg("negative") = report.values.negative);
    return d;
}

}  // namespace

// The name must equal the extension file's, or Python's import finds no init function. No classes
// are registered here: pyState and pyModel arguments convert only once another module has
// registered those types.
PYBIND11_MODULE(_lobescope_views, m) {
    m.doc() = "Lobescope's views: pictures of a state and the health report of a model.";
    m.def("render", &renderOf, py::arg("state"), py::arg("panel") = "both");
    m.def("health", &checkOf, py::arg("model"));
}
