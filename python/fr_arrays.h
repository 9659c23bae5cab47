#ifndef LOBESCOPE_PYTHON_FR_ARRAYS_H
#define LOBESCOPE_PYTHON_FR_ARRAYS_H

#include <pybind11/numpy.h>

#include <mutex>

#include "core/material.h"

// A model's fr over numpy arrays of direction pairs, the way renderers' Python interfaces take
// them: wi and wo both point away from the surface, wi toward the light and wo toward the viewer,
// in the surface frame with the normal +z. The core's out is the viewing ray toward the surface,
// so each pair is evaluated as model.fr(wi, -wo, (0, 0, 1)) with the components rounded to float
// (brdf/brdf.h): the value is the very float the C++ fr gives for those floats.
//
// wi and wo have shapes (..., 3) that broadcast against each other as numpy broadcasts; float32
// is read as it is, float64 and integers are converted by numpy to float64 first and then
// rounded to float; other dtypes (float16, complex, bool, object) are a TypeError naming the
// argument. The result is float32 of the broadcast shape without the last axis.
//
// A direction that is not finite, or whose squared length differs from 1 by more than
// unitTolerance (its length by about half that), is a ValueError naming the argument, the pair's
// index and the length: the models take their arguments as they come, so a value there would
// mean nothing. normalize: each direction is first scaled to unit length (in float64, then
// rounded to float), so that only zero and non-finite directions are refused. Directions below the
// surface are evaluated as they are: each model's value there is its own (many give 0).
//
// The GIL is released while the pairs are evaluated, on every core the model allows
// (brdf/fr_batch.h), through the material's evaluate(), which holds its lock for a model that one
// thread at a time may evaluate; Ctrl+C stops it (python/py_interrupt.h).
constexpr double unitTolerance = 1e-5;

pybind11::array_t<float> frOfArrays(const material& mat, pybind11::handle wi, pybind11::handle wo,
                                    bool normalize = false);

#endif
