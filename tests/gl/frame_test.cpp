// The frame: fixed GL state, panel layout, the 2D panel convention and the 3D view.

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "gl_fixture.h"
#include "math/pfloat.h"
#include "support/start_camera.h"
#include "viewer/camera.h"

using gltest::Primitive;

namespace {

// Every glViewport and buffer swap the frame makes is logged by interposing the two entry
// points in this binary. While a feedback capture runs, each viewport change also leaves a
// pass-through marker in the feedback stream, so the primitives can be split by panel.
struct Call {
    enum Kind { viewport, swap } kind;
    int x, y, w, h;
    bool operator==(const Call& o) const {
        return kind == o.kind && x == o.x && y == o.y && w == o.w && h == o.h;
    }
};
std::vector<Call>* callLog = nullptr;

void PrintTo(const Call& c, std::ostream* os) {
    if (c.kind == Call::swap) {
        *os << "swap";
    } else {
        *os << "viewport(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ")";
    }
}

Call vp(int x, int y, int w, int h) {
    return {Call::viewport, x, y, w, h};
}
const Call swapCall{Call::swap, 0, 0, 0, 0};

}  // namespace

extern "C" void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    using Fn = void (*)(GLint, GLint, GLsizei, GLsizei);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glViewport"));
    real(x, y, w, h);
    if (callLog) {
        callLog->push_back(vp(x, y, w, h));
        glPassThrough(static_cast<GLfloat>(callLog->size()));
    }
}

extern "C" void glutSwapBuffers() {
    using Fn = void (*)();
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    if (callLog) callLog->push_back(swapCall);
    real();
}

