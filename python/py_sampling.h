#ifndef LOBESCOPE_PYTHON_PY_SAMPLING_H
#define LOBESCOPE_PYTHON_PY_SAMPLING_H

#include <pybind11/pybind11.h>

// Model.sample, Model.pdf and Model.check_sampler: the model's importance sampler over numpy
// arrays (analysis/sampling.h) and its chi-square check (analysis/sampler_check.h). After
// bindModels.
void bindSampling(pybind11::module_& m);

#endif
