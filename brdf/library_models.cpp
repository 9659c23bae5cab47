#include "brdf/library_models.h"

#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"

namespace {

template <class model>
offeredModel entryOf() {
    return {&model::declaration(), [] { return std::unique_ptr<brdf>(new model()); }};
}

}  // namespace

const std::vector<offeredModel>& libraryModels() {
    static const std::vector<offeredModel> models = {
        entryOf<rLambert>(),
        entryOf<rPhong>(),
        entryOf<rCook>(),
        entryOf<rOrenNayar>(),
    };
    return models;
}

const offeredModel* findLibraryModel(const std::string& name) {
    for (const offeredModel& m : libraryModels())
        if (m.params->name == name) return &m;
    return nullptr;
}
