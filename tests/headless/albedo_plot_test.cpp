// The albedo plot drawn without a window system: the frame, the line rho = 1 and the curve at
// the rows the axis mapping gives, for a 512 x 512 plot whose frame is x0 = 25, y0 = 29,
// W = 472, H = 462 (pixels from the lower left).

#include "viewer/albedo_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "headless/albedo_png.h"
#include "headless/png_codec.h"

namespace {

std::vector<albedoSample> constantTable(double rho) {
    std::vector<albedoSample> table;
    for (int t = 0; t <= 90; ++t) table.push_back({float(t), rho});
    return table;
}

rgbImage plotOf(const std::vector<albedoSample>& table, double tolerance = 1e-4) {
    std::string reason;
    const std::vector<unsigned char> png =
        albedoPlotPng(table, "Test : Kd=0.50", 512, 512, tolerance, reason);
    rgbImage image;
    EXPECT_FALSE(png.empty()) << reason;
    if (!png.empty()) {
        EXPECT_TRUE(decodePng(png.data(), png.size(), image, reason)) << reason;
    }
    return image;
}

bool is(const rgbImage& image, int x, int yUp, int r, int g, int b) {
    const unsigned char* p = image.at(x, image.height - 1 - yUp);
    return p[0] == r && p[1] == g && p[2] == b;
}

// The rows (counted up from the bottom) in column x with the colour r, g, b.
std::vector<int> rowsOf(const rgbImage& image, int x, int r, int g, int b) {
    std::vector<int> rows;
    for (int y = 0; y < image.height; ++y)
        if (is(image, x, y, r, g, b)) rows.push_back(y);
    return rows;
}

TEST(AlbedoPlot, TopIsAWholeNumberAboveTheLargestValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(albedoPlotTop(constantTable(0.5)), 2);
    EXPECT_EQ(albedoPlotTop(constantTable(1.37)), 2);  // 1.507
    EXPECT_EQ(albedoPlotTop(constantTable(1.9)), 3);   // 2.09
    EXPECT_EQ(albedoPlotTop({{0, 1.0}, {45, nan}}), 2);
    EXPECT_EQ(albedoPlotTop({}), 2);
}

TEST(AlbedoPlot, FrameUnitLineAndCurveWhereTheAxesPutThem) {
    const rgbImage image = plotOf(constantTable(0.5));
    ASSERT_EQ(image.width, 512);
    ASSERT_EQ(image.height, 512);
    const int x = 300;  // clear of the labels
    // White outside the frame, the frame's grey inside it.
    EXPECT_TRUE(is(image, 5, 505, 255, 255, 255));
    EXPECT_TRUE(is(image, 505, 200, 255, 255, 255));
    EXPECT_TRUE(is(image, x, 400, 204, 204, 204));
    // Top 2: rho = 1 at 29 + 462 / 2 = 260, the curve at 29 + 0.5 * 462 / 2 = 144.5, the angle
    // axis along y0 = 29; a line covers the row on either side of a boundary.
    const std::vector<int> red = rowsOf(image, x, 204, 0, 0);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_NEAR(red[0], 260, 1);
    const std::vector<int> blue = rowsOf(image, x, 0, 0, 255);
    ASSERT_EQ(blue.size(), 1u);
    EXPECT_NEAR(blue[0], 144.5, 1);
    const std::vector<int> black = rowsOf(image, x, 0, 0, 0);
    ASSERT_FALSE(black.empty());
    EXPECT_NEAR(black[0], 29, 1);
    // The value axis at x0 = 25 over the frame's height.
    EXPECT_TRUE(is(image, 25, 300, 0, 0, 0) || is(image, 24, 300, 0, 0, 0));
}

TEST(AlbedoPlot, TheCurveFollowsTheValues) {
    // rho = theta / 90: from the frame's lower left corner to 1 at the right edge, x = 497.
    std::vector<albedoSample> table;
    for (int t = 0; t <= 90; ++t) table.push_back({float(t), t / 90.0});
    const rgbImage image = plotOf(table);
    ASSERT_EQ(image.width, 512);
    // At theta 45 (x = 25 + 236 = 261) the curve stands at 29 + 0.5 * 231 = 144.5.
    const std::vector<int> blue = rowsOf(image, 261, 0, 0, 255);
    ASSERT_FALSE(blue.empty());
    EXPECT_NEAR(blue.front(), 144.5, 1.5);
    EXPECT_NEAR(blue.back(), 144.5, 1.5);
}

TEST(AlbedoPlot, RowsWhoseErrorExceedsTheToleranceAreMarked) {
    // Rows at 30 and 60 with estimates 1e-3 and 5e-5: at tolerance 1e-4 only the first is
    // marked, a square of 7 pixels about (25 + 30 * 472 / 90, 144.5) = (182.3, 144.5), and a
    // legend line says so; at 1e-2 neither is.
    std::vector<albedoSample> table = constantTable(0.5);
    table[30].error = 1e-3;
    table[60].error = 5e-5;
    auto orangeNear = [](const rgbImage& image, int cx) {
        int count = 0;
        for (int x = cx - 6; x <= cx + 6; ++x)
            count += static_cast<int>(rowsOf(image, x, 255, 102, 0).size());
        return count;
    };
    const rgbImage marked = plotOf(table);
    EXPECT_GT(orangeNear(marked, 182), 10);
    EXPECT_EQ(orangeNear(marked, 340), 0);
    std::vector<int> column = rowsOf(marked, 182 - 3, 255, 102, 0);
    // The legend under the label is orange too, near the top.
    column.erase(std::remove_if(column.begin(), column.end(), [](int y) { return y > 300; }),
                 column.end());
    ASSERT_FALSE(column.empty());
    EXPECT_NEAR(column.front(), 144.5 - 3.5, 1.5);
    EXPECT_NEAR(column.back(), 144.5 + 3.5, 1.5);
    EXPECT_EQ(orangeNear(plotOf(table, 1e-2), 182), 0);
}

// ---- the heat map over (theta_i, phi_i) ----

// A 512 x 512 heat map's cells fill x0 = 45, y0 = 40, W = 512 - 45 - 14 - 14 - 70 = 369,
// H = 512 - 80 = 432; the colour bar stands at x = 45 + 369 + 14 = 428 to 442 over the same
// height.
constexpr int heatX0 = 45, heatY0 = 40, heatW = 369, heatH = 432, barX = 428;

rgbImage heatMapOf(const std::vector<albedoSample>& rows, const std::vector<std::string>& thetas,
                   const std::vector<std::string>& phis, double tolerance = 1e-4) {
    std::string reason;
    const std::vector<unsigned char> png =
        albedoHeatMapPng(rows, thetas, phis, "Test : Kd=0.50", 512, 512, tolerance, reason);
    rgbImage image;
    EXPECT_FALSE(png.empty()) << reason;
    if (!png.empty()) {
        EXPECT_TRUE(decodePng(png.data(), png.size(), image, reason)) << reason;
    }
    return image;
}

// Whether the pixel is the map's colour at t, to a step of the 8-bit rounding.
bool isHeat(const rgbImage& image, int x, int yUp, double t, int slack = 1) {
    float rgb[3];
    albedoHeatColour(t, rgb);
    const unsigned char* p = image.at(x, image.height - 1 - yUp);
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(std::lround(rgb[c] * 255))) > slack) return false;
    return true;
}

