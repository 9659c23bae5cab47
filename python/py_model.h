#ifndef LOBESCOPE_PYTHON_PY_MODEL_H
#define LOBESCOPE_PYTHON_PY_MODEL_H

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "brdf/brdf.h"

// A model as Python holds it: the core's model, never changed once made (with_params makes a
// new one), shared by the states that show it.
struct pyModel {
    enum class origin { library, measured, file };
    origin from = origin::library;
    std::shared_ptr<brdf> model;
    // Held around every evaluation of a model that one thread at a time may evaluate (brdf.h's
    // frThreads), and around the parameter line, which the model writes into its own buffer.
    std::shared_ptr<std::mutex> serial = std::make_shared<std::mutex>();
    // A library model's parameters as given, each NAME=VALUE with its declared name, so that
    // with_params sets the very same values again and adds the changes.
    std::vector<std::pair<std::string, std::string>> given;
    std::string path;  // a measured file's or a model file's

    // The mutex for frOfArrays and the analyses: null for a model any number of threads may
    // evaluate at once.
    std::mutex* serialFor() const;
    // The analyses' thread count (analysis/parallel.h): 0, every core, for such a model, else 1.
    unsigned analysisThreads() const;
    std::string name() const;
    std::string parameterLine() const;
};

// A library model by name with parameters given as keyword arguments (each value's str() read
// as the companion reads --param): ValueError with the companion's message.
pyModel libraryModel(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& params);

// Text for a keyword argument's value as an option reads it: a str as it is, anything else as
// its str() (Python's shortest round-trip text for a float).
std::string optionText(pybind11::handle value);

// models(), Model and load_merl.
void bindModels(pybind11::module_& m);

#endif
