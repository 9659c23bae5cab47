// The sampler check's picture drawn without a window system: each cell of the histogram at the
// pixels its (phi, cos theta) give, cos theta rising upward, and the difference panel's colours
// for a cell 4 standard deviations above and below its expected count and for a pooled cell.
// Three panels of 384 x 384 pixels from x = 64, 36 apart, 48 pixels above the bottom; a cell of
// the 64 x 128 grid is 3 pixels wide and 6 high.

#include <gtest/gtest.h>

#include <string>

#include "headless/png_codec.h"
#include "headless/sampler_png.h"

namespace {

// The centre of cell (i, j) in panel k, in pixels from the lower left.
int cellX(int k, int j) {
    return 64 + k * (384 + 36) + 3 * j + 1;
}
int cellY(int i) {
    return 48 + 6 * i + 3;
}

const unsigned char* pixel(const rgbImage& image, int x, int yUp) {
    return image.at(x, image.height - 1 - yUp);
}

}  // namespace

TEST(SamplerPlot, CellsAndDifferencesAtTheirPixels) {
    samplerCheckResult r;
    r.thetaCells = 64;
    r.phiCells = 128;
    r.expected.assign(64 * 128, 0);
    for (int i = 32; i < 64; ++i)
        for (int j = 0; j < 128; ++j) r.expected[i * 128 + j] = 100;
    r.expected[33 * 128 + 5] = 2;  // pooled by the test
    r.counts = r.expected;
    r.counts[40 * 128 + 10] = 140;  // +4 standard deviations
    r.counts[50 * 128 + 100] = 60;  // -4
    std::string reason;
    const std::vector<unsigned char> png = samplerPlotPng(r, "Test : Kd=0.50", reason);
    ASSERT_FALSE(png.empty()) << reason;
    rgbImage image;
    ASSERT_TRUE(decodePng(png.data(), png.size(), image, reason)) << reason;
    ASSERT_EQ(image.width, samplerPlotWidth);
    ASSERT_EQ(image.height, samplerPlotHeight);

    auto expectColour = [&](int x, int y, int red, int green, int blue, const char* what) {
        const unsigned char* p = pixel(image, x, y);
        EXPECT_EQ(int(p[0]), red) << what;
        EXPECT_EQ(int(p[1]), green) << what;
        EXPECT_EQ(int(p[2]), blue) << what;
    };
    expectColour(cellX(2, 10), cellY(40), 255, 0, 0, "4 deviations above: red");
    expectColour(cellX(2, 100), cellY(50), 0, 0, 255, "4 deviations below: blue");
    expectColour(cellX(2, 5), cellY(33), 153, 153, 153, "pooled: grey");
    expectColour(cellX(2, 60), cellY(45), 255, 255, 255, "as expected: white");
    // The histogram's scale tops at the largest count, 140: that cell is the scale's yellow, and
    // the lower half, empty, its dark end; the expected panel has no such cell.
    const unsigned char* top = pixel(image, cellX(0, 10), cellY(40));
    EXPECT_GT(top[0], 240);
    EXPECT_GT(top[1], 220);
    const unsigned char* empty = pixel(image, cellX(0, 10), cellY(10));
    EXPECT_LT(empty[1], 10);
    EXPECT_LT(pixel(image, cellX(1, 10), cellY(40))[0], 200);
}

TEST(SamplerPlot, RefusesACheckWithoutItsHistogram) {
    samplerCheckResult r;
    std::string reason;
    EXPECT_TRUE(samplerPlotPng(r, "", reason).empty());
    EXPECT_NE(reason.find("histogram"), std::string::npos);
}
