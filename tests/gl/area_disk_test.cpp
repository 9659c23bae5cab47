#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "support/test_models.h"
#include "viewer/camera.h"

// The area disk drawn in the right half of the 1024 x 512 window, as the frame draws it. The
// panel's unit is one pixel, so a panel point (x, y) lands at window (512 + x, y); the disk's
// centre is at window (768, 256) and its unit length is 128 pixels.

namespace {

using gltest::Primitive;
using gltest::Vertex;

constexpr float centreX = 768, centreY = 256;

camera& pristine() {
    static camera* cam = new camera(1024, 512);
    return *cam;
}

void drawPanel(camera& cam) {
    glViewport(512, 0, 512, 512);
    cam.gpuBeginView2D();
    cam.gpuDrawBrdfAreaDisk();
    cam.gpuEndView2D();
}

using gltest::Picture;

// The panel drawn alone on a cleared window, as it shows once swapped in.
Picture showPanel(camera& cam) {
    return gltest::drawAndShow([&] { drawPanel(cam); });
}

std::vector<Primitive> capturePanel(camera& cam) {
    return gltest::capture([&] { drawPanel(cam); });
}

std::vector<gltest::Text> panelTexts(camera& cam) {
    return gltest::captureTexts([&] { drawPanel(cam); });
}

// The outgoing direction at panel pixel (px, py), from the inverse of the equal-area
// projection: r = 2 sin(theta / 2) unit lengths from the centre gives cos theta = 1 - r^2 / 2
// and sin theta = r sqrt(1 - r^2 / 4). The azimuth is taken in [0, pi] (sin phi = |v| / r), so
// points below the horizontal axis repeat those above it.
pVect outgoingAt(float px, float py) {
    const double u = (px - 256) / 128.0, v = (py - 256) / 128.0;
    const double r2 = u * u + v * v;
    const double s = std::sqrt(1 - r2 / 4);
    return pVect(float(u * s), float(std::fabs(v) * s), float(1 - r2 / 2));
}

// The scaled value the disk should show at (px, py) for the camera's light.
float expectedValue(camera& cam, float px, float py) {
    const double t = cam.incidentTheta * M_PI / 180, p = cam.incidentPhi * M_PI / 180;
    const pVect light(float(std::sin(t) * std::cos(p)), float(std::sin(t) * std::sin(p)),
                      float(std::cos(t)));
    pVect d = outgoingAt(px, py);
    return cam.currentModel->fr(light, -d, pVect(0, 0, 1)) * cam.brdfScale;
}

bool insideDisk(int px, int py) {
    const int du = px - 256, dv = py - 256;
    return du * du + dv * dv <= 2 * 128 * 128;
}

std::vector<Vertex> pointsOf(const std::vector<Primitive>& prims) {
    std::vector<Vertex> points;
    for (const auto& p : prims)
        if (p.kind == Primitive::point) points.push_back(p.v[0]);
    return points;
}

// A line loop or strip as it arrives in feedback: a chain of segments, each starting where
// the one before ended. (Mesa sends no reset token, so the chains are told apart by where they
// start.)
struct Loop {
    std::vector<Vertex> starts;  // the first vertex of every segment
    Vertex colour;
};

std::vector<Loop> loopsOf(const std::vector<Primitive>& prims) {
    std::vector<Loop> loops;
    const Vertex* end = nullptr;
    for (const auto& p : prims) {
        if (p.kind != Primitive::lineReset && p.kind != Primitive::line) {
            end = nullptr;
            continue;
        }
        const bool chained =
            end && std::fabs(end->x - p.v[0].x) < 1e-3f && std::fabs(end->y - p.v[0].y) < 1e-3f;
        if (!chained) loops.push_back({{}, p.v[0]});
        loops.back().starts.push_back(p.v[0]);
        end = &p.v[1];
    }
    return loops;
}

bool isColour(const Vertex& v, float r, float g, float b) {
    const float tol = 1.0f / 512;
    return std::fabs(v.r - r) < tol && std::fabs(v.g - g) < tol && std::fabs(v.b - b) < tol;
}

// Consecutive primitives of one class and colour. Points and polygons are grouped whatever
// their colour: the cells are all greys, and the rasteriser may hand the bar back in pieces.
enum class Cls { segment, point, polygon, bitmap };
struct Layer {
    Cls cls;
    size_t n;          // 0: one or more
    float r, g, b;     // r < 0: any colour
    const char* what;  // for the messages
};

Cls classOf(Primitive::Kind k) {
    switch (k) {
        case Primitive::line:
        case Primitive::lineReset:
            return Cls::segment;
        case Primitive::point:
            return Cls::point;
        case Primitive::polygon:
            return Cls::polygon;
        default:
            return Cls::bitmap;
    }
}

std::vector<Layer> layersOf(const std::vector<Primitive>& prims) {
    std::vector<Layer> runs;
    for (const auto& p : prims) {
        const Cls c = classOf(p.kind);
        const Vertex& v = p.v[0];
        if (!runs.empty() && runs.back().cls == c &&
            (c == Cls::point || c == Cls::polygon ||
             isColour(v, runs.back().r, runs.back().g, runs.back().b))) {
            ++runs.back().n;
        } else {
            runs.push_back({c, 1, v.r, v.g, v.b, ""});
        }
    }
    return runs;
}

TEST(AreaDisk, DrawsItsLayersInOrderAndLeavesTheStateAsDocumented) {
    camera cam = pristine();
    const auto prims = capturePanel(cam);
    gltest::expectGlClean("after gpuDrawBrdfAreaDisk");

    // One entry per layer; labels are one bitmap a character. "60" and "90" follow each other
    // in white and arrive as one run, and so do the rim and the axes.
    const float A = -1;  // any colour
    const std::vector<Layer> runs = layersOf(prims);
    const Layer steps[] = {
        {Cls::segment, 2, 0, 0, 0, "border"},
        {Cls::point, 6416, A, A, A, "cells"},
        {Cls::polygon, 0, A, A, A, "scale bar"},
        {Cls::segment, 4, 0, 0, 0, "bar outline"},
        {Cls::bitmap, 16, 0, 0, 0, "min and max labels"},
        {Cls::bitmap, 1, 1, 1, 1, "label 0"},
        {Cls::segment, 100, 1, 1, 1, "circle 20"},
        {Cls::bitmap, 2, 1, 1, 1, "label 20"},
        {Cls::segment, 100, 1, 1, 1, "circle 45"},
        {Cls::bitmap, 2, 1, 1, 1, "label 45"},
        {Cls::segment, 100, 1, 1, 1, "circle 60"},
        {Cls::bitmap, 4, 1, 1, 1, "labels 60 and 90"},
        {Cls::segment, 200 + 4, 1, 1, 1, "rim and axes"},
        {Cls::point, 2, A, A, A, "markers"},
        {Cls::segment, 1, 0, 0, 1, "cut-plane trace"},
        {Cls::bitmap, 2, 0, 0, 1, "cut-plane label"},
        {Cls::segment, 100, 0, 0.7f, 0, "cylinder circle"},
        {Cls::bitmap, 2, 0, 0.7f, 0, "cylinder label"},
    };
    ASSERT_EQ(runs.size(), std::size(steps));
    for (size_t k = 0; k < runs.size(); ++k) {
        const Layer& s = steps[k];
        EXPECT_EQ(int(runs[k].cls), int(s.cls)) << s.what;
        if (s.n > 0) {
            EXPECT_EQ(runs[k].n, s.n) << s.what;
        }
        if (s.r >= 0) {
            EXPECT_NEAR(runs[k].r, s.r, 1.0 / 512) << s.what;
            EXPECT_NEAR(runs[k].g, s.g, 1.0 / 512) << s.what;
            EXPECT_NEAR(runs[k].b, s.b, 1.0 / 512) << s.what;
        }
    }

    // The border runs up the panel's left edge, one pixel in.
    ASSERT_EQ(prims[0].v.size(), 2u);
    EXPECT_FLOAT_EQ(prims[0].v[0].x, 513);
    EXPECT_FLOAT_EQ(prims[0].v[0].y, 0);
    EXPECT_FLOAT_EQ(prims[0].v[1].x, 513);
    EXPECT_FLOAT_EQ(prims[0].v[1].y, 512);

    GLfloat colour[4], pointSize, lineWidth;
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    EXPECT_FLOAT_EQ(colour[0], 0);
    EXPECT_FLOAT_EQ(colour[1], 0.7f);
    EXPECT_FLOAT_EQ(colour[2], 0);
    EXPECT_EQ(pointSize, 5);
    EXPECT_EQ(lineWidth, 1);
}

TEST(AreaDisk, ShadesEveryCellInsideTheDiskWithItsScaledValue) {
    camera cam = pristine();
    // Keeps the Phong peak (0.77 unscaled) below 1, so that the colours are the values.
    cam.brdfScale = 1.25f;
    const auto points = pointsOf(capturePanel(cam));
    ASSERT_EQ(points.size(), 6416u + 2) << "the cells and the two markers";
    size_t k = 0;
    // Rows from the bottom, columns from the left: the cell centres at 4n + 2.
    for (int py = 2; py < 512; py += 4) {
        for (int px = 2; px < 512; px += 4) {
            if (!insideDisk(px, py)) continue;
            const Vertex& v = points[k++];
            ASSERT_FLOAT_EQ(v.x, 512 + px) << "cell " << k;
            ASSERT_FLOAT_EQ(v.y, py) << "cell " << k;
            // The float steps of the projection shift the direction by a few 1e-6 and the
            // n = 50 lobe magnifies that about thirty times.
            const float want = expectedValue(cam, px, py);
            EXPECT_NEAR(v.r, want, 5e-4) << "cell at " << px << ", " << py;
            EXPECT_EQ(v.g, v.r);
            EXPECT_EQ(v.b, v.r);
        }
    }
    EXPECT_EQ(k, 6416u);
}

TEST(AreaDisk, ValuesOfOneAndMoreShowWhiteWhileTheMaxLabelKeepsTheTrueValue) {
    camera cam = pristine();
    cam.brdfScale = 3;
    const Picture pic = showPanel(cam);
    // About 7 degrees from the mirror direction, clear of every line: 3 x 0.6 = 1.8.
    const float hot = expectedValue(cam, 310, 266);
    ASSERT_GT(hot, 1);
    const gltest::Rgb white = pic.at(512 + 311, 266);
    EXPECT_EQ(white.r, 255);
    EXPECT_EQ(white.g, 255);
    EXPECT_EQ(white.b, 255);
    // Far outside the lobe only the diffuse term is left: 3 x 0.6 / pi = 0.573. The pixel is
    // the lower left corner of the cell centred at (154, 358), which only a 4-pixel point
    // reaches.
    const float cool = expectedValue(cam, 154, 358);
    ASSERT_LT(cool, 1);
    const gltest::Rgb grey = pic.at(512 + 152, 356);
    EXPECT_NEAR(grey.r, cool * 255, 1);
    EXPECT_EQ(grey.g, grey.r);
    EXPECT_EQ(grey.b, grey.r);

    float maximum = 0;
    for (int py = 2; py < 512; py += 4)
        for (int px = 2; px < 512; px += 4)
            if (insideDisk(px, py)) maximum = std::fmax(maximum, expectedValue(cam, px, py));
    char want[50];
    std::snprintf(want, sizeof want, "max=%2.2f", double(maximum));
    ASSERT_GT(maximum, 2);
    bool found = false;
    for (const auto& t : panelTexts(cam)) {
        if (t.text.compare(0, 4, "max=") != 0) continue;
        found = true;
        EXPECT_EQ(t.text, want);
    }
    EXPECT_TRUE(found);
}

// The disk stays in the surface frame and its shading turns with the light: with the light at
// azimuth 90 (above the centre) the picture is symmetric about the vertical axis, the plane of
// incidence, and no longer about the horizontal one, which every cell's own direction shows.
TEST(AreaDisk, TheShadingIsSymmetricAboutThePlaneOfIncidence) {
    camera cam = pristine();
    cam.incidentPhi = 90;
    const auto points = pointsOf(capturePanel(cam));
    ASSERT_EQ(points.size(), 6416u + 2);
    std::vector<float> grey(512 * 512, -1);
    for (size_t k = 0; k < 6416; ++k) {
        const Vertex& v = points[k];
        grey[int(v.y) * 512 + int(v.x - 512)] = v.r;
    }
    int pairs = 0, unlike = 0;
    for (int py = 2; py < 512; py += 4) {
        for (int px = 2; px < 256; px += 4) {
            const float left = grey[py * 512 + px];
            if (left < 0) continue;
            ++pairs;
            EXPECT_NEAR(left, grey[py * 512 + (512 - px)], 1e-5) << "cell at " << px << ", " << py;
            if (std::fabs(left - grey[(512 - py) * 512 + px]) > 1e-3) ++unlike;
        }
    }
    EXPECT_EQ(pairs, 6416 / 2);
    EXPECT_GT(unlike, 500) << "the upper and lower halves differ";
    // The markers: the light's (yellow, drawn last) above the centre, its mirror below.
    const Vertex& mirror = points[6416];
    const Vertex& light = points[6417];
    EXPECT_EQ(light.x - 512, 256);
    EXPECT_GT(light.y, 256);
    EXPECT_EQ(mirror.x - 512, 256);
    EXPECT_EQ(mirror.y, 512 - light.y);
}

TEST(AreaDisk, ScaleBarRampsFromBlackToTheGreyOfTheMaximum) {
    // Inside the outline: x from 71 to 441 of the panel, y from H - 29 to H - 11.
    const auto barPixels = [](const Picture& pic) {
        std::vector<gltest::Rgb> px;
        for (int y = 483; y <= 501; ++y)
            for (int x = 512 + 71; x <= 512 + 441; ++x) px.push_back(pic.at(x, y));
        return px;
    };

    constantModel zero(0);
    camera cam = pristine();
    cam.currentModel = &zero;
    int lit = 0;
    for (const auto& p : barPixels(showPanel(cam))) lit += p.r + p.g + p.b > 0;
    EXPECT_EQ(lit, 0) << "with every value 0 the bar is black";
    bool found = false;
    for (const auto& t : panelTexts(cam)) {
        if (t.text.compare(0, 4, "max=") == 0) {
            found = true;
            EXPECT_EQ(t.text, "max=0.00");
        }
    }
    EXPECT_TRUE(found);

    // The default Phong lobe: the right end takes the grey of the largest cell value, about
    // 0.767, shaded linearly from black at x = 70 to it at x = 442.
    camera phong = pristine();
    const auto prims = capturePanel(phong);
    float maximum = 0;
    const auto points = pointsOf(prims);
    ASSERT_EQ(points.size(), 6416u + 2);
    for (size_t k = 0; k < 6416; ++k) maximum = std::fmax(maximum, points[k].r);
    ASSERT_GT(maximum, 0.76f);
    const Picture pic = showPanel(phong);
    const gltest::Rgb right = pic.at(512 + 440, 492);
    EXPECT_NEAR(right.r, 255 * maximum * (440.5 - 70) / 372, 2);
    const gltest::Rgb left = pic.at(512 + 71, 492);
    EXPECT_LE(left.r, 2);
    // The bar's corners, (70, H - 10) to (W - 70, H - 30), carry black on the left and the
    // maximum on the right.
    for (const auto& p : prims) {
        if (p.kind != Primitive::polygon) continue;
        for (const auto& v : p.v) {
            EXPECT_TRUE(v.x == 512 + 70 || v.x == 512 + 442) << v.x;
            EXPECT_TRUE(v.y == 482 || v.y == 502) << v.y;
            EXPECT_FLOAT_EQ(v.r, v.x < 768 ? 0 : maximum) << v.x;
        }
    }
    // Its black outline starts one pixel above the bar's top.
    std::vector<Loop> outlines;
    for (const auto& l : loopsOf(prims))
        if (l.starts.size() == 4) outlines.push_back(l);
    ASSERT_EQ(outlines.size(), 1u);
    const float corners[4][2] = {{582, 503}, {582, 482}, {954, 482}, {954, 502}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(outlines[0].starts[k].x, corners[k][0]) << k;
        EXPECT_FLOAT_EQ(outlines[0].starts[k].y, corners[k][1]) << k;
        EXPECT_TRUE(isColour(outlines[0].starts[k], 0, 0, 0)) << k;
    }
}

// Distance of a vertex from the disk's centre.
float radiusOf(const Vertex& v) {
    return std::hypot(v.x - centreX, v.y - centreY);
}

TEST(AreaDisk, CirclesHaveTheirTruncatedRadiiAndOneHundredVertices) {
    camera cam = pristine();
    std::vector<Loop> circles;
    for (const auto& l : loopsOf(capturePanel(cam)))
        if (l.starts.size() == 100) circles.push_back(l);
    ASSERT_EQ(circles.size(), 6u);
    // 256 sin(theta / 2) for 20, 45 and 60 degrees: 44.5, 97.97 and 128.00001 (with the float
    // pi of the angle conversion); 128 sqrt 2 = 181.02 and 183.02 for the rim; 66.3 for the
    // default cylinder angle of 30.
    const struct {
        int radius;
        float r, g, b;
    } want[] = {{44, 1, 1, 1},  {97, 1, 1, 1},  {128, 1, 1, 1},
                {181, 1, 1, 1}, {183, 1, 1, 1}, {66, 0, 0.7f, 0}};
    const float step = float(2 * M_PI / 100);
    for (size_t c = 0; c < circles.size(); ++c) {
        const Loop& l = circles[c];
        const float r = float(want[c].radius);
        EXPECT_TRUE(isColour(l.colour, want[c].r, want[c].g, want[c].b)) << "circle " << c;
        // Starts right of the centre and turns counter-clockwise.
        EXPECT_NEAR(l.starts[0].x, centreX + r, 1e-3) << "circle " << c;
        EXPECT_NEAR(l.starts[0].y, centreY, 1e-3) << "circle " << c;
        EXPECT_GT(l.starts[1].y, centreY) << "circle " << c;
        for (int i = 0; i < 100; ++i) {
            const float a = float(i) * step;
            EXPECT_NEAR(l.starts[i].x, centreX + r * std::cos(double(a)), 1e-3) << i;
            EXPECT_NEAR(l.starts[i].y, centreY + r * std::sin(double(a)), 1e-3) << i;
        }
    }
}

TEST(AreaDisk, AxesSpanTheirFixedEnds) {
    camera cam = pristine();
    std::vector<Loop> axes;
    for (const auto& l : loopsOf(capturePanel(cam)))
        if (l.starts.size() == 2 && isColour(l.colour, 1, 1, 1)) axes.push_back(l);
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_FLOAT_EQ(axes[0].starts[0].x, centreX);
    EXPECT_FLOAT_EQ(axes[0].starts[0].y, 60);
    EXPECT_FLOAT_EQ(axes[0].starts[1].x, centreX);
    EXPECT_FLOAT_EQ(axes[0].starts[1].y, 450);
    EXPECT_FLOAT_EQ(axes[1].starts[0].x, 512 + 60);
    EXPECT_FLOAT_EQ(axes[1].starts[0].y, centreY);
    EXPECT_FLOAT_EQ(axes[1].starts[1].x, 512 + 450);
    EXPECT_FLOAT_EQ(axes[1].starts[1].y, centreY);
}

TEST(AreaDisk, RimIsDrawnFivePixelsWideAndTheAxesOnePixel) {
    camera cam = pristine();
    const Picture pic = showPanel(cam);
    const auto isWhite = [](gltest::Rgb p) { return p.r == 255 && p.g == 255 && p.b == 255; };
    // Ten pixels right of the top, the two rim circles cross at heights 436.7 and 438.7; five
    // pixels wide they fill the rows 435 to 440 between them.
    for (int y = 435; y <= 440; ++y) EXPECT_TRUE(isWhite(pic.at(778, y))) << y;
    // The vertical axis, 80 pixels above the centre, between the 66 and 97 circles.
    int white = 0;
    for (int x = 758; x <= 778; ++x) white += isWhite(pic.at(x, 336));
    EXPECT_EQ(white, 1);
}

TEST(AreaDisk, CylinderCircleAtNinetyDegreesLiesOnTheInnerRim) {
    camera cam = pristine();
    cam.cylPlaneAngle = 90;
    const auto loops = loopsOf(capturePanel(cam));
    ASSERT_FALSE(loops.empty());
    const Loop& green = loops.back();
    ASSERT_EQ(green.starts.size(), 100u);
    EXPECT_TRUE(isColour(green.colour, 0, 0.7f, 0));
    for (const auto& v : green.starts) EXPECT_NEAR(radiusOf(v), 181, 1e-3);
    const auto texts = panelTexts(cam);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "90");
    EXPECT_FLOAT_EQ(texts.back().x, 258);
    EXPECT_FLOAT_EQ(texts.back().y, 226);
}

