// The display seam without a window: the weighted and log-mapped values the plots, the disk and
// the lobe are given, material B's samples, the texts, and the display commands. Expected values
// come from the formulas written out here in double precision.

#include "viewer/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "brdf/lambert.h"
#include "brdf/phong.h"
#include "support/start_camera.h"
#include "support/test_models.h"
#include "viewer/camera.h"
#include "viewer/sampling.h"

namespace {

const double pi = 3.141592653589793;
const double deg = pi / 180;

// log10(max(v, 1e-3) / 1e-3) / 6, the six decades from 1e-3 to 1e3 onto [0, 1].
double expectedLog(double v) {
    return std::log10(std::fmax(v, 1e-3) / 1e-3) / 6;
}

// The incident angles and cut angles the tables run over: normal, oblique and grazing light.
const float incidentAngles[] = {0, 30, 60, 85};
const float cutAngles[] = {0, 40, -75};

class displaySampling : public ::testing::Test {
  protected:
    camera& cam = startCamera();
    float plain[370], shown[370];
};

// Cut plane: sample k is at polar angle |2k - 90|, so cos theta_o = cos(2k - 90); cos theta_i is
// the light's cos(incidentTheta). The log display maps the weighted value.
TEST_F(displaySampling, CutPlaneValuesAreWeightedAndLogMappedFr) {
    for (float theta : incidentAngles) {
        for (float cut : cutAngles) {
            cam.incidentTheta = theta;
            cam.cutPlaneAngle = cut;
            cam.display = displayOptions();
            sampleCutPlane(cam, plain);
            for (valueWeight w : {valueWeight::none, valueWeight::cosOut, valueWeight::cosIn}) {
                for (bool log : {false, true}) {
                    cam.display.weight = w;
                    cam.display.log = log;
                    sampleCutPlane(cam, shown);
                    for (int k = 0; k < cutPlaneSamples; ++k) {
                        const double cosOut = std::fmax(0, std::cos((2 * k - 90) * deg));
                        const double cosIn = std::cos(theta * deg);
                        const double factor = w == valueWeight::cosOut  ? cosOut
                                              : w == valueWeight::cosIn ? cosIn
                                                                        : 1;
                        const double v = plain[k] * factor;
                        const double want = log ? expectedLog(v) : v;
                        EXPECT_NEAR(shown[k], want, 2e-6 + 2e-6 * want)
                            << "theta " << theta << " cut " << cut << " k " << k << " weight "
                            << int(w) << " log " << log;
                    }
                }
            }
        }
    }
}

// Cylinder: every sample is at polar angle cylPlaneAngle; with the weight on theta_o, a value is
// the plain one times its cosine. The scale multiplies before the log mapping.
TEST_F(displaySampling, CylinderValuesCarryTheConeCosineAndTheScaleBeforeTheLog) {
    cam.cylPlaneAngle = 70;
    cam.brdfScale = 4;
    sampleCylinderPlane(cam, plain);  // fr * 4
    cam.display.weight = valueWeight::cosOut;
    cam.display.log = true;
    sampleCylinderPlane(cam, shown);
    for (int i = 0; i < cylinderSamples; ++i)
        EXPECT_NEAR(shown[i], expectedLog(plain[i] * std::cos(70 * deg)), 2e-6) << i;
}

// The plots' frames keep their fixed axis down to 1 1/sr, the log display's value of 1 included.
TEST_F(displaySampling, FramesTopCoversBothMaterialsAndKeepsTheFixedAxis) {
    constantModel small(0.01f), large(50);
    cam.currentModel = &small;
    EXPECT_FLOAT_EQ(sampleCutPlane(cam, plain), 1.03f);
    cam.display.log = true;
    EXPECT_FLOAT_EQ(sampleCutPlane(cam, plain), float(0.5 * 1.03));
    EXPECT_FLOAT_EQ(sampleCylinderPlane(cam, large, plain), float(expectedLog(50) * 1.05));
    for (int i = 0; i < cylinderSamples; ++i) ASSERT_FLOAT_EQ(plain[i], float(expectedLog(50)));
}

// Material B fills the disk's lower half, A its upper half; sampling one material alone fills
// every cell with it.
TEST_F(displaySampling, DiskHalvesShowAAboveAndBBelow) {
    constantModel a(0.25f), b(0.5f);
    cam.currentModel = &a;
    cam.display.compare = &b;
    std::vector<float> values;
    EXPECT_EQ(sampleAreaDisk(cam, values), 0.5f);
    const std::vector<diskCell>& cells = areaDiskCells(cam);
    ASSERT_EQ(values.size(), cells.size());
    size_t lower = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        const bool below = cells[k].py < 256;
        lower += below;
        EXPECT_EQ(values[k], below ? 0.5f : 0.25f) << cells[k].px << " " << cells[k].py;
    }
    EXPECT_EQ(2 * lower, cells.size());
    EXPECT_EQ(sampleAreaDisk(cam, a, values), 0.25f);
    for (float v : values) ASSERT_EQ(v, 0.25f);
}

