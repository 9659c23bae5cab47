// The display seam drawn in a real window: material B beside A in the plots, the disk and the
// lobe, the log display's axis, and the frame after the options have been on and off again.
// Panel placement as the frame draws it: the cut-plane plot in the upper-left viewport
// (0, 256, 512, 256), the cylinder plot in the lower-left one, the disk in (512, 0, 512, 512).
// Panel units run 0..512 both ways, so a plot point (x, y) lands at window (x, bottom + y / 2)
// and a disk point at (512 + x, y). The plots' frame is x0 = 25, y0 = 29, W = 472, H = 462.

#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "brdf/lambert.h"
#include "brdf/models/ggx.h"
#include "brdf/phong.h"
#include "gl_fixture.h"
#include "support/start_camera.h"
#include "viewer/camera.h"

namespace {

using gltest::Primitive;
using gltest::Vertex;

const double pi = 3.141592653589793;
const double deg = pi / 180;
const float x0 = 25, y0 = 29, W = 472, H = 462;

struct panel {
    int x, bottom, w, h;
    void (camera::*draw)();
};
const panel cutPanel{0, 256, 512, 256, &camera::gpuDrawBrdfCutPlane};
const panel cylinderPanel{0, 0, 512, 256, &camera::gpuDrawBrdfCylinderPlane};
const panel diskPanel{512, 0, 512, 512, &camera::gpuDrawBrdfAreaDisk};

void drawPanel(camera& cam, const panel& p) {
    glViewport(p.x, p.bottom, p.w, p.h);
    cam.gpuBeginView2D();
    (cam.*p.draw)();
    cam.gpuEndView2D();
}

std::vector<Primitive> capturePanel(camera& cam, const panel& p) {
    return gltest::capture([&] { drawPanel(cam, p); });
}

bool hasColour(const Vertex& v, float r, float g, float b) {
    return std::fabs(v.r - r) < 1e-3f && std::fabs(v.g - g) < 1e-3f && std::fabs(v.b - b) < 1e-3f;
}

// The line segments of one colour, in drawing order, optionally only left of a window x.
std::vector<std::pair<Vertex, Vertex>> segments(const std::vector<Primitive>& prims, float r,
                                                float g, float b, float belowX = 1e9f) {
    std::vector<std::pair<Vertex, Vertex>> out;
    for (const Primitive& p : prims) {
        if (p.kind != Primitive::line && p.kind != Primitive::lineReset) continue;
        if (!hasColour(p.v[0], r, g, b) || p.v[0].x >= belowX) continue;
        out.push_back({p.v[0], p.v[1]});
    }
    return out;
}

const float magenta[3] = {1, 0, 1};

std::vector<std::pair<Vertex, Vertex>> magentaSegments(const std::vector<Primitive>& prims) {
    return segments(prims, magenta[0], magenta[1], magenta[2]);
}

// Phong at its defaults (Kd 0.6, Ks 0.07, n 50) with the light at 30 degrees, azimuth 180, for
// an outgoing direction V: the lobe follows the cosine between L and V mirrored about the normal.
double phongDefault(double vx, double vy, double vz) {
    const double lx = -std::sin(30 * deg), lz = std::cos(30 * deg);
    const double c = -vx * lx + 0 * vy + vz * lz;
    const double lobe = c < 1e-6 ? 0 : 52 * 0.07 / (2 * pi) * std::pow(c, 50);
    return 0.6 / pi + lobe;
}

const double lambertDefault = 0.6 / pi;

class compareView : public ::testing::Test {
  protected:
    camera& cam = startCamera();
    rPhong twin;
    void TearDown() override {
        cam.display = displayOptions();
        cam.leftView = false;
        cam.wireframeMode = 2;
    }
};

// With B a second Phong with A's parameters, B's curve lies on A's vertex for vertex in both
// plots, and is drawn after it in its own colour.
TEST_F(compareView, CurvesOfBEqualToACoincide) {
    cam.display.compare = &twin;
    cam.incidentTheta = 45;
    cam.cutPlaneAngle = 20;
    struct {
        const panel& p;
        float r, g, b;
        size_t n;
    } plots[] = {{cutPanel, 0, 0, 1, 90}, {cylinderPanel, 0, 0.7f, 0, 359}};
    for (const auto& plot : plots) {
        const auto prims = capturePanel(cam, plot.p);
        const auto a = segments(prims, plot.r, plot.g, plot.b);
        const auto b = magentaSegments(prims);
        ASSERT_EQ(a.size(), plot.n);
        ASSERT_EQ(b.size(), plot.n);
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].first.x, b[k].first.x) << k;
            EXPECT_EQ(a[k].first.y, b[k].first.y) << k;
            EXPECT_EQ(a[k].second.y, b[k].second.y) << k;
        }
    }
}

