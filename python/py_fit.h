#ifndef LOBESCOPE_PYTHON_PY_FIT_H
#define LOBESCOPE_PYTHON_PY_FIT_H

#include <pybind11/pybind11.h>

// fit and its FitResult (analysis/fit.h).
void bindFit(pybind11::module_& m);

#endif