namespace {

// Blending is off until the first solid lobe switches it on, so it is read as the
// constructor leaves it, whichever test makes the camera.
bool blendAfterInit = true;

camera& cam() {
    static camera* c = [] {
        camera* made = new camera(1024, 512);
        blendAfterInit = glIsEnabled(GL_BLEND);
        return made;
    }();
    return *c;
}

// Draws one frame and returns what the window shows after its swap, row by row from the
// bottom, 3 bytes a pixel.
std::vector<unsigned char> showFrame() {
    cam().gpuDrawScene();
    return gltest::frontBuffer();
}

gltest::Rgb pixelAt(const std::vector<unsigned char>& fb, int x, int y) {
    const unsigned char* p = &fb[(static_cast<size_t>(y) * 1024 + x) * 3];
    return {p[0], p[1], p[2]};
}

std::vector<Call> logFrame() {
    std::vector<Call> log;
    callLog = &log;
    cam().gpuDrawScene();
    callLog = nullptr;
    return log;
}

// The frame's primitives, split at every viewport change; the first group precedes the first
// viewport.
std::vector<std::vector<Primitive>> captureByViewport() {
    std::vector<Call> log;
    callLog = &log;
    const std::vector<Primitive> prims = gltest::capture([] { cam().gpuDrawScene(); });
    callLog = nullptr;
    std::vector<std::vector<Primitive>> parts(1);
    for (const Primitive& p : prims) {
        if (p.kind == Primitive::passThrough) {
            parts.emplace_back();
        } else {
            parts.back().push_back(p);
        }
    }
    return parts;
}

bool isLine(const Primitive& p) {
    return p.kind == Primitive::line || p.kind == Primitive::lineReset;
}

// Column-major 4 x 4 matrices, as GL and gluProject take them.
struct Mat {
    double m[16];
};

Mat identity() {
    Mat r{};
    for (int i = 0; i < 4; ++i) r.m[i * 5] = 1;
    return r;
}

Mat operator*(const Mat& a, const Mat& b) {
    Mat r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r.m[c * 4 + row] += a.m[k * 4 + row] * b.m[c * 4 + k];
    return r;
}

Mat translation(double x, double y, double z) {
    Mat r = identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Mat rotationX(double deg) {
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    Mat r = identity();
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

Mat rotationZ(double deg) {
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    Mat r = identity();
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

// Perspective of 45 degrees vertically, aspect 1, near 0.1, far 10: f = cot(22.5 degrees),
// depth terms (far + near) / (near - far) and 2 far near / (near - far).
Mat perspective45() {
    const double f = 1 / std::tan(22.5 * M_PI / 180), n = 0.1, fa = 10;
    Mat r{};
    r.m[0] = f;
    r.m[5] = f;
    r.m[10] = (fa + n) / (n - fa);
    r.m[11] = -1;
    r.m[14] = 2 * fa * n / (n - fa);
    return r;
}

// The viewing transform: shifted left and down, pushed away by the distance, tilted about x,
// turned about the normal. The default view is 1.7 away, tilted by -45 and not turned.
struct View {
    double distance, rotX, rotZ;
};
const View defaultView{1.7, -45, 0};

struct Win {
    double x, y, z;
};

// Where a scene point of the 3D view lands in the window (the left half's viewport).
Win project3D(const View& view, double x, double y, double z) {
    const Mat mv = translation(-0.1, -0.15, 0) * translation(0, 0, -view.distance) *
                   rotationX(view.rotX) * rotationZ(view.rotZ);
    const Mat pr = perspective45();
    const GLint viewport[4] = {0, 0, 512, 512};
    Win w{};
    gluProject(x, y, z, mv.m, pr.m, viewport, &w.x, &w.y, &w.z);
    return w;
}

void expectAt(const gltest::Vertex& v, const Win& w, const char* what) {
    EXPECT_NEAR(v.x, w.x, 0.01) << what;
    EXPECT_NEAR(v.y, w.y, 0.01) << what;
    EXPECT_NEAR(v.z, w.z, 1e-4) << what;
}

void expectColour(const gltest::Vertex& v, float r, float g, float b, double tol,
                  const char* what) {
    EXPECT_NEAR(v.r, r, tol) << what;
    EXPECT_NEAR(v.g, g, tol) << what;
    EXPECT_NEAR(v.b, b, tol) << what;
    EXPECT_NEAR(v.a, 1, tol) << what;
}

class FrameTest : public testing::Test {
  protected:
    void SetUp() override { resetToStart(cam()); }
    void TearDown() override { gltest::expectGlClean("after the test"); }
};

// None of this state changes in a frame.
TEST_F(FrameTest, InitSetsTheFixedState) {
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    const Mat expected = perspective45();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected.m[i], 1e-6) << "projection " << i;

    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(std::vector<float>(clear, clear + 4), (std::vector<float>{1, 1, 1, 1}));

    struct IntState {
        GLenum name;
        GLint value;
    };
    const IntState ints[] = {
        {GL_SHADE_MODEL, GL_SMOOTH},    {GL_DEPTH_FUNC, GL_LEQUAL},
        {GL_CULL_FACE_MODE, GL_BACK},   {GL_FRONT_FACE, GL_CCW},
        {GL_BLEND_SRC, GL_SRC_ALPHA},   {GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA},
        {GL_MATRIX_MODE, GL_MODELVIEW},
    };
    for (const IntState& s : ints) {
        GLint v = 0;
        glGetIntegerv(s.name, &v);
        EXPECT_EQ(v, s.value) << "state 0x" << std::hex << s.name;
    }
    struct Switch {
        GLenum cap;
        bool on;
    };
    const Switch switches[] = {
        {GL_DEPTH_TEST, true}, {GL_CULL_FACE, true}, {GL_LIGHTING, true},        {GL_LIGHT0, true},
        {GL_LIGHT1, true},     {GL_LIGHT2, false},   {GL_COLOR_MATERIAL, false},
    };
    for (const Switch& s : switches)
        EXPECT_EQ(glIsEnabled(s.cap) == GL_TRUE, s.on) << "capability 0x" << std::hex << s.cap;
    EXPECT_FALSE(blendAfterInit);

    // Ambient and diffuse as set; the specular colours keep their defaults (light 0 white,
    // light 1 black).
    struct LightColour {
        GLenum light, param;
        float v[4];
    };
    const LightColour colours[] = {
        {GL_LIGHT0, GL_AMBIENT, {0.1f, 0.1f, 0.1f, 1}},
        {GL_LIGHT0, GL_DIFFUSE, {0.3f, 0.3f, 0.3f, 1}},
        {GL_LIGHT0, GL_SPECULAR, {1, 1, 1, 1}},
        {GL_LIGHT1, GL_AMBIENT, {0, 0, 0, 1}},
        {GL_LIGHT1, GL_DIFFUSE, {1.2f, 1.2f, 1.2f, 1}},
        {GL_LIGHT1, GL_SPECULAR, {0, 0, 0, 1}},
    };
    for (const LightColour& c : colours) {
        GLfloat v[4];
        glGetLightfv(c.light, c.param, v);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(v[i], c.v[i])
                << "light 0x" << std::hex << c.light << " param 0x" << c.param;
    }
}

// The panels' viewports come in the drawing order, from the stored size; the counter's
// whole-window viewport comes last, just before the one swap that ends the frame.
TEST_F(FrameTest, EachLayoutSetsItsViewportsThenSwapsOnce) {
    const Call upperLeft = vp(0, 256, 512, 256), lowerLeft = vp(0, 0, 512, 256);
    const Call right = vp(512, 0, 512, 512), left3D = vp(0, 0, 512, 512);
    EXPECT_EQ(logFrame(), (std::vector<Call>{upperLeft, lowerLeft, right, swapCall}));

    cam().leftView = true;
    EXPECT_EQ(logFrame(), (std::vector<Call>{left3D, right, swapCall}));

    cam().seeFps = true;
    EXPECT_EQ(logFrame(), (std::vector<Call>{left3D, right, vp(0, 0, 1024, 512), swapCall}));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 1024, 512}));
}

