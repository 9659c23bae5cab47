// The headless frame against the window: in every state, the picture drawn without a window
// system is the one the viewer's window shows, byte for byte.

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/models/ggx.h"
#include "gl_fixture.h"
#include "headless/context.h"
#include "headless/glyphs.h"
#include "headless/png_codec.h"
#include "headless/render.h"
#include "headless/render_png.h"
#include "support/merl_writer.h"
#include "support/plain_window.h"
#include "support/start_camera.h"
#include "viewer/camera.h"

namespace {

struct state {
    const char* name;
    std::function<void(camera&)> apply;
};

// A GGX not symmetric about the plane of incidence, beside which a material B takes a whole
// disk of its own.
brdf* streaked() {
    static rGGX* m = [] {
        rGGX* g = new rGGX;
        g->alpha_u = 0.05f;
        g->alpha_v = 0.5f;
        return g;
    }();
    return m;
}

// A measured table whose channels differ, so that its sphere is in colour.
brdf* tinted() {
    static rMeasured* m = [] {
        const auto bytes = merlWriter::fileBytes(merlWriter::storedNumbers(
            [](int ih, int, int, int c) { return 300 + 4000 * std::exp(-ih / 5.0) * (3 - c); }));
        merlLoad r = parseMerlBytes(bytes.data(), bytes.size(), "tinted.binary");
        EXPECT_TRUE(r) << r.error;
        return new rMeasured(r.table);
    }();
    return m;
}

const std::vector<state>& states() {
    static const std::vector<state> all = {
        {"default", [](camera&) {}},
        {"Lambert", [](camera& c) { c.currentModel = c.lambert; }},
        {"Phong", [](camera& c) { c.currentModel = c.phong; }},
        {"Cook-Torrance", [](camera& c) { c.currentModel = c.cook; }},
        {"Oren-Nayar", [](camera& c) { c.currentModel = c.orenNayar; }},
        {"3D wireframe", [](camera& c) { c.leftView = true, c.wireframeMode = 0; }},
        {"3D solid", [](camera& c) { c.leftView = true, c.wireframeMode = 1; }},
        {"3D solid and wireframe", [](camera& c) { c.leftView = true, c.wireframeMode = 2; }},
        {"incident 0", [](camera& c) { c.incidentTheta = 0; }},
        {"incident 90", [](camera& c) { c.incidentTheta = 90; }},
        {"cone 90", [](camera& c) { c.cylPlaneAngle = 90; }},
        {"cut -90", [](camera& c) { c.cutPlaneAngle = -90; }},
        {"cut 90", [](camera& c) { c.cutPlaneAngle = 90; }},
        {"scale 10", [](camera& c) { c.brdfScale = 10; }},
        // Blending stays on once a solid lobe has been drawn, in the window's context but not
        // in a fresh headless one: the plots must not depend on it.
        {"default after the 3D view", [](camera&) {}},
        // The further left-half views, with a material B, each weight and log among them.
        {"halfdiff", [](camera& c) { c.planeView = leftHalf::halfDiff; }},
        {"halfdiff of Cook-Torrance beside Lambert at theta_h 20, cos-in, log",
         [](camera& c) {
             c.planeView = leftHalf::halfDiff;
             c.currentModel = c.cook;
             c.display.compare = c.lambert;
             c.display.weight = valueWeight::cosIn;
             c.display.log = true;
             c.thetaH = 20;
         }},
        {"slice", [](camera& c) { c.planeView = leftHalf::slice; }},
        {"slice beside Oren-Nayar, linear, viridis, cos-out, log, phi_d 30",
         [](camera& c) {
             c.planeView = leftHalf::slice;
             c.display.compare = c.orenNayar;
             c.sliceAxis = thetaHAxis::linear;
             c.sliceColours = colourMap::viridis;
             c.display.weight = valueWeight::cosOut;
             c.display.log = true;
             c.phiD = 30;
         }},
        {"polar", [](camera& c) { c.planeView = leftHalf::polar; }},
        {"polar beside Cook-Torrance, cut 40, cos-out, log",
         [](camera& c) {
             c.planeView = leftHalf::polar;
             c.display.compare = c.cook;
             c.cutPlaneAngle = 40;
             c.display.weight = valueWeight::cosOut;
             c.display.log = true;
         }},
        {"sphere", [](camera& c) { c.planeView = leftHalf::sphere; }},
        {"sphere of streaked A beside Lambert, exposure 1.5, azimuth 40",
         [](camera& c) {
             c.planeView = leftHalf::sphere;
             c.currentModel = streaked();
             c.display.compare = c.lambert;
             c.incidentPhi = 40;
             c.exposure = 1.5f;
         }},
        {"sphere of a measured table in colour, exposure -1, incident 60",
         [](camera& c) {
             c.planeView = leftHalf::sphere;
             c.currentModel = tinted();
             c.incidentTheta = 60;
             c.exposure = -1;
         }},
        {"streaked B beside Phong: two disks", [](camera& c) { c.display.compare = streaked(); }},
        {"streaked A beside Lambert at azimuth 150: two disks",
         [](camera& c) {
             c.currentModel = streaked();
             c.display.compare = c.lambert;
             c.incidentPhi = 150;
         }},
    };
    return all;
}

// One camera per size for the headless frames, made without GL as the companion program makes
// its own; renderPng keeps one context per size, so the frames of a size share one as in a sweep.
camera& headlessCamera(int width, int height) {
    static std::map<std::pair<int, int>, camera*> cameras;
    camera*& c = cameras[{width, height}];
    if (c == nullptr)
        c = new camera(static_cast<unsigned short>(width), static_cast<unsigned short>(height),
                       camera::withoutGpu());
    return *c;
}

// A panel of the frame of a state drawn headless and read back from its PNG bytes, with the
// counter switched on, which the picture must leave out.
rgbImage renderHeadless(int width, int height, const state& s, renderPanel which) {
    rgbImage image;
    gltest::withoutWindowContext([&] {
        camera& cam = headlessCamera(width, height);
        resetToStart(cam);
        s.apply(cam);
        cam.seeFps = true;
        std::string reason;
        const std::vector<unsigned char> png = renderPng(cam, which, reason);
        releaseHeadlessContext();
        EXPECT_TRUE(cam.seeFps) << s.name << ": the camera's counter setting is given back";
        if (png.empty()) {
            ADD_FAILURE() << s.name << ": " << reason;
        } else if (!decodePng(png.data(), png.size(), image, reason)) {
            ADD_FAILURE() << s.name << ": " << reason;
        }
    });
    return image;
}

// The window's frame of a state, as the X server shows it.
std::vector<unsigned char> renderWindow(camera& cam, int width, int height, const state& s) {
    resetToStart(cam);
    s.apply(cam);
    cam.gpuDrawScene();
    return gltest::frontBuffer(width, height);
}

// The headless picture (rows from the top) against columns [first, first + its width) of the
// window (rows from the bottom, width columns a row).
void expectSameFrame(const std::vector<unsigned char>& window, int width, int first,
                     const rgbImage& headless, const std::string& what) {
    const int w = headless.width, h = headless.height;
    ASSERT_EQ(window.size(), static_cast<size_t>(width) * h * 3) << what;
    ASSERT_LE(first + w, width) << what;
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = &window[(static_cast<size_t>(h - 1 - y) * width + first) * 3];
        for (int x = 0; x < w; ++x) {
            if (std::equal(row + 3 * x, row + 3 * x + 3, headless.at(x, y))) continue;
            if (differing++ == 0) firstX = x, firstY = y;
        }
    }
    EXPECT_EQ(differing, 0) << what << ": " << differing << " pixels differ, the first at ("
                            << firstX << ", " << firstY << ") from the panel's top left";
}

