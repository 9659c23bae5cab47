#ifndef LOBESCOPE_BRDF_LIBRARY_MODELS_H
#define LOBESCOPE_BRDF_LIBRARY_MODELS_H

#include <vector>

#include "brdf/params.h"

// The analytic models of this library in the companion's cycle order: the viewer's four
// (lambert, phong, cook-torrance, oren-nayar), then ggx, blinn-phong, ward, ashikhmin-shirley
// and principled. A program offers these and may add its own (a model read from a file).
const std::vector<offeredModel>& libraryModels();

// The entry named name, or null.
const offeredModel* findLibraryModel(const std::string& name);

#endif
