#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "core/plot_directions.h"
#include "viewer/camera.h"
#include "viewer/sampling.h"

namespace {

// The cells of the equal-area disk, checked against the inverse projection written out
// directly: a point at (u, v) unit lengths from the centre, r^2 = u^2 + v^2 <= 2, is the
// direction with cos theta = 1 - r^2 / 2 and sin theta = r sqrt(1 - r^2 / 4) (from
// r = 2 sin(theta / 2)); its azimuth has cos phi = u / r and sin phi = v / r (sinPhi is |v| / r,
// the size of the sine that bounds acos's error).
struct expectedCell {
    bool inside;
    double x, y, z;
    double sinPhi;
};

// W = H = 512 in the 1024 x 512 window: centre (256, 256), 128 pixels a unit length.
expectedCell inverseProjection(int i, int j) {
    const int du = 4 * i + 2 - 256;
    const int dv = 4 * j + 2 - 256;
    // Inside when du^2 + dv^2 <= 2 * 128^2, in whole pixels.
    expectedCell e{du * du + dv * dv <= 2 * 128 * 128, 0, 0, 0, 0};
    const double u = du / 128.0, v = dv / 128.0;
    const double r2 = u * u + v * v;
    const double s = std::sqrt(1 - r2 / 4);
    e.x = u * s;
    e.y = v * s;
    e.z = 1 - r2 / 2;
    e.sinPhi = std::fabs(v) / std::sqrt(r2);
    return e;
}

camera& defaultCamera() {
    // The constructor ends with GL state calls; without a context they do nothing.
    static camera* cam = new camera(1024, 512);
    return *cam;
}

TEST(AreaDiskSampling, CellsOfTheDefaultWindowFollowTheInverseProjection) {
    const camera& cam = defaultCamera();
    ASSERT_EQ(areaDiskColumns(cam), 128);
    ASSERT_EQ(areaDiskRows(cam), 128);
    int inside = 0;
    for (int j = 0; j < 128; ++j) {
        for (int i = 0; i < 128; ++i) {
            const expectedCell e = inverseProjection(i, j);
            diskCell cell;
            const bool got = areaDiskCell(cam, i, j, cell);
            ASSERT_EQ(got, e.inside) << "cell " << i << ", " << j;
            if (!got) continue;
            ++inside;
            EXPECT_EQ(cell.px, 4 * i + 2);
            EXPECT_EQ(cell.py, 4 * j + 2);
            // Float steps through sqrt, asin and acos: a few float ulps of 1. Near the
            // horizontal axis acos amplifies the ulp of u / rho by 1 / sin phi, and y with it.
            EXPECT_NEAR(cell.d.x, e.x, 2e-6) << "cell " << i << ", " << j;
            EXPECT_NEAR(cell.d.y, e.y, 2e-6 + 3e-7 / e.sinPhi) << "cell " << i << ", " << j;
            EXPECT_NEAR(cell.d.z, e.z, 2e-6) << "cell " << i << ", " << j;
        }
    }
    // The number of 4-pixel cells whose centre lies within 181.02 pixels of the centre.
    EXPECT_EQ(inside, 6416);
}

// A cell below the axis carries its own direction, y < 0: the mirror image of the one above it
// to the bit (no longer the upper cell's direction repeated).
TEST(AreaDiskSampling, LowerHalfCellsAreTheMirrorImagesOfTheUpperHalf) {
    const camera& cam = defaultCamera();
    // Row j and row 127 - j lie at the same distance below and above the centre.
    for (int j = 0; j < 64; ++j) {
        for (int i = 0; i < 128; ++i) {
            diskCell low, high;
            const bool inLow = areaDiskCell(cam, i, j, low);
            ASSERT_EQ(inLow, areaDiskCell(cam, i, 127 - j, high));
            if (!inLow) continue;
            EXPECT_EQ(low.d.x, high.d.x);
            EXPECT_EQ(low.d.y, -high.d.y);
            EXPECT_EQ(low.d.z, high.d.z);
            EXPECT_EQ(low.phi, -high.phi);
            EXPECT_LT(low.d.y, 0);
        }
    }
}

// When W / 2 - 2 and H / 2 - 2 are multiples of 4 (W = width / 2) a cell's centre is the
// disk's centre exactly: the normal, (0, 0, 1), rather than the azimuth of 0 / 0. Every cell of
// such windows is a finite direction.
TEST(AreaDiskSampling, ACellAtTheExactCentreIsTheNormal) {
    for (const auto& [w, h] : {std::pair{136, 356}, std::pair{8184, 4100}, std::pair{1048, 68}}) {
        camera cam(static_cast<unsigned short>(w), static_cast<unsigned short>(h),
                   camera::withoutGpu());
        const int i = (w / 4 - 2) / 4, j = (h / 2 - 2) / 4;
        diskCell centre;
        ASSERT_TRUE(areaDiskCell(cam, i, j, centre)) << w << "x" << h;
        ASSERT_EQ(centre.px, w / 4) << "the cell is centred on the disk";
        ASSERT_EQ(centre.py, h / 2);
        EXPECT_EQ(centre.theta, 0);
        EXPECT_EQ(centre.phi, 0);
        EXPECT_NEAR(centre.d.x, 0, 1e-7);
        EXPECT_NEAR(centre.d.y, 0, 1e-7);
        EXPECT_EQ(centre.d.z, 1);
        for (const diskCell& c : areaDiskCells(cam))
            ASSERT_TRUE(std::isfinite(c.theta + c.phi + c.d.x + c.d.y + c.d.z))
                << w << "x" << h << " at " << c.px << ", " << c.py;
    }
}

}  // namespace

