// The fit request the front ends share: a typed request into the fit's job, its refusals before
// any target is read, and the target's bins from a material or a model instance.

#include "core/fit_request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brdf/model_file.h"
#include "brdf/registry.h"
#include "support/merl_writer.h"

namespace {

constexpr double pi = 3.141592653589793;

std::vector<std::string> namesOf(const modelParams& decl) {
    std::vector<std::string> names;
    for (const paramDecl& p : decl.params) names.push_back(p.name);
    return names;
}

}  // namespace

// A library model by name: its declaration and maker, each list as floats in the order given,
// the metric and the threads as asked.
TEST(FitRequestBuilder, ANamedModelAndItsListsBecomeTheJob) {
    fitRequest request;
    request.modelName = "phong";
    request.start = {{"Kd", 0.1}, {"n", 30}};
    request.fix = {{"Ks", 0.25}};
    request.metric = fitMetric::log;
    request.threads = 3;
    fitSpec job;
    ASSERT_FALSE(makeFitSpec(request, job));
    EXPECT_EQ(job.decl, findLibraryModel("phong")->params);
    EXPECT_EQ(job.start, (std::vector<fitParamValue>{{"Kd", 0.1f}, {"n", 30.0f}}));
    EXPECT_EQ(job.fix, (std::vector<fitParamValue>{{"Ks", 0.25f}}));
    EXPECT_EQ(job.metric, fitMetric::log);
    EXPECT_EQ(job.threads, 3u);
    ASSERT_TRUE(job.make);
    EXPECT_EQ(job.make()->params(), job.decl);
}

// Refused before any target: a name the library does not have, a measured material, which has
// no parameters, and the fit's own checks with the index of the value in its list.
TEST(FitRequestBuilder, RefusesWhatNoTargetCouldMend) {
    fitSpec job;
    fitRequest unknown;
    unknown.modelName = "ggz";
    const std::optional<fitRequestError> name = makeFitSpec(unknown, job);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->error.what, fieldError::kind::choice);
    EXPECT_EQ(name->error.field, "model");
    EXPECT_EQ(name->error.value, "ggz");
    EXPECT_EQ(name->error.accepted, libraryModelNames());

    const merlWriter::stored flat =
        merlWriter::storedFromBrdf([](int, int, int, int) { return 0.1; });
    const std::vector<unsigned char> bytes = merlWriter::fileBytes(flat);
    const merlLoad load = parseMerlBytes(bytes.data(), bytes.size(), "flat.binary");
    ASSERT_TRUE(load) << load.error;
    fitRequest measured;
    measured.model = makeMeasured(load.table, merlChannel::lum, merlLookup::linear, "flat.binary");
    const std::optional<fitRequestError> table = makeFitSpec(measured, job);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->error.what, fieldError::kind::unknown);
    EXPECT_EQ(table->error.field, "model");
    EXPECT_EQ(table->error.owner, "measured");
    EXPECT_EQ(table->list, fitList::none);

    fitRequest wrong;
    wrong.modelName = "phong";
    wrong.fix = {{"Kd", 0.5}, {"q", 1}};
    const std::optional<fitRequestError> list = makeFitSpec(wrong, job);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->error.what, fieldError::kind::unknown);
    EXPECT_EQ(list->error.field, "q");
    EXPECT_EQ(list->list, fitList::fix);
    EXPECT_EQ(list->error.given, 1);
}

// A model file's material: the job holds what the file declares, and keeps it after the request
// and the material are gone; each instance it makes is the file's model.
TEST(FitRequestBuilder, AModelFilesMaterialOutlivesTheRequest) {
    fitSpec job;
    {
        const modelFileLoad load = compileModelText(
            "name Glossy\n"
            "param Kd 0.5 0 1 0.01 diffuse reflectance\n"
            "param w 0.2 0.01 1 0.01 lobe width in theta_h, radians\n"
            "fr = Kd / pi + exp(-theta_h^2 / w^2) / (pi * w^2) * cos_l\n",
            "glossy.lbm");
        ASSERT_TRUE(load) << load.error;
        material m;
        ASSERT_FALSE(makeFileMaterial(load, "glossy.lbm", {{"w", 0.3}}, m));
        fitRequest request;
        request.model = m;
        request.fix = {{"w", 0.1}};
        ASSERT_FALSE(makeFitSpec(request, job));
    }
    ASSERT_TRUE(job.decl);
    EXPECT_EQ(namesOf(*job.decl), (std::vector<std::string>{"Kd", "w"}));
    const std::unique_ptr<brdf> a = job.make(), b = job.make();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(namesOf(*a->params()), namesOf(*job.decl));
    EXPECT_FALSE(checkFitRequest(job));
}

// The target's bins: a measured material by its own channel (each channel of this table holds
// its own constant), any other sampled; a model instance the same way.
TEST(FitRequestBuilder, TheTargetIsAMaterialsChannelOrItsModelSampled) {
    const double byChannel[3] = {0.1, 0.2, 0.4};
    const merlWriter::stored s =
        merlWriter::storedFromBrdf([&](int, int, int, int c) { return byChannel[c]; });
    const std::vector<unsigned char> bytes = merlWriter::fileBytes(s);
    const merlLoad load = parseMerlBytes(bytes.data(), bytes.size(), "tinted.binary");
    ASSERT_TRUE(load) << load.error;
    const material green =
        makeMeasured(load.table, merlChannel::green, merlLookup::linear, "tinted.binary");
    const fitTarget fromMaterial = fitTargetOf(green);
    ASSERT_GT(fromMaterial.size(), 0u);
    for (const fitBin& bin : fromMaterial.bins()) ASSERT_NEAR(bin.target, 0.2, 0.2 * 1e-6);
    rMeasured blue(load.table, merlChannel::blue);
    const fitTarget fromInstance = fitTargetOf(blue);
    ASSERT_EQ(fromInstance.size(), fromMaterial.size());
    for (const fitBin& bin : fromInstance.bins()) ASSERT_NEAR(bin.target, 0.4, 0.4 * 1e-6);

    material lambert;
    ASSERT_FALSE(makeModel("lambert", {{"Kd", 0.5}}, lambert));
    const fitTarget sampled = fitTargetOf(lambert);
    EXPECT_EQ(sampled.size(), fromMaterial.size());  // every bin above the surface
    for (const fitBin& bin : sampled.bins()) ASSERT_NEAR(bin.target, 0.5 / pi, 1e-7);
}
