#include "analysis/health.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

#include "brdf/cook_torrance.h"
#include "brdf/model_file.h"
#include "brdf/models/ggx.h"
#include "support/test_models.h"

namespace {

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

// ---- a declared isotropy ----

std::unique_ptr<fileModel> fileOf(const std::string& text) {
    const modelFileLoad load = compileModelText(text, "iso.lbm");
    EXPECT_TRUE(load) << load.error;
    return makeFileModel(load);
}

// A file that says isotropic and is (it reads cos_d and the cosines: a Phong-like lobe about
// h) passes both tests; one that reads h's tangent component fails both; one that adds the
// normal's component of l x v, sin theta_l sin theta_v sin(phi_v - phi_l), odd in the azimuths'
// difference, passes the turn and fails the mirror, by |s - (-s)| / 2 / (1 + s / 2) at its
// largest s = sin^2 89 degrees (both at 89 degrees, 90 degrees apart in azimuth). A file that
// declares nothing is not tested.
TEST(Isotropy, ADeclarationIsTestedByTheMirrorAndTheTurn) {
    struct claim {
        const char* formula;
        bool mirrorHolds, turnHolds;
        double mirrorLargest;  // < 0: not worked out
    };
    for (const claim& c :
         {claim{"fr = 0.1 + 3 * cos_h^20 * cos_d / (cos_l + cos_v)", true, true, -1},
          claim{"fr = 1 + 0.5 * hx", false, false, -1},
          claim{"fr = 1 + 0.5 * (lx * vy - ly * vx)", false, true,
                std::pow(std::sin(89 * M_PI / 180), 2) /
                    (1 + 0.5 * std::pow(std::sin(89 * M_PI / 180), 2))}}) {
        std::unique_ptr<fileModel> m = fileOf(std::string("isotropic\n") + c.formula);
        const healthReport r = modelHealth(*m);
        ASSERT_TRUE(r.isotropy.tested) << c.formula;
        EXPECT_EQ(r.isotropy.mirror.pairs, 433L * 433);
        EXPECT_EQ(r.isotropy.rotation.pairs, 433L * 433);
        EXPECT_EQ(r.isotropy.mirror.largest <= isotropyTolerance, c.mirrorHolds) << c.formula;
        EXPECT_EQ(r.isotropy.rotation.largest <= isotropyTolerance, c.turnHolds) << c.formula;
        EXPECT_EQ(r.healthy(), c.mirrorHolds && c.turnHolds) << c.formula;
        if (c.mirrorLargest > 0) {
            EXPECT_NEAR(r.isotropy.mirror.largest, c.mirrorLargest, 1e-5);
        }
        if (!c.mirrorHolds) {
            // The pair reported gives the difference reported, worked out again here.
            pVect L = r.isotropy.mirror.L, V = r.isotropy.mirror.V;
            const double phiL = std::atan2(double(L.y), double(L.x));
            const double phiV = std::atan2(double(V.y), double(V.x));
            const double t = std::acos(double(V.z)), p = 2 * phiL - phiV;
            pVect Vm(static_cast<float>(std::sin(t) * std::cos(p)),
                     static_cast<float>(std::sin(t) * std::sin(p)), static_cast<float>(V.z));
            const double a = m->fr(L, -V, pVect(0, 0, 1)), b = m->fr(L, -Vm, pVect(0, 0, 1));
            EXPECT_NEAR(std::fabs(a - b) / std::max(a, b), r.isotropy.mirror.difference, 1e-4)
                << c.formula;
        }
    }
    std::unique_ptr<fileModel> undeclared = fileOf("fr = 1 + 0.5 * hx");
    const healthReport r = modelHealth(*undeclared);
    EXPECT_FALSE(r.isotropy.tested);
    EXPECT_TRUE(r.healthy());
}

// ---- models that are not isotropic ----

// A file that declares nothing counts as anisotropic, and its albedo is taken over the turn.
// fr = (1 + 0.5 lx) / pi reflects 1 + 0.5 L.x exactly (the cosine over the hemisphere is pi):
// largest where the light lies toward +x, at grazing light and azimuth 0; its sign turned, at
// azimuth 180; fr = (1 - 0.5 ly) / pi, at 270, which a half turn of azimuths would not reach.
// Each is worked out from the float light of the row that should win.
TEST(AnisotropicHealth, EnergyIsTheLargestAlbedoOverTheLightAzimuths) {
    struct row {
        const char* formula;
        float phi;  // where the largest lies
        double (*rho)(const pVect& L);
    };
    const row rows[] = {
        {"fr = (1 + 0.5 * lx) / pi", 0, [](const pVect& L) { return 1 + 0.5 * double(L.x); }},
        {"fr = (1 - 0.5 * lx) / pi", 180, [](const pVect& L) { return 1 - 0.5 * double(L.x); }},
        {"fr = (1 - 0.5 * ly) / pi", 270, [](const pVect& L) { return 1 - 0.5 * double(L.y); }},
    };
    std::vector<float> turn;
    for (int a = 0; a < 360; a += 30) turn.push_back(float(a));
    EXPECT_EQ(healthAlbedoAzimuths(), turn);
    for (const row& c : rows) {
        std::unique_ptr<fileModel> m = fileOf(c.formula);
        ASSERT_FALSE(m->isotropic());
        const healthReport r = modelHealth(*m);
        EXPECT_EQ(r.albedoAzimuths, turn) << c.formula;
        ASSERT_EQ(r.albedo.size(), 91u * 12) << c.formula;
        EXPECT_EQ(r.albedo[13].thetaDeg, 1);  // theta 1 at azimuth 30: the azimuth fastest
        EXPECT_EQ(r.albedo[13].azimuthDeg, 30);
        EXPECT_EQ(r.albedoMax.azimuthDeg, c.phi) << c.formula;
        const pVect L = albedoIncidentDirection(r.albedoMax.thetaDeg, c.phi);
        EXPECT_GE(r.albedoMax.thetaDeg, 89) << c.formula;
        EXPECT_NEAR(r.albedoMax.rho, c.rho(L), 1e-6) << c.formula;
        EXPECT_NEAR(r.albedoMax.rho, 1.5, 1e-3) << c.formula;
    }
    // An isotropic model keeps its one table at the views' azimuth.
    rGGX iso;
    const healthReport r = modelHealth(iso);
    EXPECT_TRUE(r.albedoAzimuths.empty());
    ASSERT_EQ(r.albedo.size(), 91u);
    EXPECT_EQ(r.albedoMax.azimuthDeg, 180);
}

// Reciprocity's pairs run all round the normal, so they judge an anisotropic model as they do
// an isotropic one: GGX at unequal roughnesses is exactly reciprocal on them, and a file that
// weighs the light's tangent component and not the viewer's is not. Its worst pair is the
// light and the viewer grazing on either side along x, (1 + 0.5) against (1 - 0.5): 1 / 1.5.
TEST(AnisotropicHealth, ReciprocityOfAnisotropicModels) {
    rGGX ggx;
    ggx.alpha_u = 0.05f;
    ggx.alpha_v = 0.4f;
    const reciprocityFigure good = reciprocityError(ggx);
    EXPECT_EQ(good.pairs, 127753);
    EXPECT_LT(good.largest, 1e-6);
    std::unique_ptr<fileModel> bad = fileOf("fr = (1 + 0.5 * lx) / pi");
    const reciprocityFigure f = reciprocityError(*bad);
    EXPECT_NEAR(f.largest, 1 / 1.5, 1e-3);
    EXPECT_NEAR(std::fabs(f.L.x - f.V.x), 2, 1e-3);
}

}  // namespace
