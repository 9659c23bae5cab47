#ifndef LOBESCOPE_PYTHON_PY_STATE_H
#define LOBESCOPE_PYTHON_PY_STATE_H

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <optional>

#include "core/session.h"
#include "core/state.h"
#include "python/py_model.h"

// lobescope.State: a core view state (core/state.h) with a session of its own (core/session.h),
// so that states on different threads share nothing; a state used from two threads at once
// takes its session in turn. model and compare are the Python models it was made from.
struct pyState {
    viewState state;
    std::shared_ptr<session> views = std::make_shared<session>();
    std::shared_ptr<std::mutex> viewsInUse = std::make_shared<std::mutex>();
    pyModel model;
    std::optional<pyModel> compare;
    pybind11::dict options;  // as given, for repr
};

// State, samples and lobe_mesh.
void bindState(pybind11::module_& m);

#endif