// The whole frame and each half of it, headless, against the window's frame of the same state.
void expectWindowsFrame(camera& windowCam, int width, int height, const state& s,
                        const std::string& what) {
    const std::vector<unsigned char> window = renderWindow(windowCam, width, height, s);
    const rgbImage whole = renderHeadless(width, height, s, renderPanel::both);
    EXPECT_EQ(whole.width, width) << what;
    EXPECT_EQ(whole.height, height) << what;
    expectSameFrame(window, width, 0, whole, what);
    const rgbImage left = renderHeadless(width, height, s, renderPanel::left);
    const rgbImage right = renderHeadless(width, height, s, renderPanel::right);
    // The left half is x in [0, width / 2), the right half the rest.
    EXPECT_EQ(left.width, width / 2) << what;
    EXPECT_EQ(right.width, width - width / 2) << what;
    expectSameFrame(window, width, 0, left, what + ", left half");
    expectSameFrame(window, width, width / 2, right, what + ", right half");
}

camera& windowCamera() {
    static camera* c = new camera(1024, 512);
    return *c;
}

TEST(HeadlessRender, EveryStateDrawsTheWindowsFrame) {
    camera& cam = windowCamera();
    for (const state& s : states()) expectWindowsFrame(cam, 1024, 512, s, s.name);
    gltest::expectGlClean("after the frames");
}

