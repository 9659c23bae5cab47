#ifndef LOBESCOPE_PYTHON_PY_ERRORS_H
#define LOBESCOPE_PYTHON_PY_ERRORS_H

#include <pybind11/pybind11.h>

#include <string>

#include "math/field_error.h"

// The core's typed errors in Python's terms: a keyword and its value, e.g.
// "alpha=2: expected 0.001 <= alpha <= 1". Raises ValueError, or TypeError for a keyword the
// callee does not take. keyword is how the value was given when it differs from the field's
// name (an alias).
[[noreturn]] void raiseFieldError(const fieldError& e, const std::string& keyword = "");

// A keyword argument's number: a Python int or float, a numpy number, anything with
// __float__ but a bool or a str. TypeError otherwise, naming the keyword.
double numberArgument(pybind11::handle value, const std::string& keyword);

#endif
