#ifndef LOBESCOPE_CORE_FIT_REQUEST_H
#define LOBESCOPE_CORE_FIT_REQUEST_H

#include <optional>
#include <string>
#include <vector>

#include "analysis/fit.h"
#include "core/material.h"
#include "math/field_error.h"

// A fit as the front ends ask for it, in typed values, and the fit's job and target made from
// it (analysis/fit.h): the companion's fit and Python's fit() both go through here, so that the
// same request is the same fit, refused for the same reasons.

struct fitRequest {
    // The model fitted: a name of the library (modelName), or the model of a material (a model
    // file's, or any model at any parameters: its kind is fitted, the values are not used).
    std::string modelName;
    std::optional<material> model;  // used when modelName is empty
    // By declared name or alias, in the user's units; each value is fitted as the float nearest.
    std::vector<namedValue> start, fix;
    fitMetric metric = fitMetric::cos;
    unsigned threads = 0;  // 0: every core the process may run on
    // Whether an anisotropic model's roughnesses are fitted each on its own. Without, they are
    // one roughness: each group of the declaration (ggx's alpha) moves as one parameter, and a
    // parameter that only makes the model anisotropic (the principled material's anisotropic)
    // is held at its start unless start or fix names it.
    bool anisotropic = false;
};

// The fitted model alone into job (decl and make): an unknown name is a choice error of field
// "model" accepting libraryModelNames(); a measured material (no parameters) is an unknown
// error of field "model", owner "measured". Needs no file beyond the material's own, so that a
// front end can refuse a wrong name first.
std::optional<fieldError> fittedModelOf(const fitRequest& request, fitSpec& job);

// The whole request as job, with every check that needs no target made (fittedModelOf's, then
// checkFitRequest's): what a front end refuses before it reads the target. The errors of the
// start and fix lists name their index in request.start or request.fix.
std::optional<fitRequestError> makeFitSpec(const fitRequest& request, fitSpec& job);

// The bins target is compared on: a measured material's own table and channel, any other
// material sampled at the bin centres turned with the light's azimuth in degrees (the
// state's; analysis/fit.h), on the calling thread, under the material's lock when its model
// takes one thread at a time. A measured table is isotropic and takes no azimuth.
fitTarget fitTargetOf(const material& target, float azimuthDeg = 180);
// The same for a model instance the caller holds (a viewer's current model): a measured one
// by its table and channel, any other sampled.
fitTarget fitTargetOf(brdf& target, float azimuthDeg = 180);

#endif
