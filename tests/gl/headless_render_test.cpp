// The headless frame against the window: in every state, the picture drawn without a window
// system is the one the viewer's window shows, byte for byte.

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gl_fixture.h"
#include "headless/context.h"
#include "headless/render.h"
#include "viewer/camera.h"

namespace {

// Every field a frame reads, at the value the viewer starts with; the counter off.
void toStart(camera& c) {
    c.viewRotZ = 0;
    c.viewRotX = -45;
    c.viewDistance = 1.7f;
    c.incidentTheta = 30;
    c.incidentPhi = 180;
    c.brdfScale = 1;
    c.seeFps = false;
    c.wireframeMode = 2;
    c.leftView = false;
    c.cutPlaneAngle = 0;
    c.cylPlaneAngle = 30;
    c.currentModel = c.phong;
}

struct state {
    const char* name;
    std::function<void(camera&)> apply;
};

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
    };
    return all;
}

// One camera per size for the headless frames. Each frame gets a context of its own, as the
// companion program does, so the fixed state is set afresh in it.
camera& headlessCamera(int width, int height) {
    static std::map<std::pair<int, int>, camera*> cameras;
    camera*& c = cameras[{width, height}];
    if (c == nullptr) {
        c = new camera(width, height);
    } else {
        c->gpuInit();
    }
    return *c;
}

// The frame of a state drawn headless, with the counter switched on, which it must leave out.
rgbImage renderHeadless(int width, int height, const state& s) {
    rgbImage image;
    gltest::withoutWindowContext([&] {
        std::string reason;
        const std::unique_ptr<headlessContext> ctx = headlessContext::create(width, height, reason);
        if (!ctx) {
            ADD_FAILURE() << s.name << ": " << reason;
            return;
        }
        camera& cam = headlessCamera(width, height);
        toStart(cam);
        s.apply(cam);
        cam.seeFps = true;
        image = renderFrame(cam);
        EXPECT_TRUE(cam.seeFps) << s.name << ": the camera's counter setting is given back";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << s.name;
    });
    return image;
}

// The window's frame of a state, as the X server shows it.
std::vector<unsigned char> renderWindow(camera& cam, int width, int height, const state& s) {
    toStart(cam);
    s.apply(cam);
    cam.gpuDrawScene();
    return gltest::frontBuffer(width, height);
}

// The window's rows run from the bottom, the headless picture's from the top.
void expectSameFrame(const std::vector<unsigned char>& window, const rgbImage& headless,
                     const std::string& what) {
    ASSERT_EQ(headless.rgb.size(), window.size()) << what;
    const int w = headless.width, h = headless.height;
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = &window[static_cast<size_t>(h - 1 - y) * w * 3];
        for (int x = 0; x < w; ++x) {
            if (std::equal(row + 3 * x, row + 3 * x + 3, headless.at(x, y))) continue;
            if (differing++ == 0) firstX = x, firstY = y;
        }
    }
    EXPECT_EQ(differing, 0) << what << ": first at (" << firstX << ", " << firstY
                            << ") from the top left";
}

camera& windowCamera() {
    static camera* c = new camera(1024, 512);
    return *c;
}

TEST(HeadlessRender, EveryStateDrawsTheWindowsFrame) {
    camera& cam = windowCamera();
    for (const state& s : states()) {
        const std::vector<unsigned char> window = renderWindow(cam, 1024, 512, s);
        const rgbImage headless = renderHeadless(1024, 512, s);
        const std::vector<unsigned char> window2 = renderWindow(cam, 1024, 512, s);
        const rgbImage headless2 = renderHeadless(1024, 512, s);
        EXPECT_EQ(window, window2) << "window repeat " << s.name;
        EXPECT_EQ(headless.rgb, headless2.rgb) << "headless repeat " << s.name;
        EXPECT_EQ(headless.width, 1024);
        EXPECT_EQ(headless.height, 512);
        expectSameFrame(window, headless, s.name);
    }
    gltest::expectGlClean("after the frames");
}

void noDisplay() {}

// Other window sizes, each in a window of its own at the screen's corner (the fixture's window
// is 1024 x 512); an odd size leaves a column that belongs to neither half.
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
        glutInitWindowSize(w, h);
        glutInitWindowPosition(0, 0);
        const int win = glutCreateWindow("Lobescope");
        glutDisplayFunc(noDisplay);
        for (int i = 0; i < 20; ++i) glutMainLoopEvent();
        camera& cam = *new camera(static_cast<unsigned short>(w), static_cast<unsigned short>(h));
        for (const state& s : {states()[0], states()[7]}) {
            const std::vector<unsigned char> window = renderWindow(cam, w, h, s);
            expectSameFrame(window, renderHeadless(w, h, s), size + ", " + s.name);
        }
        glutDestroyWindow(win);
        glutSetWindow(fixtureWindow);
        for (int i = 0; i < 5; ++i) glutMainLoopEvent();
    }
}

}  // namespace