TEST(AreaDisk, MarkersSitAtTheCentreForNormalAndOnTheRimForGrazingLight) {
    const struct {
        float theta;
        float offset;  // 256 sin(theta / 2)
    } cases[] = {{0, 0}, {90, 181.019336f}};
    for (const auto& c : cases) {
        camera cam = pristine();
        cam.incidentTheta = c.theta;
        const auto points = pointsOf(capturePanel(cam));
        ASSERT_EQ(points.size(), 6416u + 2);
        const Vertex& red = points[6416];
        const Vertex& yellow = points[6417];
        EXPECT_TRUE(isColour(red, 1, 0, 0)) << c.theta;
        EXPECT_TRUE(isColour(yellow, 1, 1, 0)) << c.theta;
        EXPECT_NEAR(red.x, centreX + c.offset, 1e-3) << c.theta;
        EXPECT_NEAR(yellow.x, centreX - c.offset, 1e-3) << c.theta;
        EXPECT_FLOAT_EQ(red.y, centreY);
        EXPECT_FLOAT_EQ(yellow.y, centreY);
    }
    // Drawn second, the yellow marker covers the red one; (769, 258) is clear of the blue
    // diameter along y = 256.
    camera cam = pristine();
    cam.incidentTheta = 0;
    const gltest::Rgb p = showPanel(cam).at(769, 258);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 0);
}

