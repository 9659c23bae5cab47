// Text on screen: the bitmap-string routine, the information block under the area disk and
// the frame-rate counter.

#include "viewer/text.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "brdf/models/principled.h"
#include "gl_fixture.h"
#include "viewer/bindings.h"
#include "viewer/camera.h"

using gltest::Primitive;

namespace {

camera& cam() {
    static camera* c = new camera(1024, 512);
    return *c;
}

// Draws one frame and returns what the window shows after its swap.
std::vector<unsigned char> showFrame() {
    cam().gpuDrawScene();
    return gltest::frontBuffer();
}

// One frame, seen both ways: its feedback primitives and the texts drawn in it.
struct Frame {
    std::vector<Primitive> prims;
    std::vector<gltest::Text> texts;
};

Frame captureFrame() {
    Frame f;
    f.texts =
        gltest::captureTexts([&] { f.prims = gltest::capture([] { cam().gpuDrawScene(); }); });
    return f;
}

// The last n primitives, which must all be bitmaps.
std::vector<gltest::Vertex> lastBitmaps(const std::vector<Primitive>& prims, size_t n) {
    std::vector<gltest::Vertex> out;
    if (prims.size() < n) return out;
    for (size_t i = prims.size() - n; i < prims.size(); ++i) {
        EXPECT_EQ(prims[i].kind, Primitive::bitmap) << "primitive " << i;
        if (prims[i].kind == Primitive::bitmap) out.push_back(prims[i].v[0]);
    }
    return out;
}

class TextTest : public testing::Test {
  protected:
    void SetUp() override {
        camera& c = cam();
        c.incidentTheta = 30;
        c.brdfScale = 1;
        c.seeFps = false;
        c.leftView = false;
        c.currentModel = c.phong;
        c.phong->Ks = 0.07f;
        c.phong->n = 50;
    }
    void TearDown() override { gltest::expectGlClean("after the test"); }
};

// In a whole-window 2D projection a raster position is a window position. Each character is
// one bitmap, started where the previous one's advance left the raster position, in the
// current colour, which the routine leaves alone.
TEST_F(TextTest, RenderBitmapStringDrawsOneBitmapPerCharacter) {
    void* const font = GLUT_BITMAP_HELVETICA_10;
    glViewport(0, 0, 1024, 512);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, 1024, 0, 512);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glColor3f(0.2f, 0.4f, 0.6f);

    char text[] = "Ab c";
    const auto prims = gltest::capture([&] { renderBitmapString(30, 40, 100, font, text); });
    ASSERT_EQ(prims.size(), 4u);
    float x = 30;  // raster position (x, h - y) = (30, 60)
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(prims[i].kind, Primitive::bitmap);
        EXPECT_FLOAT_EQ(prims[i].v[0].x, x) << "character " << i;
        EXPECT_FLOAT_EQ(prims[i].v[0].y, 60) << "character " << i;
        EXPECT_NEAR(prims[i].v[0].r, 0.2f, 1e-6);
        EXPECT_NEAR(prims[i].v[0].g, 0.4f, 1e-6);
        EXPECT_NEAR(prims[i].v[0].b, 0.6f, 1e-6);
        x += glutBitmapWidth(font, text[i]);
    }

    // An empty text draws nothing but still moves the raster position.
    char empty[] = "";
    EXPECT_TRUE(gltest::capture([&] { renderBitmapString(50, 10, 100, font, empty); }).empty());
    GLfloat raster[4], colour[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    EXPECT_FLOAT_EQ(raster[0], 50);
    EXPECT_FLOAT_EQ(raster[1], 90);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[0], 0.2f, 1e-6);
    EXPECT_NEAR(colour[2], 0.6f, 1e-6);

    glEnable(GL_LIGHTING);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// The block ends the right panel: the frame's last three texts at panel raster positions