// B equal to A, as a second model with the same parameters: the lower half is the upper half
// mirrored, cell by cell, under every weight and the log; each cell evaluated in its own
// direction, to the rounding of the light's y (sin of a rounded pi).
TEST_F(displaySampling, DiskWithBEqualToAIsMirroredAboutTheAxis) {
    rPhong twin;
    cam.display.compare = &twin;
    cam.incidentTheta = 50;
    for (valueWeight w : {valueWeight::none, valueWeight::cosOut, valueWeight::cosIn}) {
        cam.display.weight = w;
        cam.display.log = w == valueWeight::cosIn;
        std::vector<float> values;
        sampleAreaDisk(cam, values);
        const std::vector<diskCell>& cells = areaDiskCells(cam);
        std::vector<float> grid(128 * 128, -1);
        for (size_t k = 0; k < cells.size(); ++k)
            grid[int(cells[k].py) / 4 * 128 + int(cells[k].px) / 4] = values[k];
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 128; ++i)
                ASSERT_NEAR(grid[j * 128 + i], grid[(127 - j) * 128 + i],
                            1e-6f * std::max(1.0f, std::fabs(grid[j * 128 + i])))
                    << i << " " << j;
    }
}

// The lobe's points: u * displayValue, through brdfGeom's radius seam.
struct pointRecorder : brdfGeom::triangleSink {
    std::vector<pVect> u, p;
    void triangle(const pVect uu[3], const pVect pp[3]) override {
        for (int k = 0; k < 3; ++k) {
            u.push_back(uu[k]);
            p.push_back(pp[k]);
        }
    }
};

TEST(LobeRadius, WeightedAndLogLobesOfLambert) {
    rLambert lambert;
    const double kd = 0.6 / pi;
    struct Case {
        valueWeight w;
        bool log;
        float scale;
    } cases[] = {{valueWeight::cosOut, false, 1},
                 {valueWeight::cosIn, false, 2},
                 {valueWeight::none, true, 1},
                 {valueWeight::cosOut, true, 3}};
    const pVect L(float(40 * deg), float(pi));
    for (const Case& c : cases) {
        displayOptions o;
        o.weight = c.w;
        o.log = c.log;
        const displayRadius radius(o);
        brdfGeom geom;
        geom.mapping = &radius;
        pointRecorder rec;
        geom.walkIcosaedre(&lambert, L, c.scale, rec);
        ASSERT_GE(rec.u.size(), 640u * 3);
        for (size_t k = 0; k < rec.u.size(); ++k) {
            const pVect& u = rec.u[k];
            const double cosine = c.w == valueWeight::cosOut  ? std::fmax(0, u.z)
                                  : c.w == valueWeight::cosIn ? std::cos(40 * deg)
                                                              : 1;
            const double v = kd * cosine * c.scale;
            const double r = c.log ? expectedLog(v) : v;
            ASSERT_NEAR(rec.p[k].norm(), r, 2e-6) << "case " << int(c.w) << " " << c.log;
        }
    }
}