// Every character of every GLUT bitmap font, read from freeglut's tables, against GLUT's own
// routines: the same advance, and the same pixels drawn in the window.
TEST(HeadlessRender, GlyphsAreGlutsBitmapCharacters) {
    void* const fonts[] = {GLUT_BITMAP_8_BY_13,        GLUT_BITMAP_9_BY_15,
                           GLUT_BITMAP_TIMES_ROMAN_10, GLUT_BITMAP_TIMES_ROMAN_24,
                           GLUT_BITMAP_HELVETICA_10,   GLUT_BITMAP_HELVETICA_12,
                           GLUT_BITMAP_HELVETICA_18};
    const auto drawAll = [](void* font, void (*draw)(void*, int)) {
        return gltest::drawAndShow([&] {
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            glOrtho(0, 1024, 0, 512, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            glDisable(GL_LIGHTING);
            glColor3f(0.2f, 0.4f, 0.6f);
            for (int c = 0; c < 256; ++c) {
                if (c % 32 == 0) glRasterPos2f(3.5f, 490.0f - 15.0f * (c / 32));
                draw(font, c);
            }
            glEnable(GL_LIGHTING);
            glPopMatrix();
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        });
    };
    for (void* font : fonts) {
        for (int c = 0; c < 300; ++c)
            ASSERT_EQ(glyphWidth(font, c), c < 256 ? glutBitmapWidth(font, c) : 0) << c;
        const gltest::Picture glut = drawAll(font, glutBitmapCharacter);
        EXPECT_NE(std::count(glut.rgb.begin(), glut.rgb.end(), 255),
                  static_cast<std::ptrdiff_t>(glut.rgb.size()))
            << "GLUT drew no characters";
        EXPECT_EQ(drawAll(font, drawGlyph).rgb, glut.rgb);
    }
    gltest::expectGlClean("after the glyphs");
}

// Other window sizes, each in a window of its own at the screen's corner (the fixture's window
// is 1024 x 512); with an odd width the right half is the wider.
TEST(HeadlessRender, OtherSizesDrawTheWindowsFrame) {
    const int screenW = glutGet(GLUT_SCREEN_WIDTH), screenH = glutGet(GLUT_SCREEN_HEIGHT);
    const int fixtureWindow = glutGetWindow();
    const std::pair<int, int> sizes[] = {{1600, 800}, {801, 401}};
    for (const auto& [w, h] : sizes) {
        const std::string size = std::to_string(w) + " x " + std::to_string(h);
        if (w > screenW || h > screenH) {
            ADD_FAILURE() << "the screen is too small for a " << size << " window";
            continue;
        }
        const int win = openPlainWindow(w, h, 0, 0);
        camera& cam = *new camera(static_cast<unsigned short>(w), static_cast<unsigned short>(h));
        for (const state& s : {states()[0], states()[7]})
            expectWindowsFrame(cam, w, h, s, size + ", " + s.name);
        glutDestroyWindow(win);
        glutSetWindow(fixtureWindow);
        for (int i = 0; i < 5; ++i) glutMainLoopEvent();
    }
}

}  // namespace
