// The directions and values the two left plots sample, and the pure parts of their shared
// frame: fractions, labels and the frame rectangle. No window: the camera's GL set-up runs
// without a context and does nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brdf/brdf.h"
#include "brdf/fr_batch.h"
#include "brdf/models/ggx.h"
#include "geom/lobe_arrays.h"
#include "support/start_camera.h"
#include "support/test_models.h"
#include "viewer/camera.h"
#include "viewer/plot_frame.h"
#include "viewer/sampling.h"

namespace {

const double pi = 3.141592653589793;
const double deg = pi / 180;

// The unit direction at polar angle theta and azimuth phi, in degrees, worked out directly.
pVect direction(double theta, double phi) {
    return pVect(float(std::sin(theta * deg) * std::cos(phi * deg)),
                 float(std::sin(theta * deg) * std::sin(phi * deg)), float(std::cos(theta * deg)));
}

void expectNear(const pVect& got, const pVect& want, float tol, const char* what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Returns a fixed value and records every argument triple it is called with.
class recordingModel : public testModel {
  public:
    struct call {
        pVect in, out, normal;
    };
    std::vector<call> calls;
    float value = 0.25f;

    float fr(pVect in, pVect out, pVect normal) override {
        calls.push_back({in, out, normal});
        return value;
    }
};

class plotSampling : public ::testing::Test {
  protected:
    camera& cam = startCamera();
    recordingModel recorder;
    float tab[370];
};

bool sameBits(const pVect& a, const pVect& b) {
    return std::memcmp(&a.x, &b.x, sizeof(float)) == 0 &&
           std::memcmp(&a.y, &b.y, sizeof(float)) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof(float)) == 0;
}

TEST_F(plotSampling, CutPlaneDirectionsRunThroughTheTurnedPlane) {
    // Sample k stands at signed polar angle i = 2k - 90: on the far side of the light
    // (azimuth 0 + cut angle, the light being at 180) for i > 0, on its side for i < 0.
    struct Case {
        float cut;
        int k;
        double theta, phi;
    } cases[] = {
        {0, 90, 90, 0},     {0, 0, 90, 180},    {0, 45, 0, 0},      {0, 60, 30, 0},
        {0, 30, 30, 180},   {90, 90, 90, 90},   {90, 60, 30, 90},   {90, 0, 90, 270},
        {-45, 75, 60, -45}, {-45, 15, 60, 135}, {-90, 70, 50, -90}, {30, 1, 88, 210},
    };
    for (const Case& c : cases) {
        cam.cutPlaneAngle = c.cut;
        expectNear(cutPlaneDirection(cam, c.k), direction(c.theta, c.phi), 1e-6f,
                   ("cut " + std::to_string(c.cut) + " k " + std::to_string(c.k)).c_str());
    }
}

TEST_F(plotSampling, CylinderDirectionsRunRoundTheCone) {
    // Sample i stands at azimuth i + 180 on the cone of polar angle cylPlaneAngle.
    struct Case {
        float cyl;
        int i;
        double phi;
    } cases[] = {{30, 0, 180}, {30, 180, 0}, {30, 90, 270}, {45, 270, 90}, {1, 359, 179}};
    for (const Case& c : cases) {
        cam.cylPlaneAngle = c.cyl;
        expectNear(cylinderDirection(cam, c.i), direction(c.cyl, c.phi), 1e-6f,
                   ("i " + std::to_string(c.i)).c_str());
    }
    // At 90 the cone is the horizon itself, up to the rounding of the float right angle.
    cam.cylPlaneAngle = 90;
    for (int i = 0; i < cylinderSamples; ++i) {
        EXPECT_LT(std::fabs(cylinderDirection(cam, i).z), 1e-7f) << i;
    }
}

TEST_F(plotSampling, TheModelGetsLightNegatedOutgoingDirectionAndNormal) {
    cam.currentModel = &recorder;
    cam.incidentTheta = 40;
    cam.cutPlaneAngle = 20;
    cam.cylPlaneAngle = 60;
    const pVect light = direction(40, 180);
    const pVect normal(0, 0, 1);

    sampleCutPlane(cam, tab);
    ASSERT_EQ(recorder.calls.size(), size_t(cutPlaneSamples));
    for (int k = 0; k < cutPlaneSamples; ++k) {
        const auto& c = recorder.calls[k];
        expectNear(c.in, light, 1e-6f, "cut light");
        pVect d = cutPlaneDirection(cam, k);
        EXPECT_TRUE(sameBits(c.out, -d)) << "cut sample " << k;
        EXPECT_TRUE(sameBits(c.normal, normal)) << "cut sample " << k;
    }

    recorder.calls.clear();
    sampleCylinderPlane(cam, tab);
    ASSERT_EQ(recorder.calls.size(), size_t(cylinderSamples));
    for (int i = 0; i < cylinderSamples; ++i) {
        const auto& c = recorder.calls[i];
        expectNear(c.in, light, 1e-6f, "cylinder light");
        pVect d = cylinderDirection(cam, i);
        EXPECT_TRUE(sameBits(c.out, -d)) << "cylinder sample " << i;
        EXPECT_TRUE(sameBits(c.normal, normal)) << "cylinder sample " << i;
    }
}

TEST_F(plotSampling, LambertIsFlatAndTheTopHasAFloorOfOne) {
    // Kd / pi with Kd = 0.6, in any direction.
    const float lambert = float(double(0.6f) / pi);
    cam.currentModel = cam.lambert;
    cam.incidentTheta = 70;
    cam.cylPlaneAngle = 80;
    // All below 1: the top keeps the fixed axis 1.03 (cut) or 1.05 (cylinder).
    EXPECT_EQ(sampleCutPlane(cam, tab), float(1.03));
    for (int k = 0; k < cutPlaneSamples; ++k) EXPECT_EQ(tab[k], lambert) << k;
    EXPECT_EQ(sampleCylinderPlane(cam, tab), float(1.05));
    for (int i = 0; i < cylinderSamples; ++i) EXPECT_EQ(tab[i], lambert) << i;

    // The display scale multiplies each sample before the maximum is taken.
    cam.brdfScale = 10;
    const float scaled = lambert * 10;
    EXPECT_EQ(sampleCutPlane(cam, tab), float(double(scaled) * 1.03));
    EXPECT_EQ(tab[0], scaled);
    EXPECT_EQ(sampleCylinderPlane(cam, tab), float(double(scaled) * 1.05));
    EXPECT_EQ(tab[359], scaled);
}

TEST_F(plotSampling, TheTopIsTheMaximumTimesTheMarginInDouble) {
    // A value whose product with the margin rounds differently in float and in double.
    cam.currentModel = &recorder;
    recorder.value = 1.00500023f;
    const float cutTop = float(double(recorder.value) * 1.03);
    const float cylTop = float(double(recorder.value) * 1.05);
    ASSERT_NE(cutTop, recorder.value * 1.03f);
    ASSERT_NE(cylTop, recorder.value * 1.05f);
    EXPECT_EQ(sampleCutPlane(cam, tab), cutTop);
    EXPECT_EQ(sampleCylinderPlane(cam, tab), cylTop);
}

TEST_F(plotSampling, PhongPeaksAtTheMirrorDirection) {
    // The normalised lobe at its peak: 0.6 / pi + (50 + 2) * 0.07 / (2 pi) = 0.770296.
    const double peak = 0.6 / pi + 52 * 0.07 / (2 * pi);
    cam.currentModel = cam.phong;
    struct Case {
        float incident;
        int peakSample;
    } cases[] = {{30, 60}, {0, 45}, {60, 75}, {88, 89}};
    for (const Case& c : cases) {
        cam.incidentTheta = c.incident;
        sampleCutPlane(cam, tab);
        const int at = int(std::max_element(tab, tab + cutPlaneSamples) - tab);
        EXPECT_EQ(at, c.peakSample) << "incident " << c.incident;
        EXPECT_NEAR(tab[at], peak, 1e-4) << "incident " << c.incident;
    }

    // On the cone through the mirror direction the peak is at azimuth 0: sample 180.
    cam.incidentTheta = 30;
    cam.cylPlaneAngle = 30;
    cam.brdfScale = 2;
    const float top = sampleCylinderPlane(cam, tab);
    const int at = int(std::max_element(tab, tab + cylinderSamples) - tab);
    EXPECT_EQ(at, 180);
    EXPECT_NEAR(tab[at], 2 * peak, 2e-4);
    EXPECT_EQ(top, float(double(tab[at]) * 1.05));
    // Symmetric about the plane of incidence.
    EXPECT_NEAR(tab[170], tab[190], 1e-6);
}

TEST(plotFrame, RectangleFromTheStoredWindowSize) {
    struct Case {
        unsigned short w, h;
        float W, H;
    } cases[] = {{1024, 512, 472, 462}, {1025, 513, 472, 463}, {800, 600, 360, 550}};
    camera& cam = startCamera();
    for (const Case& c : cases) {
        cam.width = c.w;
        cam.height = c.h;
        const plotFrame f = plotFrameOf(cam);
        EXPECT_EQ(f.x0, 25);
        EXPECT_EQ(f.y0, 29);
        EXPECT_EQ(f.W, c.W) << c.w;
        EXPECT_EQ(f.H, c.H) << c.h;
    }
}

TEST(plotFrame, TenFractionsSteppedInDouble) {
    float f[maxValueFractions];
    ASSERT_EQ(valueFractions(f), 10);
    EXPECT_EQ(f[0], 0.1f);
    for (int k = 1; k < 10; ++k) EXPECT_EQ(f[k], float(double(f[k - 1]) + 0.1)) << k;
    // The last one lands just above 1: the float after 1.0.
    EXPECT_EQ(f[9], std::nextafter(1.0f, 2.0f));
}

TEST(plotFrame, LabelsPrintTheFloatProduct) {
    char buf[64];
    float f[maxValueFractions];
    valueFractions(f);
    const char* cut[] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"};
    const char* cylinder[] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.1"};
    for (int k = 0; k < 10; ++k) {
        EXPECT_STREQ(formatValueLabel(buf, sizeof buf, f[k], float(1.03)), cut[k]);
        EXPECT_STREQ(formatValueLabel(buf, sizeof buf, f[k], float(1.05)), cylinder[k]);
    }
    EXPECT_STREQ(formatTickLabel(buf, sizeof buf, 0), " 0");
    EXPECT_STREQ(formatTickLabel(buf, sizeof buf, 5), " 5");
    EXPECT_STREQ(formatTickLabel(buf, sizeof buf, -90), "-90");
    EXPECT_STREQ(formatTickLabel(buf, sizeof buf, 180), "180");
}

TEST(plotFrame, CookTorranceGrazingLabelRoundsInFloat) {
    // Cook-Torrance with its start parameters, the light at 89 degrees and the cone at 89: the
    // cylinder plot's label at the fraction 0.8 is 24498.2 as a float product, where the exact
    // product would print 24498.3.
    camera& cam = startCamera();
    cam.currentModel = cam.cook;
    cam.incidentTheta = 89;
    cam.cylPlaneAngle = 89;
    float tab[370];
    const float top = sampleCylinderPlane(cam, tab);
    float f[maxValueFractions];
    valueFractions(f);
    char buf[64];
    EXPECT_STREQ(formatValueLabel(buf, sizeof buf, f[7], top), "24498.2");
    std::snprintf(buf, sizeof buf, "%.1f", double(f[7]) * double(top));
    EXPECT_STREQ(buf, "24498.3");
}

}  // namespace