// (10, 25), (10, 10) and (200, 10), which in the right half are window positions 512 further
// right; every character purple (0.3, 0, 0.3).
void expectInfoBlock(const std::string& angle, const std::string& scale, const std::string& model) {
    const Frame f = captureFrame();
    ASSERT_GE(f.texts.size(), 3u);
    const gltest::Text* t = &f.texts[f.texts.size() - 3];
    const std::string lines[3] = {angle, scale, model};
    const float panelX[3] = {10, 10, 200}, panelY[3] = {25, 10, 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i].text, lines[i]);
        EXPECT_FLOAT_EQ(t[i].x, panelX[i]) << lines[i];
        EXPECT_FLOAT_EQ(t[i].y, panelY[i]) << lines[i];
    }

    const auto bitmaps = lastBitmaps(f.prims, angle.size() + scale.size() + model.size());
    ASSERT_EQ(bitmaps.size(), angle.size() + scale.size() + model.size());
    size_t first = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(bitmaps[first].x, 512 + panelX[i]) << lines[i];
        EXPECT_FLOAT_EQ(bitmaps[first].y, panelY[i]) << lines[i];
        for (size_t k = first; k < first + lines[i].size(); ++k) {
            EXPECT_FLOAT_EQ(bitmaps[k].y, panelY[i]) << lines[i] << " character " << k - first;
            EXPECT_NEAR(bitmaps[k].r, 0.3f, 1e-6);
            EXPECT_EQ(bitmaps[k].g, 0);
            EXPECT_NEAR(bitmaps[k].b, 0.3f, 1e-6);
        }
        first += lines[i].size();
    }
}

TEST_F(TextTest, InfoBlockAtTheStart) {
    expectInfoBlock("Incident angle : 30", "BRDF scale : 1.00", "Phong : Kd=0.60   Ks=0.07   n=50");
}

TEST_F(TextTest, InfoBlockFollowsTheCommands) {
    camera& c = cam();
    for (int i = 0; i < 5; ++i) keyCommand(c, '+', 0);
    keyCommand(c, '2', 0);  // Ks + 0.01
    keyCommand(c, '3', 0);  // n + 2
    c.brdfScale = 2.5f;     // as a light-power drag leaves it
    expectInfoBlock("Incident angle : 35", "BRDF scale : 2.50", "Phong : Kd=0.60   Ks=0.08   n=52");

    for (int i = 0; i < 40; ++i) keyCommand(c, '=', 0);  // down to the floor of 0
    keyCommand(c, 'w', 0);                               // the next model
    expectInfoBlock("Incident angle :  0", "BRDF scale : 2.50",
                    "CookT : Kd=0.60   Fo=0.04   m=0.09");
}

// A model of many parameters beyond the viewer's four (the companion adds such models): its
// line is wrapped from x = 200 onto lines of the block read from the top, each within the
// panel, at most three, and the display status goes above them. Where the disk leaves room for
// fewer lines (a short window), the line is cut with "..." instead.
TEST_F(TextTest, ALongParameterLineWrapsOntoTheBlockAndIsCutWhereRoomEnds) {
    rPrincipled principled;
    camera& c = cam();
    c.currentModel = &principled;
    const std::string line = principled.paramValues();
    c.display.log = true;
    const Frame f = captureFrame();
    c.display.log = false;
    std::vector<gltest::Text> wrapped;
    std::string joined;
    for (const gltest::Text& t : f.texts) {
        if (t.x != 200) continue;
        wrapped.push_back(t);
        joined += (joined.empty() ? "" : "   ") + t.text;
        EXPECT_LE(200 + glutBitmapLength(GLUT_BITMAP_HELVETICA_10,
                                         reinterpret_cast<const unsigned char*>(t.text.c_str())),
                  512)
            << t.text;
    }
    EXPECT_EQ(joined, line) << "every value shown, in order";
    ASSERT_EQ(wrapped.size(), 3u);
    for (std::size_t k = 0; k < wrapped.size(); ++k)
        EXPECT_FLOAT_EQ(wrapped[k].y, 10 + 15 * (wrapped.size() - 1 - k));
    ASSERT_FALSE(f.texts.empty());
    EXPECT_EQ(f.texts.back().text, "Display: fr, log");
    EXPECT_FLOAT_EQ(f.texts.back().y, 55) << "above the wrapped line";

    // 1024 x 480: the disk's rim ends 59 pixels up, room for three lines, one of them the
    // status's; the parameter line gets two and is cut on the second.
    c.height = 480;
    c.display.log = true;
    const Frame small = captureFrame();
    c.display.log = false;
    c.height = 512;
    c.currentModel = c.phong;
    std::vector<std::string> cut;
    for (const gltest::Text& t : small.texts)
        if (t.x == 200) cut.push_back(t.text);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].substr(cut[1].size() - 3), "...");
    EXPECT_FLOAT_EQ(small.texts.back().y, 40);
}

