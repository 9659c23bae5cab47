#ifndef LOBESCOPE_PYTHON_PY_STATE_H
#define LOBESCOPE_PYTHON_PY_STATE_H

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <optional>

#include "python/py_model.h"
#include "viewer/camera.h"

// A viewer state made without GL (camera::withoutGpu) that frees the four models the camera
// makes for itself: the viewer's live until the process ends, so the camera never frees them,
// but a script makes states by the thousand.
struct ownedCamera {
    std::unique_ptr<camera> cam;
    ownedCamera();
    ~ownedCamera();
    ownedCamera(const ownedCamera&) = delete;
    ownedCamera& operator=(const ownedCamera&) = delete;
};

// The views keep process-wide caches (the disk's cells of the last window size, the frame's
// buffers) and draw in the process's one context: the samples, lobes, pictures and health checks
// of states run one at a time under this mutex, each on all cores, with the GIL released.
std::mutex& viewsMutex();

// lobescope.State: the companion's state options applied to a camera, with material A (and B)
// the given models, which the state keeps alive.
struct pyState {
    std::shared_ptr<ownedCamera> owned;
    pyModel model;
    std::optional<pyModel> compare;
    pybind11::dict options;  // as given, for repr
    camera& cam() const { return *owned->cam; }
};

// State, samples, lobe_mesh and render.
void bindState(pybind11::module_& m);

#endif
