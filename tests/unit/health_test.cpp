#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

#include "brdf/cook_torrance.h"
#include "support/test_models.h"
#include "viewer/view_values.h"

namespace {

// A viewer made without GL that frees its models, for the leak check.
struct ownedViewer {
    camera cam{1024, 512, camera::withoutGpu()};
    ~ownedViewer() {
        delete cam.lambert;
        delete cam.phong;
        delete cam.cook;
        delete cam.orenNayar;
    }
};

TEST(Health, EveryModelAtItsDefaultsIsHealthy) {
    ownedViewer v;
    for (brdf* model : {static_cast<brdf*>(v.cam.lambert), static_cast<brdf*>(v.cam.phong),
                        static_cast<brdf*>(v.cam.cook), static_cast<brdf*>(v.cam.orenNayar)}) {
        v.cam.currentModel = model;
        const healthReport r = checkHealth(v.cam);
        SCOPED_TRACE(model->paramValues());
        EXPECT_TRUE(r.healthy());
        EXPECT_EQ(r.values.nonFinite, 0);
        EXPECT_EQ(r.values.negative, 0);
        // 101 angles, each with at least the plots' 451 samples and the lobe's 640 triangles.
        EXPECT_GT(r.values.evaluated, 101L * (451 + 640 * 3));
        EXPECT_EQ(r.reciprocity.pairs + r.reciprocity.skipped, 127753);
        // The analytic models are reciprocal up to float rounding.
        EXPECT_LT(r.reciprocity.largest, 1e-5);
        EXPECT_EQ(r.albedo.size(), 91u);
        EXPECT_TRUE(std::isfinite(r.albedoMax.rho));
    }
}

TEST(Health, AlbedoMaximumIsTheLargestOfTheTable) {
    ownedViewer v;
    v.cam.currentModel = v.cam.phong;
    const healthReport r = checkHealth(v.cam);
    // Phong's lobe loses part of itself below the horizon as the light tilts: largest at 0,
    // where the normalised lobe gives Kd + Ks.
    EXPECT_EQ(r.albedoMax.thetaDeg, 0);
    EXPECT_NEAR(r.albedoMax.rho, double(v.cam.phong->Kd) + double(v.cam.phong->Ks), 1e-4);
}

// A stand-in whose value is given as a function of L and V, that tallies what it returned.
class tallyingModel : public testModel {
  public:
    std::function<float(const pVect& L, const pVect& V)> value;
    std::atomic<long> calls{0}, nonFinite{0}, negative{0};
    explicit tallyingModel(std::function<float(const pVect&, const pVect&)> f) : value(f) {}
    float fr(pVect in, pVect out, pVect) override {
        const float v = value(in, pVect(-out.x, -out.y, -out.z));
        ++calls;
        if (!std::isfinite(v)) ++nonFinite;
        if (v < 0) ++negative;
        return v;
    }
};

struct faultCase {
    const char* what;
    std::function<float(const pVect&, const pVect&)> value;
    bool someNonFinite, someNegative;
};

TEST(Health, CountsEveryFaultyValueTheViewsEvaluate) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const faultCase cases[] = {
        {"negative toward grazing viewers",
         [](const pVect&, const pVect& V) { return V.z < 0.05f ? -0.1f : 1.0f; }, false, true},
        // Only the light at the drag's floor, 1e-6 degrees, has 0 < |L.x| < 1e-7.
        {"not a number at the drag's floor",
         [nan](const pVect& L, const pVect&) {
             return L.x != 0 && std::fabs(L.x) < 1e-7f ? nan : 0.5f;
         },
         true, false},
        {"infinite everywhere", [inf](const pVect&, const pVect&) { return inf; }, true, false},
        {"minus zero is no fault", [](const pVect&, const pVect&) { return -0.0f; }, false, false},
    };
    ownedViewer v;
    for (const faultCase& c : cases) {
        SCOPED_TRACE(c.what);
        tallyingModel model(c.value);
        const valueCounts counts = countViewValues(v.cam, model);
        EXPECT_EQ(counts.evaluated, model.calls.load());
        EXPECT_EQ(counts.nonFinite, model.nonFinite.load());
        EXPECT_EQ(counts.negative, model.negative.load());
        EXPECT_EQ(counts.nonFinite > 0, c.someNonFinite);
        EXPECT_EQ(counts.negative > 0, c.someNegative);
        // The same counts on one thread.
        const valueCounts one = countViewValues(v.cam, model, 1);
        EXPECT_EQ(one.evaluated, counts.evaluated);
        EXPECT_EQ(one.nonFinite, counts.nonFinite);
        EXPECT_EQ(one.negative, counts.negative);
    }
}

