#ifndef LOBESCOPE_PYTHON_PY_MODEL_H
#define LOBESCOPE_PYTHON_PY_MODEL_H

#include <pybind11/pybind11.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "brdf/brdf.h"
#include "brdf/measured.h"

// A model as Python holds it: the core's model, never changed once made (with_params makes a
// new one), shared by the states that show it.
struct pyModel {
    std::shared_ptr<brdf> model;
    // Held around every evaluation of a model that one thread at a time may evaluate (brdf.h's
    // frThreads).
    std::shared_ptr<std::mutex> serial = std::make_shared<std::mutex>();
    // A model with declared parameters (the library's, a model file's): a new instance at the
    // start values, and the parameters as given, each NAME=VALUE under its declared name, so that
    // with_params sets the very same values again with the changes. Null for a measured model.
    std::function<std::unique_ptr<brdf>()> make;
    std::vector<std::pair<std::string, std::string>> given;
    std::string path;  // a measured file's or a model file's; empty for the library's
    // A measured model's table and channel, which a fit compares with bin by bin.
    std::shared_ptr<const merlTable> table;
    merlChannel channel = merlChannel::lum;

    // The mutex for frOfArrays and the analyses: null for a model any number of threads may
    // evaluate at once.
    std::mutex* serialFor() const;
    // The analyses' thread count (analysis/parallel.h): 0, every core, for such a model, else 1.
    unsigned analysisThreads() const;
    std::string name() const;
    // The parameter line the viewer shows (under viewsMutex: the model writes it into its own
    // buffer, which a state's picture may be drawing from).
    std::string parameterLine() const;
    // The parameters as given, each "NAME=VALUE", as applyModelParams takes them.
    std::vector<std::string> givenTexts() const;
};

// A model of make with the parameters params (each value's text read as the companion reads
// --param, under the declared name or an alias): ValueError with the companion's message.
pyModel declaredModel(std::function<std::unique_ptr<brdf>()> make,
                      const std::vector<std::pair<std::string, std::string>>& params,
                      const std::string& path);
// A library model by name with its parameters: ValueError for an unknown name too.
pyModel libraryModel(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& params);

// Text for a keyword argument's value as an option reads it: a str as it is, anything else as
// its str() (Python's shortest round-trip text for a float).
std::string optionText(pybind11::handle value);

// models(), Model and load_merl.
void bindModels(pybind11::module_& m);

#endif
