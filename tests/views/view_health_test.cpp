// The views' health check: every value the views evaluate counted for its faults, at every
// incident angle a key or a drag reaches, for the viewer's models and every library model.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/health.h"
#include "brdf/cook_torrance.h"
#include "brdf/registry.h"
#include "support/fixture_model.h"
#include "brdf/params.h"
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

// Every library model at its start state and at the ends of every parameter (a top without
// bound tried at 10 times the start): the views' values are all finite and non-negative, and
// fr(L, V) = fr(V, L) to float rounding. The viewer's four keep their formulas as they are,
// which at extremes of their own (Cook-Torrance's Fo = 0 on the horizon, its m far beyond a
// surface's slopes) are not reciprocal to that level; they are held to it at their start.
TEST(HalfVectorModels, EveryModelIsFiniteAndReciprocalAtItsExtremes) {
    const camera cam(1024, 512, camera::withoutGpu());
    for (const offeredModel& entry : testedModels()) {
        const modelParams& decl = *entry.params;
        const bool viewers = cam.phong->params() == &decl || cam.cook->params() == &decl ||
                             cam.lambert->params() == &decl || cam.orenNayar->params() == &decl;
        std::vector<std::pair<std::string, std::unique_ptr<brdf>>> states;
        states.emplace_back("start", entry.make());
        for (std::size_t i = 0; i < decl.params.size(); ++i) {
            const paramInterval box = paramBox(decl, i);
            const float top = box.highest < FLT_MAX ? box.highest : 10 * decl.params[i].start;
            for (const float v : {box.lowest, top}) {
                auto m = entry.make();
                decl.params[i].set(*m, v);
                m->changeParam(0, 0);  // the other parameters within their bounds
                states.emplace_back(decl.params[i].name + "=" + std::to_string(v), std::move(m));
            }
        }
        for (auto& [state, model] : states) {
            SCOPED_TRACE(decl.name + " " + state);
            const valueCounts counts = countViewValues(cam, *model);
            EXPECT_EQ(counts.nonFinite, 0);
            EXPECT_EQ(counts.negative, 0);
            if (viewers && state != "start") continue;
            const reciprocityFigure r = reciprocityError(*model);
            EXPECT_EQ(r.skipped, 0);
            EXPECT_LT(r.largest, 1e-5) << "at L (" << r.L.x << ", " << r.L.y << ", " << r.L.z
                                       << ") V (" << r.V.x << ", " << r.V.y << ", " << r.V.z << ")";
        }
    }
}

}  // namespace