TEST(DisplayTexts, UnitLabelsNameTheWeightAndTheFloor) {
    struct Case {
        valueWeight w;
        bool log;
        const char* want;
    } cases[] = {
        {valueWeight::none, false, "1/sr"},
        {valueWeight::cosOut, false, "1/sr * cos theta_o"},
        {valueWeight::cosIn, false, "1/sr * cos theta_i"},
        {valueWeight::none, true, "1/sr, log, floor 1e-3"},
        {valueWeight::cosOut, true, "1/sr * cos theta_o, log, floor 1e-3"},
        {valueWeight::cosIn, true, "1/sr * cos theta_i, log, floor 1e-3"},
    };
    char buf[64];
    for (const Case& c : cases) {
        displayOptions o;
        o.weight = c.w;
        o.log = c.log;
        EXPECT_STREQ(valueUnitText(buf, sizeof buf, o), c.want);
    }
}

TEST(DisplayTexts, DecadeLabels) {
    const char* want[] = {"1e-3", "0.01", "0.1", "1", "10", "100", "1e3", "1e4"};
    char buf[16];
    for (int k = 0; k < 8; ++k) EXPECT_STREQ(decadeLabel(buf, sizeof buf, k), want[k]) << k;
}

TEST(DisplayTexts, LegendAndStatusLines) {
    rPhong phong;
    rLambert lambert;
    char buf[700];
    EXPECT_STREQ(legendLine(buf, sizeof buf, 'A', nullptr, phong),
                 "A: Phong : Kd=0.60   Ks=0.07   n=50");
    EXPECT_STREQ(legendLine(buf, sizeof buf, 'B', "fit.binary", lambert),
                 (std::string("B: fit.binary  ") + lambert.paramValues()).c_str());

    displayOptions o;
    EXPECT_STREQ(displayStatusText(buf, sizeof buf, o), "");
    o.weight = valueWeight::cosIn;
    EXPECT_STREQ(displayStatusText(buf, sizeof buf, o), "Display: fr * cos theta_i");
    o.log = true;
    EXPECT_STREQ(displayStatusText(buf, sizeof buf, o), "Display: fr * cos theta_i, log");
    o = displayOptions();
    o.compare = &phong;
    EXPECT_STREQ(displayStatusText(buf, sizeof buf, o),
                 "Display: fr   B: Phong : Kd=0.60   Ks=0.07   n=50");
}

TEST(DisplayCommands, WeightCyclesLogTogglesAndSwapTradesMaterialsWithTheirLabels) {
    camera cam(1024, 512);
    EXPECT_FALSE(cam.display.anyOn());
    const valueWeight order[] = {valueWeight::cosOut, valueWeight::cosIn, valueWeight::none,
                                 valueWeight::cosOut};
    for (valueWeight w : order) {
        cam.cycleWeight();
        EXPECT_EQ(cam.display.weight, w);
    }
    cam.toggleLog();
    EXPECT_TRUE(cam.display.log);
    cam.toggleLog();
    EXPECT_FALSE(cam.display.log);

    // Without a B, swapping does nothing.
    cam.swapMaterials();
    EXPECT_EQ(cam.currentModel, cam.phong);
    EXPECT_EQ(cam.display.compare, nullptr);

    constantModel measured(0.3f);
    cam.display.compare = &measured;
    cam.display.compareLabel = "file";
    cam.swapMaterials();
    EXPECT_EQ(cam.currentModel, &measured);
    EXPECT_EQ(cam.display.compare, cam.phong);
    EXPECT_STREQ(cam.display.currentLabel, "file");
    EXPECT_EQ(cam.display.compareLabel, nullptr);
    // A material outside the cycle stays where it is on the cycle key.
    cam.changeModel();
    EXPECT_EQ(cam.currentModel, &measured);
    cam.swapMaterials();
    EXPECT_EQ(cam.currentModel, cam.phong);
    EXPECT_EQ(cam.display.compare, &measured);
    EXPECT_STREQ(cam.display.compareLabel, "file");
}

}  // namespace