// With B equal to A, every grey cell of the disk's lower half has the colour of its mirror
// image in the upper half: each cell is evaluated in its own direction, so the two agree to the
// rounding of the light's y, sin of a rounded pi, far below one grey level.
TEST_F(compareView, DiskWithBEqualToAIsMirrored) {
    cam.display.compare = &twin;
    cam.incidentTheta = 55;
    std::map<std::pair<int, int>, float> grey;
    for (const Primitive& p : capturePanel(cam, diskPanel)) {
        if (p.kind != Primitive::point) continue;
        const Vertex& v = p.v[0];
        if (v.r != v.g || v.g != v.b) continue;  // the coloured markers
        grey[{int(v.x), int(v.y)}] = v.r;
    }
    ASSERT_GT(grey.size(), 6000u);
    size_t pairs = 0;
    for (const auto& [at, value] : grey) {
        if (at.second >= 256) continue;
        const auto mirror = grey.find({at.first, 512 - at.second});
        ASSERT_NE(mirror, grey.end()) << at.first << " " << at.second;
        EXPECT_NEAR(mirror->second, value, 1e-6f * value) << at.first << " " << at.second;
        ++pairs;
    }
    EXPECT_EQ(2 * pairs, grey.size());
}

// Lambert as A against Phong as B, both at their defaults, light at 30 degrees: A's flat line
// at 0.6 / pi and B's curve at the Phong values, on one scale whose top is 1.03 (both stay
// under 1 1/sr).
TEST_F(compareView, LambertAgainstPhongCurvesAtTheirValues) {
    cam.currentModel = cam.lambert;
    cam.display.compare = cam.phong;
    const auto prims = capturePanel(cam, cutPanel);
    const auto a = segments(prims, 0, 0, 1);
    const auto b = magentaSegments(prims);
    ASSERT_EQ(a.size(), 90u);
    ASSERT_EQ(b.size(), 90u);
    const float top = 1.03f;
    for (size_t k = 0; k <= 90; ++k) {
        const Vertex& va = k < 90 ? a[k].first : a[89].second;
        const Vertex& vb = k < 90 ? b[k].first : b[89].second;
        const int i = 2 * int(k) - 90;
        const double x = x0 + (i + 90) * W / 180.0;
        const double v[3] = {std::sin(i * deg), 0, std::cos(i * deg)};
        EXPECT_NEAR(va.x, x, 1e-3);
        EXPECT_NEAR(vb.x, x, 1e-3);
        EXPECT_NEAR(va.y, 256 + (y0 + lambertDefault * H / top) / 2, 1e-3) << k;
        EXPECT_NEAR(vb.y, 256 + (y0 + phongDefault(v[0], v[1], v[2]) * H / top) / 2, 2e-3)
            << "k " << k;
    }
}

// The disk's pixels: Lambert's grey above the axis, Phong's below it, at cells between the
// overlays; then the same under the log display (grey = log10(v / 1e-3) / 6).
TEST_F(compareView, LambertAgainstPhongDiskPixels) {
    cam.currentModel = cam.lambert;
    cam.display.compare = cam.phong;
    // Cell centres (4i + 2, 4j + 2) in panel pixels, clear of circles, axes and markers.
    const int cells[][2] = {{338, 266}, {250, 330}, {338, 246}, {314, 246}, {346, 238}, {200, 180}};
    for (bool log : {false, true}) {
        cam.display.log = log;
        const gltest::Picture pic = gltest::drawAndShow([&] { drawPanel(cam, diskPanel); });
        for (const auto& c : cells) {
            const double u = (c[0] - 256) / 128.0, v = (c[1] - 256) / 128.0;
            const double r2 = u * u + v * v, s = std::sqrt(1 - r2 / 4);
            const double value =
                c[1] > 256 ? lambertDefault : phongDefault(u * s, std::fabs(v) * s, 1 - r2 / 2);
            const double shown = log ? std::log10(value / 1e-3) / 6 : value;
            const gltest::Rgb got = pic.at(512 + c[0], c[1]);
            EXPECT_NEAR(got.r, shown * 255, 1.0) << c[0] << " " << c[1] << " log " << log;
            EXPECT_EQ(got.r, got.g);
            EXPECT_EQ(got.g, got.b);
        }
    }
}