namespace {

// The 3D lobe of a GGX streaked along the tangent (alpha_u 0.05, alpha_v 0.5) with the light at
// azimuth 150, off both of its symmetry planes: every vertex lies along its own direction at that
// direction's value (nothing is mirrored from the other side of the plane of incidence), and
// the vertices cover both sides, where the values at mirror images differ.
TEST(LobeOfAnAnisotropicMaterial, EveryVertexIsItsOwnDirectionsValue) {
    rGGX streaked;
    streaked.alpha_u = 0.05f;
    streaked.alpha_v = 0.5f;
    const pVect in(float(std::sin(30 * deg) * std::cos(150 * deg)),
                   float(std::sin(30 * deg) * std::sin(150 * deg)), float(std::cos(30 * deg)));
    lobeArrays lobe;
    lobe.build(streaked, in, 1, nullptr, frInOrder);
    ASSERT_GT(lobe.directions.size(), 1000u);
    const pVect n(0, 0, 1);
    // The plane of incidence holds the normal and (cos 150, sin 150, 0); its side is the sign
    // of the component along (-sin 150, cos 150, 0).
    const double sx = -std::sin(150 * deg), sy = std::cos(150 * deg);
    std::size_t above = 0, below = 0, unlike = 0;
    for (std::size_t i = 0; i < lobe.directions.size(); ++i) {
        pVect u = lobe.directions[i];
        const float value = streaked.fr(in, -u, n);
        ASSERT_EQ(lobe.points[i].x, (u * value * 1.0f).x) << i;
        ASSERT_EQ(lobe.points[i].y, (u * value * 1.0f).y) << i;
        ASSERT_EQ(lobe.points[i].z, (u * value * 1.0f).z) << i;
        const double side = u.x * sx + u.y * sy;
        (side > 0 ? above : below)++;
        // The mirror image of u in the plane of incidence.
        pVect m(float(u.x - 2 * side * sx), float(u.y - 2 * side * sy), u.z);
        const float mirrored = streaked.fr(in, -m, n);
        if (std::fabs(mirrored - value) > 0.1f * std::max(value, mirrored)) ++unlike;
    }
    EXPECT_GT(above, lobe.directions.size() / 3);
    EXPECT_GT(below, lobe.directions.size() / 3);
    EXPECT_GT(unlike, 50u);
}

}  // namespace