// Panel units: x from 0 to 512 across every panel, y from 0 to 512 up it. In the right half a
// unit is a pixel from the window's middle; in a half-height left panel y is halved.
TEST_F(FrameTest, PanelUnitsLandOnTheRightPixels) {
    const std::vector<Call> log = logFrame();
    ASSERT_EQ(log.size(), 4u);
    struct Case {
        Call panel;
        float px, py;
        double wx, wy;
    };
    const Case cases[] = {
        {log[0], 100, 200, 100, 256 + 100},  // upper left: y/2 above its bottom edge at 256
        {log[0], 400, 50, 400, 256 + 25},   {log[1], 100, 200, 100, 100},
        {log[1], 512, 512, 512, 256},        // the panel's top right corner
        {log[2], 100, 200, 512 + 100, 200},  // right half: x right of the middle, y up
        {log[2], 400, 50, 512 + 400, 50},
    };
    for (const Case& c : cases) {
        const auto prims = gltest::capture([&] {
            glViewport(c.panel.x, c.panel.y, c.panel.w, c.panel.h);
            cam().gpuBeginView2D();
            glBegin(GL_POINTS);
            glVertex2f(c.px, c.py);
            glEnd();
            cam().gpuEndView2D();
        });
        ASSERT_EQ(prims.size(), 1u);
        EXPECT_NEAR(prims[0].v[0].x, c.wx, 1e-3)
            << c.px << ", " << c.py << " in panel " << c.panel.y;
        EXPECT_NEAR(prims[0].v[0].y, c.wy, 1e-3)
            << c.px << ", " << c.py << " in panel " << c.panel.y;
        // The plane z = 0 sits in the middle of the depth range.
        EXPECT_NEAR(prims[0].v[0].z, 0.5, 1e-6);
    }
}

// Inside a panel: no lighting, identity modelview, a 2D projection, both old matrices saved;
// depth test and culling stay on. Closing it gives the 3D matrices back and lighting on.
TEST_F(FrameTest, PanelSavesAndRestoresTheMatrices) {
    cam().gpuBeginView();
    GLfloat mv3D[16], pr3D[16], m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv3D);
    glGetFloatv(GL_PROJECTION_MATRIX, pr3D);

    cam().gpuBeginView2D();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint mode = 0, mvDepth = 0, prDepth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &mvDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &prDepth);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(mvDepth, 2);
    EXPECT_EQ(prDepth, 2);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const Mat id = identity();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], id.m[i]) << "modelview " << i;
    // gluOrtho2D(0, 512, 0, 512): scale 2/512 on x and y, -1 on z, shift -1 on x and y.
    const float ortho[16] = {2.0f / 512, 0, 0, 0, 0, 2.0f / 512, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], ortho[i], 1e-7) << "projection " << i;

    cam().gpuEndView2D();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], mv3D[i]) << "modelview " << i;
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], pr3D[i]) << "projection " << i;
}