// The legends in both plots, A in its plot's colour and B in magenta, the halves' letters on the
// disk and the info block's line of what is on; none of them with everything off.
TEST_F(compareView, LegendsLettersAndInfoLine) {
    const auto textsOf = [&] {
        std::map<std::string, std::vector<gltest::Text>> byText;
        for (const gltest::Text& t : gltest::captureTexts([&] { cam.gpuDrawScene(); }))
            byText[t.text].push_back(t);
        return byText;
    };
    const std::string a = "A: Phong : Kd=0.60   Ks=0.07   n=50";
    const std::string b = std::string("B: ") + cam.cook->paramValues();
    auto texts = textsOf();
    for (const std::string& s : {a, b, std::string("A"), std::string("B")})
        EXPECT_EQ(texts.count(s), 0u) << s;
    for (const auto& [text, at] : texts) EXPECT_NE(text.rfind("Display", 0), 0u) << text;

    cam.display.compare = cam.cook;
    cam.display.weight = valueWeight::cosOut;
    texts = textsOf();
    ASSERT_EQ(texts[a].size(), 2u);
    ASSERT_EQ(texts[b].size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(texts[a][k].x, x0 + 8);
        EXPECT_FLOAT_EQ(texts[a][k].y, y0 + H - 44);
        EXPECT_FLOAT_EQ(texts[b][k].y, y0 + H - 68);
    }
    EXPECT_EQ(texts["1/sr * cos theta_o"].size(), 2u);
    ASSERT_EQ(texts["A"].size(), 1u);
    ASSERT_EQ(texts["B"].size(), 1u);
    EXPECT_GT(texts["A"][0].y, 256);
    EXPECT_LT(texts["B"][0].y, 256);
    const std::string status = "Display: fr * cos theta_o   " + b;
    ASSERT_EQ(texts[status].size(), 1u);
    EXPECT_FLOAT_EQ(texts[status][0].x, 10);
    EXPECT_FLOAT_EQ(texts[status][0].y, 40);

    // The legend's colours as they reach the rasteriser: A in blue in the cut-plane plot.
    const auto prims = capturePanel(cam, cutPanel);
    const auto plotTexts = gltest::captureTexts([&] { drawPanel(cam, cutPanel); });
    size_t first = 0;
    for (const gltest::Text& t : plotTexts) {
        if (t.text == a) break;
        first += t.text.size();
    }
    std::vector<Vertex> bitmaps;
    for (const Primitive& p : prims)
        if (p.kind == Primitive::bitmap) bitmaps.push_back(p.v[0]);
    ASSERT_LT(first + a.size() + b.size(), bitmaps.size() + 1);
    EXPECT_TRUE(hasColour(bitmaps[first], 0, 0, 1));
    EXPECT_TRUE(hasColour(bitmaps[first + a.size()], 1, 0, 1));
}

// Log display of the default Phong: its peak 0.7703 1/sr is 2.89 decades above the floor, under
// the fixed three, so the top is 1.03 x 0.5 and the decades 0.01, 0.1 and 1 are labelled at
// y0 + (k / 6) H / top - 7; the floor is stated in the unit.
TEST_F(compareView, LogAxisLabelsTheDecadesUnderTheTop) {
    cam.display.log = true;
    std::vector<gltest::Text> labels;
    bool unit = false;
    for (const gltest::Text& t : gltest::captureTexts([&] { drawPanel(cam, cutPanel); })) {
        if (t.text == "1/sr, log, floor 1e-3") unit = true;
        if (t.x == x0 - 23) labels.push_back(t);
    }
    EXPECT_TRUE(unit);
    const char* want[] = {"0.01", "0.1", "1"};
    ASSERT_EQ(labels.size(), 3u);
    const double top = 0.5 * 1.03;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(labels[k].text, want[k]);
        EXPECT_NEAR(labels[k].y, y0 + (k + 1) / 6.0 * H / top - 7, 1e-3);
    }
    // The curve's flat diffuse part at log10(0.190986 / 1e-3) / 6 (k = 0, grazing on the light's
    // side, is Phong's diffuse term alone).
    const auto curve = segments(capturePanel(cam, cutPanel), 0, 0, 1);
    ASSERT_EQ(curve.size(), 90u);
    EXPECT_NEAR(curve[0].first.y, 256 + (y0 + std::log10(lambertDefault / 1e-3) / 6 * H / top) / 2,
                2e-3);
}

