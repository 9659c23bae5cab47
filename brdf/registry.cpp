/*
 * Holds the library's built-in models in one table and finds an entry by the name in its
 * declaration; a program adds its own models to a copy, which is searched the same way.
 */
#include "brdf/registry.h"

#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/models/ashikhmin_shirley.h"
#include "brdf/models/blinn_phong.h"
#include "brdf/models/ggx.h"
#include "brdf/models/principled.h"
#include "brdf/models/ward.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"

// Works on a copy, so the shared library table stays as it was. Names are not checked for
// duplicates here.
modelRegistry modelRegistry::plus(std::initializer_list<offeredModel> more) const {
    modelRegistry r = *this;
    r.entries.insert(r.entries.end(), more);
    return r;
}

// The pointer refers to an element of this registry, so it must not outlive it, as it would with a
// temporary from plus().
const offeredModel* modelRegistry::find(const std::string& name) const {
    // The first match wins: an added model that repeats a library name is not reached by name.
    for (const offeredModel& m : entries)
        if (m.params->name == name) return &m;
    return nullptr;
}

const modelRegistry& libraryModels() {
    // Built on the first call, so callers do not depend on the initialisation order of other
    // statics.
    static const modelRegistry models = {
        offer<rLambert>(),           // brdf/lambert.h
        offer<rPhong>(),             // brdf/phong.h
        offer<rCook>(),              // brdf/cook_torrance.h
        offer<rOrenNayar>(),         // brdf/oren_nayar.h
        offer<rGGX>(),               // brdf/models/ggx.h
        offer<rBlinnPhong>(),        // brdf/models/blinn_phong.h
        offer<rWard>(),              // brdf/models/ward.h
        offer<rAshikhminShirley>(),  // brdf/models/ashikhmin_shirley.h
        offer<rPrincipled>(),        // brdf/models/principled.h
    };
    return models;
}

const offeredModel* findLibraryModel(const std::string& name) {
    return libraryModels().find(name);
}