namespace {

// Two whole disks in the 1024 x 512 window's panel: centres (128, 256) and (384, 256), 64
// pixels a unit length both ways, the inverse projection written out as above. A cell is in
// the disk of its own half panel and shows B in the right one; outside both disks there is no
// cell, the panel's centre among them.
TEST(TwoDiskLayout, EachHalfPanelHoldsAWholeDiskOfItsOwn) {
    plotGeometry g;
    g.twoDisks = true;
    const struct {
        float px, py;
        bool inside, b;
    } cases[] = {{130, 258, true, false},  {150, 290, true, false}, {106, 170, true, false},
                 {386, 258, true, true},   {406, 330, true, true},  {474, 258, true, true},
                 {258, 258, false, false}, {34, 258, false, false}, {130, 350, false, false}};
    for (const auto& c : cases) {
        diskCell cell;
        const bool inside = diskLayout::cellAt(g, c.px, c.py, cell);
        ASSERT_EQ(inside, c.inside) << c.px << " " << c.py;
        if (!inside) continue;
        EXPECT_EQ(diskLayout::showsB(g, cell), c.b) << c.px << " " << c.py;
        const double u = (c.px - (c.b ? 384 : 128)) / 64.0, v = (c.py - 256) / 64.0;
        // Near the axis acos's float azimuth moves y by up to a few millionths.
        const double r2 = u * u + v * v, s = std::sqrt(1 - r2 / 4);
        EXPECT_NEAR(cell.d.x, u * s, 1e-5) << c.px << " " << c.py;
        EXPECT_NEAR(cell.d.y, v * s, 1e-5) << c.px << " " << c.py;
        EXPECT_NEAR(cell.d.z, 1 - r2 / 2, 1e-5) << c.px << " " << c.py;
    }
    // The same cell count in each disk, mirror images of each other across the half panels,
    // each about half as many as the one disk's quarter-size share.
    std::size_t left = 0, right = 0;
    for (const diskCell& c : diskLayout::cells(g)) (diskLayout::showsB(g, c) ? right : left)++;
    EXPECT_EQ(left, right);
    plotGeometry one;
    const std::size_t all = diskLayout::cells(one).size();
    EXPECT_NEAR(double(left), all / 4.0, all * 0.01);
    // One disk: B's cells are its lower half, as before.
    for (const diskCell& c : diskLayout::cells(one))
        ASSERT_EQ(diskLayout::showsB(one, c), c.py < 256);
}

}  // namespace