TEST(Health, AStandInWithFaultsIsUnhealthy) {
    ownedViewer v;
    tallyingModel model(
        [](const pVect& L, const pVect& V) { return L.z > 0.5f && V.z < 0.01f ? -1.0f : 0.2f; });
    v.cam.currentModel = &model;
    const healthReport r = checkHealth(v.cam);
    EXPECT_FALSE(r.healthy());
    EXPECT_GT(r.values.negative, 0);
    EXPECT_EQ(r.values.nonFinite, 0);
}

TEST(Health, IncidentAnglesCoverKeysAndDrags) {
    const std::vector<float> angles = healthIncidentAngles();
    for (float a : {0.0f, 1.0f, 45.0f, 89.0f, 90.0f, 1e-6f, 1e-3f, 0.2f, 88.8f})
        EXPECT_NE(std::find(angles.begin(), angles.end(), a), angles.end()) << a;
}

TEST(Reciprocity, ErrorOfAModelOfTheLightAlone) {
    // fr = 1 + L.z: the pair (L at the pole, V on the horizon) gives |2 - 1| / 2.
    tallyingModel model([](const pVect& L, const pVect&) { return 1 + L.z; });
    const reciprocityFigure f = reciprocityError(model);
    EXPECT_NEAR(f.largest, 0.5, 1e-6);
    EXPECT_EQ(f.pairs, 127753);
    EXPECT_EQ(f.skipped, 0);
    EXPECT_FLOAT_EQ(std::fabs(f.L.z - f.V.z), 1);
}

TEST(Reciprocity, OppositeHorizonPairsAreLeftOut) {
    // Cook-Torrance at m = 5 is reciprocal, but on the pairs V = -L at 90 degrees its half
    // vector is pure rounding and the two orders differed by half their value.
    rCook cook;
    cook.m = 5;
    const reciprocityFigure f = reciprocityError(cook);
    EXPECT_LT(f.largest, 1e-5);
    EXPECT_EQ(f.pairs + f.skipped, 127753);
}

TEST(Reciprocity, DifferencesFarBelowThePeakCountAgainstAMillionthOfIt) {
    // Reciprocal peak 1 at the pole pair; elsewhere 1e-12 (1 + L.z), not reciprocal but a
    // millionth of a millionth of the peak: errors of at most 1e-12 / 1e-6.
    tallyingModel model([](const pVect& L, const pVect& V) {
        return L.z == 1 && V.z == 1 ? 1.0f : 1e-12f * (1 + L.z);
    });
    const reciprocityFigure f = reciprocityError(model);
    EXPECT_GT(f.largest, 0.5e-6);
    EXPECT_LE(f.largest, 1.0001e-6);
}

TEST(Reciprocity, NonFiniteValuesAreLeftOutAndCounted) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Not a number whenever the light is at the pole: pairs with either direction there.
    tallyingModel model([nan](const pVect& L, const pVect&) { return L.z == 1 ? nan : 1.0f; });
    const reciprocityFigure f = reciprocityError(model);
    EXPECT_EQ(f.skipped, 505);  // the pole with each of the 505 directions, itself included
    EXPECT_EQ(f.largest, 0);
}

}  // namespace