void resizeWindow(int w, int h) {
    glutReshapeWindow(w, h);
    for (int i = 0; i < 200; ++i) {
        glutMainLoopEvent();
        if (glutGet(GLUT_WINDOW_WIDTH) == w && glutGet(GLUT_WINDOW_HEIGHT) == h) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    glutMainLoopEvent();
}

// The layout comes from the stored size: after the window is resized (and GLUT's default
// reshape has set a viewport of its own) every panel keeps its pixels.
TEST_F(FrameTest, ResizingTheWindowChangesNoViewport) {
    resizeWindow(700, 300);
    ASSERT_EQ(glutGet(GLUT_WINDOW_WIDTH), 700);
    EXPECT_EQ(logFrame(), (std::vector<Call>{vp(0, 256, 512, 256), vp(0, 0, 512, 256),
                                             vp(512, 0, 512, 512), swapCall}));
    cam().leftView = true;
    cam().seeFps = true;
    EXPECT_EQ(logFrame(), (std::vector<Call>{vp(0, 0, 512, 512), vp(512, 0, 512, 512),
                                             vp(0, 0, 1024, 512), swapCall}));
    resizeWindow(1024, 512);
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 1024);
}

// The lit colour of a surface corner at (x, y, -0.01), worked out from the lighting equation:
// global ambient 0.2 x material ambient 0.2 (both GL defaults) = 0.04; light 0: ambient 0.1 x 0.2
// = 0.02 plus diffuse 0.3 x 0.2 x cos 30 (it shines from the incident direction); light 1:
// diffuse 1.2 x 0.2 x the cosine towards the point (0, 0, 5); no specular (material 0).
double surfaceGrey(double x, double y) {
    const double lx = -x, ly = -y, lz = 5 + 0.01;
    const double cos1 = lz / std::sqrt(lx * lx + ly * ly + lz * lz);
    return 0.04 + 0.02 + 0.3 * 0.2 * std::cos(M_PI / 6) + 1.2 * 0.2 * cos1;
}

// The incident direction at 30 degrees from the normal and azimuth 180, and its mirror image.
const double sin30 = 0.5, cos30 = std::sqrt(3.0) / 2;

// The 3D view's primitives in order: the surface (the clipper hands its polygon on as
// triangles), the two directions as two segments each, then the lobe.
struct ViewParts {
    std::vector<Primitive> surface, directions, lobe;
};

ViewParts splitView(const std::vector<Primitive>& view) {
    ViewParts parts;
    size_t i = 0;
    while (i < view.size() && view[i].kind == Primitive::polygon)
        parts.surface.push_back(view[i++]);
    for (int k = 0; k < 4 && i < view.size(); ++k) parts.directions.push_back(view[i++]);
    parts.lobe.assign(view.begin() + static_cast<long>(i), view.end());
    return parts;
}

std::vector<Primitive> threeDViewPrimitives() {
    const auto parts = captureByViewport();
    // Before any viewport (nothing), the 3D view, the right panel.
    EXPECT_EQ(parts.size(), 3u);
    EXPECT_TRUE(parts[0].empty());
    return parts.size() > 1 ? parts[1] : std::vector<Primitive>{};
}