TEST(AreaDisk, CutPlaneTraceIsADiameterAtItsAngleWithItsLabelBeyondTheFirstEnd) {
    // Half the diameter is 0.4 W = 204.8 pixels.
    const struct {
        float angle;
        float dx, dy;
        const char* label;
    } cases[] = {{0, 204.8f, 0, " 0"}, {90, 0, 204.8f, "90"}, {-90, 0, -204.8f, "-90"}};
    for (const auto& c : cases) {
        camera cam = pristine();
        cam.cutPlaneAngle = c.angle;
        const auto prims = capturePanel(cam);
        const Primitive* blue = nullptr;
        for (const auto& p : prims)
            if (p.kind == Primitive::line && isColour(p.v[0], 0, 0, 1)) blue = &p;
        ASSERT_NE(blue, nullptr) << c.angle;
        EXPECT_NEAR(blue->v[0].x, centreX + c.dx, 1e-3) << c.angle;
        EXPECT_NEAR(blue->v[0].y, centreY + c.dy, 1e-3) << c.angle;
        EXPECT_NEAR(blue->v[1].x, centreX - c.dx, 1e-3) << c.angle;
        EXPECT_NEAR(blue->v[1].y, centreY - c.dy, 1e-3) << c.angle;

        const auto texts = panelTexts(cam);
        ASSERT_GE(texts.size(), 2u);
        const gltest::Text& t = texts[texts.size() - 2];
        EXPECT_EQ(t.text, c.label);
        EXPECT_NEAR(t.x, 256 + c.dx + 3, 1e-3) << c.angle;
        EXPECT_NEAR(t.y, 256 + c.dy, 1e-3) << c.angle;
    }
}

TEST(AreaDisk, LabelsOfTheDefaultState) {
    camera cam = pristine();
    const auto texts = panelTexts(cam);
    // The Phong peak is 52 x 0.07 / 2 pi + 0.6 / pi = 0.770; the cell nearest to it 0.767.
    const gltest::Text want[] = {
        {70, 472, "min=0.00"}, {392, 472, "max=0.77"}, {258, 246, "0"},
        {258, 202, "20"},      {258, 149, "45"},       {258, 118, "60"},
        {258, 80, "90"},       {463.8f, 256, " 0"},    {258, 226, "30"},
    };
    ASSERT_EQ(texts.size(), std::size(want));
    for (size_t k = 0; k < texts.size(); ++k) {
        EXPECT_EQ(texts[k].text, want[k].text);
        EXPECT_NEAR(texts[k].x, want[k].x, 1e-3) << want[k].text;
        EXPECT_NEAR(texts[k].y, want[k].y, 1e-3) << want[k].text;
    }
    gltest::expectGlClean("after the labels");
}

}  // namespace
