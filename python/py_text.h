#ifndef LOBESCOPE_PYTHON_PY_TEXT_H
#define LOBESCOPE_PYTHON_PY_TEXT_H

#include <pybind11/pybind11.h>

// The core's number reader and the state's declared ranges, for front ends written in Python
// that read numbers from text (the figures' command line): a number given as text then means
// the same float as on the companion's command line, rounded once from the decimal.
void bindText(pybind11::module_& m);

#endif