// A view turned about the normal and farther away, so that the whole surface is in sight and
// the order of the two rotations shows.
TEST_F(FrameTest, ThreeDViewDrawsTheSurfaceThenTheTwoDirections) {
    const View view{4, -60, 30};
    camera& c = cam();
    c.leftView = true;
    c.viewDistance = 4;
    c.viewRotX = -60;
    c.viewRotZ = 30;
    const ViewParts parts = splitView(threeDViewPrimitives());

    // The grey rectangle, lit: every vertex the clipper hands on is one of its corners, with
    // that corner's colour, and every corner shows.
    const double corners[4][2] = {{-0.3, -0.5}, {1.7, -0.5}, {1.7, 0.5}, {-0.3, 0.5}};
    EXPECT_EQ(parts.surface.size(), 2u);
    bool seen[4] = {false, false, false, false};
    for (const Primitive& p : parts.surface) {
        for (const gltest::Vertex& v : p.v) {
            int k = 0;
            for (; k < 4; ++k) {
                const Win w = project3D(view, corners[k][0], corners[k][1], -0.01);
                if (std::fabs(v.x - w.x) < 0.01 && std::fabs(v.y - w.y) < 0.01) break;
            }
            ASSERT_LT(k, 4) << "surface vertex at " << v.x << ", " << v.y;
            seen[k] = true;
            expectAt(v, project3D(view, corners[k][0], corners[k][1], -0.01), "surface corner");
            const float g = static_cast<float>(surfaceGrey(corners[k][0], corners[k][1]));
            expectColour(v, g, g, g, 2e-4, "surface corner");
        }
    }
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(seen[k]) << "corner " << k;

    // Each direction is a loop of two vertices: out to the unit point and back.
    struct Direction {
        double x;
        float r, g, b;
        const char* name;
    };
    const Direction directions[] = {{-sin30, 1, 1, 0, "incident, yellow"},
                                    {sin30, 1, 0, 0, "mirror, red"}};
    ASSERT_EQ(parts.directions.size(), 4u);
    const Win origin = project3D(view, 0, 0, 0);
    for (int d = 0; d < 2; ++d) {
        const Direction& dir = directions[d];
        const Win tip = project3D(view, dir.x, 0, cos30);
        const Primitive& out = parts.directions[2 * d];
        const Primitive& back = parts.directions[2 * d + 1];
        ASSERT_TRUE(isLine(out) && isLine(back)) << dir.name;
        expectAt(out.v[0], origin, dir.name);
        expectAt(out.v[1], tip, dir.name);
        expectAt(back.v[0], tip, dir.name);
        expectAt(back.v[1], origin, dir.name);
        for (const Primitive* p : {&out, &back})
            for (const gltest::Vertex& v : p->v) expectColour(v, dir.r, dir.g, dir.b, 0, dir.name);
    }
}

// How many pixels of colour c a line covers across its minor axis at window point w.
int runAcross(const std::vector<unsigned char>& fb, const Win& w, bool xMajor, gltest::Rgb c) {
    const auto is = [&](int x, int y) {
        const gltest::Rgb p = pixelAt(fb, x, y);
        return p.r == c.r && p.g == c.g && p.b == c.b;
    };
    const int x = static_cast<int>(w.x), y = static_cast<int>(w.y);
    int n = 0;
    for (int k = -6; k <= 6; ++k) n += xMajor ? is(x, y + k) : is(x + k, y);
    return n;
}

TEST_F(FrameTest, ThreeDViewShowsTheSurfaceAndLinesThreePixelsWide) {
    // A Lambert lobe at its smallest reflectance shrinks to a dot at the origin and hides
    // nothing.
    camera& c = cam();
    c.leftView = true;
    c.currentModel = c.lambert;
    c.lambert->changeParam(1, -1);
    const std::vector<unsigned char> fb = showFrame();
    c.lambert->changeParam(1, 0.6f);

    const Win origin = project3D(defaultView, 0, 0, 0);
    struct Direction {
        double x;
        gltest::Rgb colour;
        const char* name;
    };
    const Direction directions[] = {{-sin30, {255, 255, 0}, "yellow"}, {sin30, {255, 0, 0}, "red"}};
    for (const Direction& d : directions) {
        const Win tip = project3D(defaultView, d.x, 0, cos30);
        const bool xMajor = std::fabs(tip.x - origin.x) > std::fabs(tip.y - origin.y);
        // Both points lie inside the left half (the yellow line leaves it at about 0.8).
        for (double t : {0.3, 0.6}) {
            const Win at = project3D(defaultView, t * d.x, 0, t * cos30);
            EXPECT_EQ(runAcross(fb, at, xMajor, d.colour), 3) << d.name << " at " << t;
        }
    }

    // On the surface in front of the origin, away from both lines: an even grey between the
    // colours of its lit corners.
    const Win inside = project3D(defaultView, 0.3, -0.3, -0.01);
    const gltest::Rgb g = pixelAt(fb, static_cast<int>(inside.x), static_cast<int>(inside.y));
    EXPECT_EQ(g.r, g.g);
    EXPECT_EQ(g.g, g.b);
    EXPECT_GE(g.r, static_cast<int>(255 * surfaceGrey(1.7, 0.5)) - 1);
    EXPECT_LE(g.r, static_cast<int>(255 * surfaceGrey(-0.3, 0.5)) + 1);
    // Above the surface's far edge the white background shows.
    const Win beyond = project3D(defaultView, -0.3, 1.5, -0.01);
    const gltest::Rgb w = pixelAt(fb, static_cast<int>(beyond.x), static_cast<int>(beyond.y));
    EXPECT_EQ(w.r + w.g + w.b, 3 * 255);
}