TEST(AlbedoHeatMap, TheColourMapBrightensFromEndToEnd) {
    float low[3], high[3], below[3], above[3], nan[3];
    albedoHeatColour(0, low);
    albedoHeatColour(1, high);
    albedoHeatColour(-3, below);
    albedoHeatColour(7, above);
    albedoHeatColour(std::nan(""), nan);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(below[c], low[c]);
        EXPECT_EQ(above[c], high[c]);
        EXPECT_EQ(nan[c], low[c]);
    }
    // Rec. 709 luminance rises with the value, so a grey print still orders the cells.
    double previous = -1;
    for (int k = 0; k <= 40; ++k) {
        float rgb[3];
        albedoHeatColour(k / 40.0, rgb);
        const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        EXPECT_GT(y, previous) << k;
        previous = y;
    }
}

TEST(AlbedoHeatMap, CellsBarAndMarksWhereTheLayoutPutsThem) {
    // Three angles by two azimuths, the azimuth fastest: rho 0.5 + 0.2 k, row 3 not finite, row
    // 4 above the tolerance. The range is 0.5 to 1.5 (row 5), so rho = 1 is half way up.
    const std::vector<std::string> thetas = {"0", "45", "90"}, phis = {"0", "90"};
    std::vector<albedoSample> rows;
    for (int k = 0; k < 6; ++k)
        rows.push_back({float(45 * (k / 2)), 0.5 + 0.2 * k, 1e-6, float(90 * (k % 2))});
    rows[3].rho = std::nan("");
    rows[4].error = 1e-3;
    const rgbImage image = heatMapOf(rows, thetas, phis);
    ASSERT_EQ(image.width, 512);
    // Cell (i, j) is W / 3 = 123 wide and H / 2 = 216 high, its centre at
    // (45 + 123 (i + 0.5), 40 + 216 (j + 0.5)).
    auto centre = [](int k, int& x, int& y) {
        x = heatX0 + heatW * (2 * (k / 2) + 1) / 6;
        y = heatY0 + heatH * (2 * (k % 2) + 1) / 4;
    };
    for (int k : {0, 1, 2, 5}) {
        int x, y;
        centre(k, x, y);
        EXPECT_TRUE(isHeat(image, x, y, rows[k].rho - 0.5)) << k;  // the range is 1 wide
    }
    int x, y;
    centre(3, x, y);
    EXPECT_TRUE(is(image, x, y, 153, 153, 153));  // not finite: grey
    // The outline of the uncertain cell, along its left edge (x = 45 + 246 + 0.5).
    centre(4, x, y);
    EXPECT_TRUE(is(image, heatX0 + 2 * heatW / 3, y, 255, 102, 0) ||
                is(image, heatX0 + 2 * heatW / 3 + 1, y, 255, 102, 0));
    EXPECT_TRUE(isHeat(image, x, y, rows[4].rho - 0.5));
    // The bar: the lowest colour at the bottom, the highest at the top, rho = 1 in red at
    // 40 + 432 / 2 = 256.
    EXPECT_TRUE(isHeat(image, barX + 7, heatY0 + 2, 0.5 / 64, 2));
    EXPECT_TRUE(isHeat(image, barX + 7, heatY0 + heatH - 2, 63.5 / 64, 2));
    const std::vector<int> red = rowsOf(image, barX + 7, 204, 0, 0);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_NEAR(red[0], 256, 1);
    // Black text right of the bar (its range) and below the cells (the angles, the axis name).
    auto blackIn = [&](int xa, int xb, int ya, int yb) {
        int n = 0;
        for (int xx = xa; xx < xb; ++xx)
            for (int yy = ya; yy < yb; ++yy) n += is(image, xx, yy, 0, 0, 0);
        return n;
    };
    EXPECT_GT(blackIn(barX + 18, 512, heatY0 - 6, heatY0 + 8), 5);
    EXPECT_GT(blackIn(heatX0, heatX0 + heatW, 0, heatY0 - 6), 20);
}

TEST(AlbedoHeatMap, RowsAndLabelsMustAgree) {
    std::string reason;
    const std::vector<albedoSample> rows(5, albedoSample{0, 0.5});
    EXPECT_TRUE(albedoHeatMapPng(rows, {"0", "45"}, {"0", "90", "180"}, "x", 512, 512, 1e-4, reason)
                    .empty());
    EXPECT_NE(reason.find("a row for every pair"), std::string::npos) << reason;
}

}  // namespace
