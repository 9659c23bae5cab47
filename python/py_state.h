#ifndef LOBESCOPE_PYTHON_PY_STATE_H
#define LOBESCOPE_PYTHON_PY_STATE_H

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <optional>

#include "python/py_model.h"
#include "viewer/camera.h"

// A viewer made without GL (camera::withoutGpu) that frees what its constructor made.
std::shared_ptr<camera> newCamera();

// The views keep process-wide caches (the disk's cells of the last window size, the frame's
// buffers) and draw in the process's one context: the samples, lobes, pictures and health checks
// of states run one at a time under this mutex, each on all cores, with the GIL released.
std::mutex& viewsMutex();

// lobescope.State: the companion's state options applied to a camera of its own. Material A and
// B are shown through instances of the state's own (see stateInstance in the source); model and
// compare are the Python models they were made from.
struct pyState {
    std::shared_ptr<camera> viewer;
    std::shared_ptr<brdf> ownA, ownB;  // the instances the state made, when it made them
    pyModel model;
    std::optional<pyModel> compare;
    pybind11::dict options;  // as given, for repr
    camera& cam() const { return *viewer; }
};

// State, samples, lobe_mesh and render.
void bindState(pybind11::module_& m);

#endif