// wireframeMode 0 draws the wireframe alone (line loops), 1 the solid lobe alone (polygons),
// 2 the solid first and the wireframe over it. The lobe's primitives follow the surface and
// the two directions in the 3D view's viewport.
TEST_F(FrameTest, WireframeModesDrawTheLobeWithTheRightPrimitivesInOrder) {
    camera& c = cam();
    c.leftView = true;
    c.brdfScale = 1.5f;
    // Whether the lobe mesh draws anything yet, asked of the mesh itself.
    const bool meshDraws = !gltest::capture([&] {
                                c.gpuBeginView();
                                glViewport(0, 0, 512, 512);
                                c.geom.drawIcosaedre(c.currentModel, pVect(0, 0, 1), 1, 2);
                            }).empty();

    const pVect d(pFloat::degRad(30), pFloat::degRad(180));
    struct Case {
        uint8_t mode;
        bool solid, wire;
        unsigned char lastDrawMode;
    };
    const Case cases[] = {{0, false, true, 2}, {1, true, false, 9}, {2, true, true, 2}};
    size_t solidCount[3] = {0, 0, 0}, wireCount[3] = {0, 0, 0};
    for (const Case& k : cases) {
        c.wireframeMode = k.mode;
        c.geom.drawMode = 0;
        const ViewParts parts = splitView(threeDViewPrimitives());
        ASSERT_EQ(parts.directions.size(), 4u);
        const std::vector<Primitive>& lobe = parts.lobe;
        size_t i = 0;
        size_t& polys = solidCount[k.mode];
        size_t& lines = wireCount[k.mode];
        while (i < lobe.size() && lobe[i].kind == Primitive::polygon) ++i, ++polys;
        while (i < lobe.size() && isLine(lobe[i])) ++i, ++lines;
        EXPECT_EQ(i, lobe.size()) << "mode " << int(k.mode) << ": the lobe is solid, then wire";
        if (meshDraws) {
            EXPECT_EQ(polys > 0, k.solid) << "mode " << int(k.mode);
            EXPECT_EQ(lines > 0, k.wire) << "mode " << int(k.mode);
        } else {
            EXPECT_EQ(polys + lines, 0u);
        }
        // The last drawing was handed the current model, the incident direction and the scale.
        EXPECT_EQ(c.geom.drawMode, k.lastDrawMode) << "mode " << int(k.mode);
        EXPECT_EQ(c.geom.model, c.currentModel);
        EXPECT_EQ(c.geom.incident.x, d.x);
        EXPECT_EQ(c.geom.incident.y, d.y);
        EXPECT_EQ(c.geom.incident.z, d.z);
        EXPECT_EQ(c.geom.scale, 1.5f);
    }
    // Both drawings in mode 2 are the same as the lone ones of modes 1 and 0. Mesa may hand on
    // a line loop in two pieces where its immediate-mode buffer happens to wrap, repeating a
    // segment, so the line counts only agree to a few segments.
    EXPECT_EQ(solidCount[2], solidCount[1]);
    EXPECT_LE(std::max(wireCount[2], wireCount[0]) - std::min(wireCount[2], wireCount[0]),
              wireCount[0] / 100);

    // The plots leave the lobe alone.
    c.leftView = false;
    c.geom.drawMode = 0;
    c.gpuDrawScene();
    EXPECT_EQ(c.geom.drawMode, 0);
}

}  // namespace
