// The two plots of the left half, drawn in their panels as a frame draws them: the cut-plane
// plot in the upper-left viewport (0, 256, 512, 256), the cylinder-plane plot in the lower-left
// one (0, 0, 512, 256). Panel units run 0..512 across and 0..512 up, so a panel point (x, y)
// lands at window (x, bottom + y / 2). The frame rectangle is x0 = 25, y0 = 29, W = 472,
// H = 462 for the 1024 x 512 window.

#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brdf/brdf.h"
#include "gl_fixture.h"
#include "support/start_camera.h"
#include "support/test_models.h"
#include "viewer/camera.h"

namespace {

using gltest::Primitive;
using gltest::Text;
using gltest::Vertex;

const float x0 = 25, y0 = 29, W = 472, H = 462;

struct panel {
    int bottom;  // window row of the viewport's lower edge
    void (camera::*draw)();
};
const panel cutPanel{256, &camera::gpuDrawBrdfCutPlane};
const panel cylinderPanel{0, &camera::gpuDrawBrdfCylinderPlane};

float windowY(const panel& p, float y) {
    return p.bottom + y / 2;
}

void drawPanel(camera& cam, const panel& p) {
    glViewport(0, p.bottom, 512, 256);
    cam.gpuBeginView2D();
    (cam.*p.draw)();
    cam.gpuEndView2D();
}

using picture = gltest::Picture;

// The panel drawn alone on a cleared window, as it shows once swapped in.
picture showPanel(camera& cam, const panel& p) {
    return gltest::drawAndShow([&] { drawPanel(cam, p); });
}

bool isBlack(const gltest::Rgb& c) {
    return c.r + c.g + c.b == 0;
}

bool hasColour(const Vertex& v, float r, float g, float b) {
    return std::fabs(v.r - r) < 1e-3f && std::fabs(v.g - g) < 1e-3f && std::fabs(v.b - b) < 1e-3f;
}

struct segment {
    Vertex a, b;
};

std::vector<segment> segmentsOf(const std::vector<Primitive>& prims, float r, float g, float b) {
    std::vector<segment> out;
    for (const Primitive& p : prims) {
        if (p.kind != Primitive::line && p.kind != Primitive::lineReset) continue;
        if (!hasColour(p.v[0], r, g, b)) continue;
        out.push_back({p.v[0], p.v[1]});
    }
    return out;
}

// The vertices of the one strip made of these segments, checking that each segment starts
// where the one before it ended.
std::vector<Vertex> stripVertices(const std::vector<segment>& segs) {
    std::vector<Vertex> v;
    for (size_t k = 0; k < segs.size(); ++k) {
        if (k == 0) v.push_back(segs[k].a);
        EXPECT_FLOAT_EQ(segs[k].a.x, v.back().x) << "segment " << k;
        EXPECT_FLOAT_EQ(segs[k].a.y, v.back().y) << "segment " << k;
        v.push_back(segs[k].b);
    }
    return v;
}

// Vertical lines from the frame's bottom to its top at the given panel x, in order.
void expectMarkers(const std::vector<segment>& segs, const panel& p, float xa, float xb,
                   const std::string& what) {
    ASSERT_EQ(segs.size(), 2u) << what;
    const float xs[] = {xa, xb};
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(segs[k].a.x, xs[k], 1e-3) << what;
        EXPECT_NEAR(segs[k].b.x, xs[k], 1e-3) << what;
        EXPECT_NEAR(segs[k].a.y, windowY(p, y0), 1e-3) << what;
        EXPECT_NEAR(segs[k].b.y, windowY(p, y0 + H), 1e-3) << what;
    }
}

// Every text reaches the rasteriser as black bitmaps, one a character, the first at the
// text's raster position in window coordinates.
void expectTextsRasterised(const std::vector<Primitive>& prims, const std::vector<Text>& texts,
                           const panel& p) {
    std::vector<Vertex> bitmaps;
    for (const Primitive& q : prims)
        if (q.kind == Primitive::bitmap) bitmaps.push_back(q.v[0]);
    size_t next = 0;
    for (const Text& t : texts) {
        ASSERT_LT(next, bitmaps.size()) << t.text;
        EXPECT_NEAR(bitmaps[next].x, t.x, 1e-3) << t.text;
        EXPECT_NEAR(bitmaps[next].y, windowY(p, t.y), 1e-3) << t.text;
        next += t.text.size();
    }
    EXPECT_EQ(next, bitmaps.size());
    for (const Vertex& v : bitmaps) EXPECT_TRUE(hasColour(v, 0, 0, 0));
}

