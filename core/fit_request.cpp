/*
 * Turns a request to fit a model into the job the fitter takes, and a target material into the
 * bins to fit against. makeFitSpec first settles the model, then copies the starts, fixed values
 * and settings, adds the isotropic constraints if wanted, and has the finished job checked last.
 * Errors are returned as values, with nullopt for success.
 */
#include "core/fit_request.h"

#include "brdf/registry.h"

// A model name wins over a model given as a material; with neither, the lookup still runs and its
// failure lists the accepted names. A material can be fitted only if it has a parameter
// declaration.
std::optional<fieldError> fittedModelOf(const fitRequest& request, fitSpec& job) {
    if (!request.modelName.empty() || !request.model) {
        const offeredModel* entry = findLibraryModel(request.modelName);
        if (!entry) {
            fieldError e;
            e.what = fieldError::kind::choice;
            e.field = "model";
            e.value = request.modelName;
            e.accepted = libraryModelNames();
            return e;
        }
        job.decl = entry->params;
        job.make = entry->make;
        return std::nullopt;
    }
    const material& m = *request.model;
    if (!m.declaration()) {
        fieldError e;
        e.what = fieldError::kind::unknown;
        e.field = "model";
        e.owner = "measured";
        return e;
    }
    // The copy the maker holds keeps the instance, and with it a file's declaration, alive as
    // long as the job.
    job.decl = m.declaration();
    job.make = [m] { return m.newInstance(); };
    return std::nullopt;
}

namespace {

// One roughness: every later parameter of a group tied to its first, and each anisotropy
// parameter that no list names held at its start.
void isotropicFit(const fitRequest& request, fitSpec& job) {
    const modelParams& decl = *job.decl;
    // A group {3, 4, 5} yields the ties (4, 3) and (5, 3).
    for (const modelParams::group& g : decl.groups)
        for (std::size_t k = 1; k < g.params.size(); ++k)
            job.tied.emplace_back(g.params[k], g.params[0]);
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        if (!decl.params[i].anisotropy) continue;
        bool named = false;
        // One name may stand for several parameters, so each listed name is expanded to its
        // indices. A parameter the request already starts or fixes is left to it.
        for (const std::vector<namedValue>* list : {&request.start, &request.fix})
            for (const namedValue& v : *list)
                for (const std::size_t n : decl.indicesOf(v.name)) named = named || n == i;
        if (!named) job.fix.emplace_back(decl.params[i].name, decl.params[i].start);
    }
}

}  // namespace

std::optional<fitRequestError> makeFitSpec(const fitRequest& request, fitSpec& job) {
    // Clears whatever an earlier request left in job. The model comes next because the isotropic
    // step reads its declaration.
    job = fitSpec();
    if (std::optional<fieldError> e = fittedModelOf(request, job)) {
        fitRequestError r;
        r.error = std::move(*e);
        return r;
    }
    for (const namedValue& v : request.start)
        job.start.emplace_back(v.name, static_cast<float>(v.value));
    for (const namedValue& v : request.fix)
        job.fix.emplace_back(v.name, static_cast<float>(v.value));
    job.metric = request.metric;
    job.threads = request.threads;
    if (!request.anisotropic) isotropicFit(request, job);
    return checkFitRequest(job);
}

// Tabulated materials are binned straight from the table, and azimuthDeg then plays no part; other
// models are evaluated at that azimuth.
fitTarget fitTargetOf(const material& target, float azimuthDeg) {
    if (target.table()) return fitTarget::fromTable(*target.table(), target.channel());
    fitTarget bins;
    target.evaluate([&](brdf& model) { bins = fitTarget::fromModel(model, azimuthDeg); });
    return bins;
}

// The same choice for a bare instance, where only its dynamic type tells whether there is a table.
fitTarget fitTargetOf(brdf& target, float azimuthDeg) {
    if (const auto* measured = dynamic_cast<const rMeasured*>(&target))
        return fitTarget::fromTable(measured->table(), measured->channel());
    return fitTarget::fromModel(target, azimuthDeg);
}