bool isBlack(const std::vector<unsigned char>& fb, int x, int y) {
    const unsigned char* p = &fb[(static_cast<size_t>(y) * 1024 + x) * 3];
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

// The counter is drawn last in the frame, in black whatever the lighting, at window position
// (532, 452) in its own whole-window projection, and leaves the matrices as it found them and
// the viewport over the whole window.
TEST_F(TextTest, FrameRateCounterDrawnLastInBlack) {
    camera& c = cam();
    c.seeFps = true;

    // Its first frame starts the clock: no rate yet, only an empty text.
    Frame f = captureFrame();
    ASSERT_FALSE(f.texts.empty());
    EXPECT_EQ(f.texts.back().text, "");
    EXPECT_FLOAT_EQ(f.texts.back().x, 532);
    EXPECT_FLOAT_EQ(f.texts.back().y, 452);
    for (const Primitive& p : f.prims)
        EXPECT_FALSE(p.kind == Primitive::bitmap && p.v[0].y == 452) << "a character of no rate";

    // More than a second later the next frame shows the rate of the two frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    f = captureFrame();
    ASSERT_FALSE(f.texts.empty());
    const std::string rate = f.texts.back().text;
    ASSERT_EQ(rate.rfind("fps: ", 0), 0u) << rate;
    const double fps = std::atof(rate.c_str() + 5);
    EXPECT_GT(fps, 0);
    EXPECT_LE(fps, 2);  // two frames over more than 1000 ms
    EXPECT_FLOAT_EQ(f.texts.back().x, 532);
    EXPECT_FLOAT_EQ(f.texts.back().y, 452);
    const auto bitmaps = lastBitmaps(f.prims, rate.size());
    ASSERT_EQ(bitmaps.size(), rate.size());
    EXPECT_FLOAT_EQ(bitmaps[0].x, 532);
    EXPECT_FLOAT_EQ(bitmaps[0].y, 452);
    for (const gltest::Vertex& v : bitmaps) {
        EXPECT_EQ(v.r + v.g + v.b, 0) << "the rate is black, not lit";
        EXPECT_EQ(v.a, 1);
    }
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLfloat raster[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    EXPECT_EQ(raster[0], 0);
    EXPECT_EQ(raster[1], 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 1024, 512}));
    gltest::expectGlClean("after a frame with the counter");

    // On screen: with the counter, what changes around its position turns black, over what
    // the right panel drew there.
    const std::vector<unsigned char> with = showFrame();
    c.seeFps = false;
    const std::vector<unsigned char> without = showFrame();
    int changed = 0;
    for (int y = 446; y < 466; ++y) {
        for (int x = 526; x < 640; ++x) {
            const size_t i = (static_cast<size_t>(y) * 1024 + x) * 3;
            if (std::memcmp(&with[i], &without[i], 3) == 0) continue;
            ++changed;
            EXPECT_TRUE(isBlack(with, x, y)) << "pixel " << x << ", " << y;
        }
    }
    EXPECT_GE(changed, 20);
}

}  // namespace
