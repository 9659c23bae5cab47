// The Python module lobescope._lobescope: the core library's models, analyses, views and
// pictures over numpy arrays. It holds no rule of its own beyond reading Python's arguments:
// every check and value comes from the core's typed values, and its messages word the core's
// typed errors in Python's terms.

#include <pybind11/pybind11.h>

#include "python/py_fit.h"
#include "python/py_model.h"
#include "python/py_sampling.h"
#include "python/py_state.h"
#include "python/py_text.h"

PYBIND11_MODULE(_lobescope, m) {
    m.doc() =
        "Lobescope's core library: reflectance models as numpy-vectorised fr, albedo, "
        "the views' samples, lobes, pictures and fits.";
    bindModels(m);
    bindSampling(m);
    bindState(m);
    bindFit(m);
    bindText(m);
    m.attr("__version__") = LOBESCOPE_VERSION;
}