// The ten value labels follow "deg.", the tick labels and "1/sr", each at
// (x0 - 20, y0 + f H - 7) for the fractions f = 0.1 .. 1.0.
void expectValueLabels(const std::vector<Text>& texts, size_t ticks, const char* const* want) {
    ASSERT_EQ(texts.size(), ticks + 12);
    EXPECT_EQ(texts[0].text, "deg.");
    EXPECT_FLOAT_EQ(texts[0].x, x0 + W - 20);
    EXPECT_FLOAT_EQ(texts[0].y, y0 + 7);
    EXPECT_EQ(texts[ticks + 1].text, "1/sr");
    EXPECT_FLOAT_EQ(texts[ticks + 1].x, x0 + 2);
    EXPECT_FLOAT_EQ(texts[ticks + 1].y, y0 + H - 20);
    for (int k = 0; k < 10; ++k) {
        const Text& t = texts[ticks + 2 + k];
        EXPECT_EQ(t.text, want[k]);
        EXPECT_FLOAT_EQ(t.x, x0 - 20);
        EXPECT_NEAR(t.y, y0 + 0.1 * (k + 1) * H - 7, 1e-3) << want[k];
    }
}

// Tick labels from first to last by step: "%2d" text at (x(a) + d - 10, 7).
void expectTickLabels(const std::vector<Text>& texts, int first, int last, int step,
                      double (*labelX)(int)) {
    size_t k = 1;
    for (int a = first; a <= last; a += step, ++k) {
        ASSERT_LT(k, texts.size());
        EXPECT_EQ(texts[k].text, a == 0 ? std::string(" 0") : std::to_string(a));
        EXPECT_NEAR(texts[k].x, labelX(a), 1e-3) << a;
        EXPECT_FLOAT_EQ(texts[k].y, 7) << a;
    }
}

class plots : public ::testing::Test {
  protected:
    camera& cam = startCamera();
    constantModel flat;
};

// ---- Cut-plane plot ----

TEST_F(plots, CutPlaneTextsAndTheirRasterPositions) {
    cam.currentModel = cam.lambert;  // 0.19 everywhere: the fixed axis up to 1.03
    std::vector<Text> texts;
    const auto prims =
        gltest::capture([&] { texts = gltest::captureTexts([&] { drawPanel(cam, cutPanel); }); });
    const char* labels[] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"};
    expectValueLabels(texts, 19, labels);
    // x(a) = x0 + (a + 90) W / 180; d = -3 below 0, else 5.
    expectTickLabels(texts, -90, 90, 10,
                     [](int a) { return x0 + (a + 90) * double(W) / 180 + (a < 0 ? -3 : 5) - 10; });
    EXPECT_NEAR(texts[10].x, 256, 1e-3);  // " 0" under the middle tick, 261
    expectTextsRasterised(prims, texts, cutPanel);
    gltest::expectGlClean("cut-plane texts");
}

TEST_F(plots, CutPlaneSeparatorBackgroundAndLineCount) {
    const auto prims = gltest::capture([&] { drawPanel(cam, cutPanel); });
    // The separator, a loop of two vertices and so the segment there and back; then the axis
    // line, 19 ticks, the other axis line and 10 ticks.
    const auto black = segmentsOf(prims, 0, 0, 0);
    ASSERT_EQ(black.size(), 33u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(black[k].a.x, k == 0 ? 1 : 512, 1e-3);
        EXPECT_NEAR(black[k].b.x, k == 0 ? 512 : 1, 1e-3);
        EXPECT_NEAR(black[k].a.y, windowY(cutPanel, 1), 1e-3);
        EXPECT_NEAR(black[k].b.y, windowY(cutPanel, 1), 1e-3);
    }

    // The background is the only filled shape, grey, spanning the frame's four corners (the
    // rasteriser may hand it over as triangles). Culling would have dropped it had it run
    // clockwise.
    const float corners[4][2] = {{x0, y0}, {x0 + W, y0}, {x0 + W, y0 + H}, {x0, y0 + H}};
    bool cornerSeen[4] = {false, false, false, false};
    ASSERT_GE(gltest::count(prims, Primitive::polygon), 1u);
    for (const Primitive& p : prims) {
        if (p.kind != Primitive::polygon) continue;
        for (const Vertex& v : p.v) {
            EXPECT_TRUE(hasColour(v, 0.8f, 0.8f, 0.8f));
            bool isCorner = false;
            for (int k = 0; k < 4; ++k) {
                if (std::fabs(v.x - corners[k][0]) < 1e-3f &&
                    std::fabs(v.y - windowY(cutPanel, corners[k][1])) < 1e-3f) {
                    cornerSeen[k] = isCorner = true;
                }
            }
            EXPECT_TRUE(isCorner) << v.x << ", " << v.y;
        }
    }
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(cornerSeen[k]) << "corner " << k;

    const picture pic = showPanel(cam, cutPanel);
    // The separator fills pixel row 256 from x = 1 to the panel's edge; above it the panel is
    // white outside the frame and grey inside it.
    for (int x : {1, 100, 256, 511}) EXPECT_TRUE(isBlack(pic.at(x, 256))) << x;
    EXPECT_FALSE(isBlack(pic.at(0, 256)));
    const gltest::Rgb above = pic.at(10, 300);
    EXPECT_EQ(above.r + above.g + above.b, 3 * 255);
    const gltest::Rgb inside = pic.at(100, 400);
    EXPECT_EQ(inside.r, 204);
    EXPECT_EQ(inside.g, 204);
    EXPECT_EQ(inside.b, 204);
    gltest::expectGlClean("cut-plane frame");
}

