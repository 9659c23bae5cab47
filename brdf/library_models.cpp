/*
 * Pairs each model's declaration with a factory in one table, built on first use and kept until
 * exit, so pointers to its entries stay valid.
 */
#include "brdf/library_models.h"

#include "brdf/ashikhmin_shirley.h"
#include "brdf/blinn_phong.h"
#include "brdf/cook_torrance.h"
#include "brdf/ggx.h"
#include "brdf/lambert.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"
#include "brdf/principled.h"
#include "brdf/ward.h"

namespace {

template <class model>
offeredModel entryOf() {
    // Needs no model instance for the declaration; each factory call hands its caller a new,
    // default-constructed model.
    return {&model::declaration(), [] { return std::unique_ptr<brdf>(new model()); }};
}

}  // namespace

const std::vector<offeredModel>& libraryModels() {
    static const std::vector<offeredModel> models = {
        entryOf<rLambert>(),    entryOf<rPhong>(),
        entryOf<rCook>(),       entryOf<rOrenNayar>(),
        entryOf<rGGX>(),        entryOf<rBlinnPhong>(),
        entryOf<rWard>(),       entryOf<rAshikhminShirley>(),
        entryOf<rPrincipled>(),
    };
    return models;
}

const offeredModel* findLibraryModel(const std::string& name) {
    // By reference, since the address of the entry is returned.
    for (const offeredModel& m : libraryModels())
        if (m.params->name == name) return &m;
    return nullptr;
}
