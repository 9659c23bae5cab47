// A model target in the frame of the light's azimuth: its bins turned about the normal, the
// turn's identities (whole turns, swapped roughnesses), and an anisotropic fit at an azimuth
// other than the views' 180.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "analysis/fit.h"
#include "brdf/models/ggx.h"
#include "core/fit_request.h"
#include "core/material.h"

namespace {

const pVect normal(0, 0, 1);

rGGX ggxAt(float alphaU, float alphaV) {
    rGGX g;
    g.Kd = 0.3f;
    g.F0 = 0.05f;
    g.alpha_u = alphaU;
    g.alpha_v = alphaV;
    return g;
}

TEST(FitAzimuth, ModelBinsTurnWithTheLight) {
    rGGX ggx = ggxAt(0.1f, 0.3f);
    const fitTarget at180 = fitTarget::fromModel(ggx);
    // Whole turns from 180 are no turn: the table's own pairs, bit for bit.
    for (float same : {180.0f, 540.0f, -180.0f}) {
        const fitTarget t = fitTarget::fromModel(ggx, same);
        ASSERT_EQ(t.size(), at180.size()) << same;
        bool equal = true;
        for (std::size_t b = 0; b < t.size(); ++b) {
            const fitBin &x = t.bins()[b], &y = at180.bins()[b];
            equal = equal && x.in.x == y.in.x && x.in.y == y.in.y && x.in.z == y.in.z &&
                    x.out.x == y.out.x && x.out.y == y.out.y && x.target == y.target &&
                    x.weight == y.weight;
        }
        EXPECT_TRUE(equal) << same;
    }
    // At 90 every pair is the table's turned by -90 degrees, (x, y) -> (y, -x), and the target
    // is the model there.
    const fitTarget at90 = fitTarget::fromModel(ggx, 90);
    ASSERT_EQ(at90.size(), at180.size());
    for (std::size_t b = 0; b < at90.size(); b += 997) {
        const fitBin &t = at90.bins()[b], &o = at180.bins()[b];
        EXPECT_NEAR(t.in.x, o.in.y, 1e-7);
        EXPECT_NEAR(t.in.y, -o.in.x, 1e-7);
        EXPECT_EQ(t.in.z, o.in.z);
        EXPECT_NEAR(t.out.x, o.out.y, 1e-7);
        EXPECT_NEAR(t.out.y, -o.out.x, 1e-7);
        EXPECT_EQ(t.weight, o.weight);
        pVect in = t.in, out = t.out;
        EXPECT_EQ(t.target, ggx.fr(in, out, normal));
    }
    EXPECT_THROW(fitTarget::fromModel(ggx, std::nanf("")), std::invalid_argument);
}

// Swapping the roughnesses is turning the surface by 90 degrees: an isotropic model's errors
// against (0.3, 0.1) with the light at 90 are those against (0.1, 0.3) at 180, to the rounding
// of the turned directions, and not those against (0.3, 0.1) at 180.
TEST(FitAzimuth, TheTargetIsComparedInTheLightsFrame) {
    rGGX a = ggxAt(0.1f, 0.3f), b = ggxAt(0.3f, 0.1f);
    rGGX fitted = ggxAt(0.2f, 0.2f);
    fitError cosA, logA, cosB90, logB90, cosB180, logB180;
    fitErrors(fitTarget::fromModel(a), fitted, cosA, logA);
    fitErrors(fitTarget::fromModel(b, 90), fitted, cosB90, logB90);
    fitErrors(fitTarget::fromModel(b, 180), fitted, cosB180, logB180);
    EXPECT_NEAR(cosB90.rms, cosA.rms, 1e-5 * cosA.rms);
    EXPECT_NEAR(logB90.rms, logA.rms, 1e-5 * logA.rms);
    EXPECT_GT(std::fabs(cosB180.rms - cosA.rms), 1e-2 * cosA.rms);
}

// Both roughnesses come back from a target whose light lies at 30 degrees, where neither
// roughness axis is in the plane of the bins' half vectors.
TEST(FitAzimuth, AnAnisotropicFitAtAnAzimuthRecoversBothRoughnesses) {
    material target;
    ASSERT_FALSE(
        makeModel("ggx", {{"Kd", 0.3}, {"F0", 0.05}, {"alpha_u", 0.1}, {"alpha_v", 0.3}}, target));
    fitRequest request;
    request.modelName = "ggx";
    request.anisotropic = true;
    fitSpec job;
    ASSERT_FALSE(makeFitSpec(request, job));
    const fitResult r = fitModel(fitTargetOf(target, 30), job);
    ASSERT_TRUE(r.ok()) << r.termination;
    ASSERT_EQ(r.values.size(), 4u);
    EXPECT_NEAR(r.values[0], 0.3, 1e-3);
    EXPECT_NEAR(r.values[1], 0.05, 1e-3);
    EXPECT_NEAR(r.values[2], 0.1, 1e-3);
    EXPECT_NEAR(r.values[3], 0.3, 3e-3);
    EXPECT_LT(r.cos.relative, 1e-4);
}

}  // namespace