TEST_F(plots, CutPlaneCurveIsOneStripOf91Vertices) {
    const auto prims = gltest::capture([&] { drawPanel(cam, cutPanel); });
    const auto v = stripVertices(segmentsOf(prims, 0, 0, 1));
    ASSERT_EQ(v.size(), 91u);
    for (int k = 0; k < 91; ++k) EXPECT_NEAR(v[k].x, x0 + 2 * k * W / 180, 1e-3) << k;
    // Phong's mirror peak stands at +incidentTheta: 30 degrees, sample 60.
    const auto peak = std::max_element(v.begin(), v.end(),
                                       [](const Vertex& a, const Vertex& b) { return a.y < b.y; });
    EXPECT_EQ(peak - v.begin(), 60);
    EXPECT_NEAR(peak->x, x0 + 120 * W / 180, 1e-3);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0);
    EXPECT_EQ(colour[1], 0);
    EXPECT_EQ(colour[2], 1);
    gltest::expectGlClean("cut-plane curve");
}

TEST_F(plots, CutPlaneConstantModelDrawsAHorizontalLine) {
    // From a value of 1 on, the top is 1.03 times the value: the line stays at H / 1.03.
    struct Case {
        float value, scale, y;
    } cases[] = {
        {1, 1, y0 + H / 1.03f},    {2.5f, 1, y0 + H / 1.03f},        {40, 1, y0 + H / 1.03f},
        {0.5f, 4, y0 + H / 1.03f}, {0.5f, 1, y0 + 0.5f * H / 1.03f},
    };
    cam.currentModel = &flat;
    for (const Case& c : cases) {
        flat.value = c.value;
        cam.brdfScale = c.scale;
        const auto prims = gltest::capture([&] { drawPanel(cam, cutPanel); });
        const auto v = stripVertices(segmentsOf(prims, 0, 0, 1));
        ASSERT_EQ(v.size(), 91u);
        for (const Vertex& p : v) EXPECT_NEAR(p.y, windowY(cutPanel, c.y), 1e-3) << c.value;
    }

    // On screen: the line at window row 256 + (29 + 462 / 1.03) / 2 = 494.8.
    flat.value = 2.5f;
    cam.brdfScale = 1;
    const picture pic = showPanel(cam, cutPanel);
    std::vector<int> blueRows;
    for (int y = 256; y < 512; ++y) {
        const gltest::Rgb p = pic.at(200, y);
        if (p.b > 200 && p.r < 50 && p.g < 50) blueRows.push_back(y);
    }
    ASSERT_FALSE(blueRows.empty());
    for (int y : blueRows) EXPECT_NEAR(y, 494.8, 1.5);
    gltest::expectGlClean("constant line");
}

TEST_F(plots, CutPlaneGreenMarkersAtTheConeAngle) {
    // At x0 + W/2 +- cylPlaneAngle W / 180.
    struct Case {
        float cyl, a, b;
    } cases[] = {
        {90, x0 + W, x0}, {1, 261 + W / 180, 261 - W / 180}, {30, 261 + W / 6, 261 - W / 6}};
    for (const Case& c : cases) {
        cam.cylPlaneAngle = c.cyl;
        const auto prims = gltest::capture([&] { drawPanel(cam, cutPanel); });
        expectMarkers(segmentsOf(prims, 0, 0.7f, 0), cutPanel, c.a, c.b,
                      "cone " + std::to_string(c.cyl));
    }
}

// ---- Cylinder-plane plot ----

