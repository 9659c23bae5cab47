#ifndef LOBESCOPE_PYTHON_PY_MODEL_H
#define LOBESCOPE_PYTHON_PY_MODEL_H

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "core/material.h"

// lobescope.Model: a core material (core/material.h), never changed once made (with_params
// makes a new one), shared by the states that show it.
struct pyModel {
    material mat;  // its importance sampler is the material's own, made once for every copy
    std::string name() const { return mat.name(); }
};

// A library model by name with its parameters as Python keywords: the core's checks, worded
// in Python's terms (python/py_errors.h).
pyModel libraryModel(const std::string& name, const pybind11::kwargs& params);

// models(), Model and load_merl.
void bindModels(pybind11::module_& m);

#endif