// The 3D view with B equal to A: B's lobe as a wireframe in magenta, as many segments as A's
// black wireframe, drawn before A's solid; with B switched off no magenta at all.
TEST_F(compareView, LobeOfBIsAWireframeInItsColour) {
    cam.leftView = true;
    cam.display.compare = &twin;
    auto prims = gltest::capture([&] { cam.gpuDrawScene(); });
    const size_t black = segments(prims, 0, 0, 0, 511).size();
    EXPECT_GT(black, 1000u);
    EXPECT_EQ(magentaSegments(prims).size(), black);
    size_t firstMagenta = prims.size(), firstPolygon = prims.size();
    for (size_t k = 0; k < prims.size(); ++k) {
        if (prims[k].kind == Primitive::polygon && firstPolygon == prims.size()) firstPolygon = k;
        if (prims[k].kind == Primitive::line && hasColour(prims[k].v[0], 1, 0, 1) &&
            firstMagenta == prims.size())
            firstMagenta = k;
    }
    EXPECT_LT(firstMagenta, prims.size());
    cam.display.compare = nullptr;
    prims = gltest::capture([&] { cam.gpuDrawScene(); });
    EXPECT_EQ(magentaSegments(prims).size(), 0u);
    EXPECT_EQ(segments(prims, 0, 0, 0, 511).size(), black);
}

// Everything on and then off again leaves both frames pixel for pixel as before: no GL state, no
// lobe mapping and no colour stays behind.
TEST_F(compareView, OptionsOnAndOffAgainLeaveTheFramesAsTheyWere) {
    for (bool left : {false, true}) {
        cam.leftView = left;
        cam.gpuDrawScene();
        const std::vector<unsigned char> before = gltest::frontBuffer();
        cam.display.compare = cam.cook;
        cam.display.weight = valueWeight::cosIn;
        cam.display.log = true;
        cam.gpuDrawScene();
        const std::vector<unsigned char> on = gltest::frontBuffer();
        EXPECT_NE(on, before);
        cam.display = displayOptions();
        cam.gpuDrawScene();
        EXPECT_EQ(gltest::frontBuffer(), before) << "left view " << left;
        gltest::expectGlClean("after the frames");
    }
}

// A GGX whose roughness along the tangent is a tenth of that along the bitangent: not symmetric
// about the plane of incidence but at azimuths 0, 90, 180 and 270.
rGGX& streaked() {
    static rGGX* m = [] {
        rGGX* g = new rGGX;
        g->alpha_u = 0.05f;
        g->alpha_v = 0.5f;
        return g;
    }();
    return *m;
}

// Window pixels of the disk panel's grey cells as the feedback buffer gives them.
std::vector<Vertex> greyPoints(const std::vector<Primitive>& prims) {
    std::vector<Vertex> out;
    for (const Primitive& p : prims)
        if (p.kind == Primitive::point && p.v[0].r == p.v[0].g && p.v[0].g == p.v[0].b)
            out.push_back(p.v[0]);
    return out;
}

// Either material not symmetric about the plane of incidence: two whole disks of radius
// sqrt(2) 64 centred at panel (128, 256) and (384, 256), none of the panel's centre shaded;
// both symmetric: the one disk of radius sqrt(2) 128 about (256, 256), as it always was.
TEST_F(compareView, EitherMaterialNotSymmetricGivesTwoWholeDisks) {
    rGGX equal;
    equal.alpha_u = equal.alpha_v = 0.3f;
    struct {
        brdf* a;
        brdf* b;
        bool two;
    } cases[] = {{cam.lambert, &streaked(), true},
                 {&streaked(), cam.lambert, true},
                 {cam.lambert, &equal, false},
                 {cam.lambert, cam.phong, false}};
    for (const auto& c : cases) {
        cam.currentModel = c.a;
        cam.display.compare = c.b;
        const std::vector<Vertex> points = greyPoints(capturePanel(cam, diskPanel));
        size_t left = 0, right = 0, middle = 0, outside = 0;
        for (const Vertex& v : points) {
            const float x = v.x - 512, y = v.y - 256;
            const auto within = [&](float cx, float r) {
                return (x - cx) * (x - cx) + y * y <= r * r;
            };
            if (within(256, 30)) ++middle;
            const bool inTwo =
                within(128, 64 * std::sqrt(2.0f) + 1) || within(384, 64 * std::sqrt(2.0f) + 1);
            if (!inTwo) ++outside;
            if (within(128, 30)) ++left;
            if (within(384, 30)) ++right;
        }
        if (c.two) {
            EXPECT_EQ(middle, 0u);
            EXPECT_EQ(outside, 0u);
            EXPECT_GT(left, 150u);
            EXPECT_GT(right, 150u);
        } else {
            EXPECT_GT(middle, 150u);
            EXPECT_GT(outside, 3000u);
        }
    }
    cam.currentModel = cam.phong;
}

