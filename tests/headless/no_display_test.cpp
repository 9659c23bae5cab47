// The headless picture on a machine without any window system: run with DISPLAY unset (ctest
// starts it through env -u DISPLAY), so that nothing of X can be reached. That it draws the
// window's pixels is the window tests' part; here: it draws at all, its text is drawn without
// GLUT's initialisation, the counter stays out, and a bad size is a reason, not an exit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "headless/render_png.h"
#include "headless/png_codec.h"
#include "viewer/camera.h"
#include "viewer/text.h"

namespace {

rgbImage decoded(const std::vector<unsigned char>& png) {
    rgbImage image;
    std::string reason;
    EXPECT_TRUE(decodePng(png.data(), png.size(), image, reason)) << reason;
    return image;
}

rgbImage render(camera& cam, renderPanel which) {
    std::string reason;
    const std::vector<unsigned char> png = renderPng(cam, which, reason);
    EXPECT_FALSE(png.empty()) << reason;
    return png.empty() ? rgbImage{} : decoded(png);
}

struct placedText {
    float x, y;  // raster position, pixels from the lower left
    std::string text;
};
std::vector<placedText>* placed = nullptr;
void recordText(float x, float y, const char* text) {
    placed->push_back({x, y, text});
}

// Pixels of the text's colour in the box where a line of 10-pixel Helvetica starting at the
// raster position (x, y) lies: up to 8 pixels above the baseline, 2 below, 5 a character wide.
int textPixels(const rgbImage& image, const placedText& t) {
    int n = 0;
    const int right = static_cast<int>(t.x) + 5 * static_cast<int>(t.text.size());
    for (int y = static_cast<int>(t.y) - 2; y <= static_cast<int>(t.y) + 8; ++y) {
        for (int x = static_cast<int>(t.x); x < right && x < image.width; ++x) {
            const unsigned char* p = image.at(x, image.height - 1 - y);
            n += p[0] == p[2] && (p[0] == 76 || p[0] == 77) && p[1] == 0;  // 0.3, 0, 0.3
        }
    }
    return n;
}

TEST(HeadlessWithoutDisplay, RunsWithoutAnyDisplay) {
    EXPECT_EQ(std::getenv("DISPLAY"), nullptr) << "run this test with DISPLAY unset";
}

TEST(HeadlessWithoutDisplay, DrawsTheFrameAndItsTextWithoutTheCounter) {
    camera cam(1024, 512, camera::withoutGpu());
    std::vector<placedText> texts;
    placed = &texts;
    setTextObserver(recordText);
    const rgbImage whole = render(cam, renderPanel::both);
    setTextObserver(nullptr);
    placed = nullptr;
    ASSERT_EQ(whole.width, 1024);
    ASSERT_EQ(whole.height, 512);

    // The information block: three lines in the right half's viewport (raster positions count
    // from its lower left corner), each drawn where it was placed, in its purple.
    int info = 0;
    for (placedText t : texts) {
        if (t.text.rfind("Incident angle", 0) != 0 && t.text.rfind("BRDF scale", 0) != 0 &&
            t.text.rfind("Phong", 0) != 0)
            continue;
        ++info;
        t.x += 512;
        EXPECT_GT(textPixels(whole, t), 20) << "no glyphs of \"" << t.text << "\"";
    }
    EXPECT_EQ(info, 3);

    // The counter would add a text in the right half's top; the picture is the same without it.
    cam.seeFps = true;
    EXPECT_EQ(render(cam, renderPanel::both).rgb, whole.rgb) << "the counter is left out";
    EXPECT_TRUE(cam.seeFps);
    cam.seeFps = false;

    const rgbImage left = render(cam, renderPanel::left), right = render(cam, renderPanel::right);
    ASSERT_EQ(left.width, 512);
    ASSERT_EQ(right.width, 512);
    for (int y = 0; y < 512; ++y) {
        ASSERT_EQ(0, std::memcmp(left.at(0, y), whole.at(0, y), 512 * 3)) << "row " << y;
        ASSERT_EQ(0, std::memcmp(right.at(0, y), whole.at(512, y), 512 * 3)) << "row " << y;
    }
}

// Frames of several sizes in turn, each size's context kept: a size drawn again gives the
// same picture as the first time.
TEST(HeadlessWithoutDisplay, SizesInTurnKeepTheirPictures) {
    camera small(300, 150, camera::withoutGpu()), large(1600, 800, camera::withoutGpu());
    small.leftView = large.leftView = true;
    const rgbImage first = render(small, renderPanel::both);
    EXPECT_EQ(render(large, renderPanel::both).width, 1600);
    const rgbImage again = render(small, renderPanel::both);
    EXPECT_EQ(first.width, 300);
    EXPECT_EQ(again.rgb, first.rgb);
}

TEST(HeadlessWithoutDisplay, ASizeWithoutPixelsOrBeyondTheLimitIsAReason) {
    for (const auto& [w, h] : {std::pair<int, int>{0, 512}, {1024, 0}, {65535, 65535}}) {
        camera cam(static_cast<unsigned short>(w), static_cast<unsigned short>(h),
                   camera::withoutGpu());
        std::string reason;
        EXPECT_TRUE(renderPng(cam, renderPanel::both, reason).empty()) << w << " x " << h;
        EXPECT_NE(reason.find(std::to_string(w) + " x " + std::to_string(h)), std::string::npos)
            << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    }
}

}  // namespace