TEST_F(plots, CylinderTextsAndTheirRasterPositions) {
    cam.currentModel = cam.lambert;  // below 1: the fixed axis up to 1.05
    std::vector<Text> texts;
    const auto prims = gltest::capture(
        [&] { texts = gltest::captureTexts([&] { drawPanel(cam, cylinderPanel); }); });
    // The last fraction is slightly above 1: its product with 1.05 prints rounded up.
    const char* labels[] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.1"};
    expectValueLabels(texts, 13, labels);
    // x(a) = x0 + (a + 180) W / 360; d = -3 below 0, 3 up to 90, 0 above.
    expectTickLabels(texts, -180, 180, 30, [](int a) {
        return x0 + (a + 180) * double(W) / 360 + (a < 0 ? -3 : a <= 90 ? 3 : 0) - 10;
    });
    EXPECT_EQ(texts[7].text, " 0");
    expectTextsRasterised(prims, texts, cylinderPanel);
    gltest::expectGlClean("cylinder texts");
}

TEST_F(plots, CylinderCurveIsAnOpenStripOf360Vertices) {
    const auto prims = gltest::capture([&] { drawPanel(cam, cylinderPanel); });
    // No separator: axis line, 13 ticks, axis line, 10 ticks.
    EXPECT_EQ(segmentsOf(prims, 0, 0, 0).size(), 25u);
    const auto segs = segmentsOf(prims, 0, 0.7f, 0);
    EXPECT_EQ(segs.size(), 359u);
    const auto v = stripVertices(segs);
    ASSERT_EQ(v.size(), 360u);
    for (int i = 0; i < 360; ++i) EXPECT_NEAR(v[i].x, x0 + i * W / 360, 1e-3) << i;
    // One degree short of the right edge, and nothing leads back to the start.
    EXPECT_LT(v.back().x, x0 + W - 1);
    for (const segment& s : segs) EXPECT_GT(s.b.x, x0 + 1);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0);
    EXPECT_NEAR(colour[1], 0.7, 1e-6);
    EXPECT_EQ(colour[2], 0);
    gltest::expectGlClean("cylinder curve");
}

TEST_F(plots, CylinderGlossyPeakIsCentred) {
    // Light at azimuth 180: the mirror side, azimuth 0, is sample 180 in the middle.
    const auto prims = gltest::capture([&] { drawPanel(cam, cylinderPanel); });
    const auto v = stripVertices(segmentsOf(prims, 0, 0.7f, 0));
    ASSERT_EQ(v.size(), 360u);
    const auto peak = std::max_element(v.begin(), v.end(),
                                       [](const Vertex& a, const Vertex& b) { return a.y < b.y; });
    EXPECT_EQ(peak - v.begin(), 180);
    EXPECT_NEAR(peak->x, x0 + W / 2, 1e-3);

    // On screen the highest row of green pixels is centred on the middle column, 261.
    const picture pic = showPanel(cam, cylinderPanel);
    int topRow = -1, left = 0, right = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            const gltest::Rgb p = pic.at(x, y);
            if (p.g < 100 || p.r > 60 || p.b > 60) continue;
            if (y > topRow) topRow = y, left = x;
            if (y == topRow) right = x;
        }
    ASSERT_GE(topRow, 0);
    EXPECT_NEAR((left + right) / 2.0, 261, 1.5) << left << " .. " << right;
    gltest::expectGlClean("cylinder peak");
}

TEST_F(plots, CylinderBlueMarkersAtTheCutPlane) {
    // At x0 + k W / 360 and x0 + (k + 180) W / 360, k the cut angle truncated, plus 180 when
    // negative: 0 on the left edge and the middle, -90 and 90 both at a quarter and three
    // quarters of the width.
    struct Case {
        float cut, a, b;
    } cases[] = {
        {0, x0, x0 + W / 2},
        {-90, x0 + W / 4, x0 + 3 * W / 4},
        {90, x0 + W / 4, x0 + 3 * W / 4},
        {45.7f, x0 + 45 * W / 360, x0 + 225 * W / 360},
        {-30.5f, x0 + 149 * W / 360, x0 + 329 * W / 360},
        {-0.5f, x0 + 179 * W / 360, x0 + 359 * W / 360},
    };
    for (const Case& c : cases) {
        cam.cutPlaneAngle = c.cut;
        const auto prims = gltest::capture([&] { drawPanel(cam, cylinderPanel); });
        expectMarkers(segmentsOf(prims, 0, 0, 1), cylinderPanel, c.a, c.b,
                      "cut " + std::to_string(c.cut));
    }
}

}  // namespace