// Lambert beside the streaked GGX: the left disk's cells at Lambert's grey, the right disk's
// at B's value in the direction the right disk's cell stands for (u, v in units of 64 pixels
// from its own centre), both in cells clear of the overlays.
TEST_F(compareView, TwoDisksShowAOnTheLeftAndBOnTheRight) {
    cam.currentModel = cam.lambert;
    cam.display.compare = &streaked();
    cam.incidentPhi = 150;
    const gltest::Picture pic = gltest::drawAndShow([&] { drawPanel(cam, diskPanel); });
    const int offsets[][2] = {{22, 18}, {-22, -18}, {22, 34}, {-22, -34}, {-22, 18}};
    const double lx = std::sin(30 * deg) * std::cos(150 * deg);
    const double ly = std::sin(30 * deg) * std::sin(150 * deg);
    const pVect L(float(lx), float(ly), float(std::cos(30 * deg)));
    for (const auto& o : offsets) {
        const gltest::Rgb a = pic.at(512 + 128 + o[0], 256 + o[1]);
        EXPECT_NEAR(a.r, lambertDefault * 255, 1.0) << o[0] << " " << o[1];
        const double u = o[0] / 64.0, v = o[1] / 64.0;
        const double r2 = u * u + v * v, s = std::sqrt(1 - r2 / 4);
        pVect V(float(u * s), float(v * s), float(1 - r2 / 2));
        const double value = std::min(1.0f, streaked().fr(L, -V, pVect(0, 0, 1)));
        const gltest::Rgb b = pic.at(512 + 384 + o[0], 256 + o[1]);
        EXPECT_NEAR(b.r, value * 255, 1.0) << o[0] << " " << o[1];
        EXPECT_EQ(b.r, b.g);
    }
}

// No two of a disk's labels share a line where they could touch (10 pixels apart in y and 16
// in x, the 10-point font's height and two digits' width), with one disk and with two.
TEST_F(compareView, DiskLabelsKeepClearOfEachOther) {
    for (const bool two : {false, true}) {
        cam.currentModel = cam.lambert;
        cam.display.compare = two ? &streaked() : nullptr;
        cam.incidentPhi = 150;
        std::vector<gltest::Text> labels;
        for (const gltest::Text& t : gltest::captureTexts([&] { drawPanel(cam, diskPanel); }))
            if (t.text.size() <= 3) labels.push_back(t);  // not the scale's min= and max=
        EXPECT_GT(labels.size(), two ? 10u : 6u);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const gltest::Text &p = labels[i], &q = labels[j];
                EXPECT_FALSE(std::fabs(p.x - q.x) < 16 && std::fabs(p.y - q.y) < 10)
                    << two << ": " << p.text << " at " << p.x << "," << p.y << " and " << q.text
                    << " at " << q.x << "," << q.y;
            }
        }
    }
    cam.incidentPhi = 180;
    cam.currentModel = cam.phong;
}

// The streaked GGX alone, its disk read back: about the x axis it is mirror-symmetric with the
// light at azimuth 180 (D is even in H_y and the light lies in the xz plane), and not at 90
// (the lobe lies below the axis) nor at 150 (the narrow lobe is turned off the plane of
// incidence). Label columns right of the centre, white and non-grey pixels are left out.
TEST_F(compareView, StreakedGgxDiskIsNotMirroredAboutTheAxis) {
    cam.currentModel = &streaked();
    for (const float azimuth : {180.0f, 90.0f, 150.0f}) {
        cam.incidentPhi = azimuth;
        const gltest::Picture pic = gltest::drawAndShow([&] { drawPanel(cam, diskPanel); });
        int pairs = 0, differing = 0, largest = 0;
        for (int y = 2; y < 256; y += 4) {
            for (int x = 2; x < 512; x += 4) {
                if (x >= 254 && x <= 300) continue;
                const double u = (x - 256) / 128.0, v = (y - 256) / 128.0;
                if (u * u + v * v > 1.9) continue;
                const gltest::Rgb p = pic.at(512 + x, y), q = pic.at(512 + x, 512 - y);
                if (p.r != p.g || p.g != p.b || q.r != q.g || q.g != q.b) continue;
                if (p.r == 255 || q.r == 255) continue;
                ++pairs;
                const int d = std::abs(int(p.r) - int(q.r));
                largest = std::max(largest, d);
                if (d > 8) ++differing;
            }
        }
        EXPECT_GT(pairs, 2000) << azimuth;
        if (azimuth == 180.0f) {
            EXPECT_LE(largest, 1) << azimuth;
        } else {
            // Dozens of cells more than 8 grey levels off their mirror images, against none
            // by more than 1 at 180.
            EXPECT_GT(differing, 20) << azimuth;
            EXPECT_GT(largest, 20) << azimuth;
        }
    }
    cam.currentModel = cam.phong;
}

}  // namespace
