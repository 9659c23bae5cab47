// The half/difference views' pairs and tables: each pair against one formed here another way
// (the pair at theta_h = 0 turned onto the half vector), and each value against fr evaluated
// at the pair this test forms from the row's own angles.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "brdf/half_difference.h"
#include "core/state.h"
#include "core/views.h"

namespace {

const double pi = 3.141592653589793;
const double deg = pi / 180;

struct dvec {
    double x, y, z;
};

dvec spherical(double thetaDeg, double phiDeg) {
    return {std::sin(thetaDeg * deg) * std::cos(phiDeg * deg),
            std::sin(thetaDeg * deg) * std::sin(phiDeg * deg), std::cos(thetaDeg * deg)};
}

// Rodrigues' rotation of v by angle about the unit axis k.
dvec rotated(const dvec& v, const dvec& k, double angleDeg) {
    const double c = std::cos(angleDeg * deg), s = std::sin(angleDeg * deg);
    const double kv = k.x * v.x + k.y * v.y + k.z * v.z;
    const dvec kxv = {k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
    return {v.x * c + kxv.x * s + k.x * kv * (1 - c), v.y * c + kxv.y * s + k.y * kv * (1 - c),
            v.z * c + kxv.z * s + k.z * kv * (1 - c)};
}

// With the half vector on the normal the pair is the light at (theta_d, phi_h + phi_d) and its
// turn by half a revolution; tilting both by theta_h about the axis across the half vector's
// plane of azimuth phi_h carries the normal onto the half vector and the pair with it.
directionPair expectedPair(double thetaH, double thetaD, double phiD, double phiH) {
    const dvec axis = {-std::sin(phiH * deg), std::cos(phiH * deg), 0};
    const dvec L = rotated(spherical(thetaD, phiH + phiD), axis, thetaH);
    const dvec V = rotated(spherical(thetaD, phiH + phiD + 180), axis, thetaH);
    return {pVect(float(L.x), float(L.y), float(L.z)), pVect(float(V.x), float(V.y), float(V.z))};
}

// fr of m at the pair, 0 when either direction is under the horizon or on it (within the
// millionth that rounding this pair leaves of a height of 0).
float expectedFr(brdf& m, const directionPair& p) {
    if (p.L.z < 1e-6f || p.V.z < 1e-6f) return 0;
    pVect V = p.V;
    pVect out = -V;
    return m.fr(p.L, out, pVect(0, 0, 1));
}

void expectClose(float got, float want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-4f * std::fabs(want) + 1e-7f) << what;
}

TEST(HalfDiffPair, IsTheLightAndItsMirrorAboutTheHalfVectorAtTheGivenAngles) {
    const struct {
        double thetaH, thetaD, phiD, phiH;
    } cases[] = {
        {0, 0, 0, 0},     {0, 40, 60, 0}, {30, 45, 90, 180}, {60, 20, 150, 37},
        {5, 80, 10, 270}, {89, 1, 45, 0}, {45, 45, 0, 180},  {70, 30, 120, -400},
    };
    for (const auto& c : cases) {
        const std::string what = "theta_h " + std::to_string(c.thetaH) + ", theta_d " +
                                 std::to_string(c.thetaD) + ", phi_d " + std::to_string(c.phiD) +
                                 ", phi_h " + std::to_string(c.phiH);
        const directionPair p = halfDiffPair(c.thetaH, c.thetaD, c.phiD, c.phiH);
        const directionPair want = expectedPair(c.thetaH, c.thetaD, c.phiD, c.phiH);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((&p.L.x)[k], (&want.L.x)[k], 1e-6f) << what << ", L[" << k << "]";
            EXPECT_NEAR((&p.V.x)[k], (&want.V.x)[k], 1e-6f) << what << ", V[" << k << "]";
        }
        // The measured tables' own conversion takes the pair back to its angles.
        const halfDiff::angles a =
            halfDiff::of({p.L.x, p.L.y, p.L.z}, {p.V.x, p.V.y, p.V.z}, {0, 0, 1});
        EXPECT_NEAR(a.thetaH / deg, c.thetaH, 1e-4) << what;
        EXPECT_NEAR(a.thetaD / deg, c.thetaD, 1e-4) << what;
        if (c.thetaD > 0) {
            EXPECT_NEAR(a.phiD / deg, c.phiD, 1e-4) << what;
        }
    }
}

TEST(HalfDiffPair, UnderTheHorizonFrIsZero) {
    material m;
    ASSERT_FALSE(makeModel("lambert", {}, m));
    std::unique_ptr<brdf> lambert = m.newInstance();
    // In the plane phi_d = 0 the light lies at theta_h + theta_d from the normal, the viewer at
    // theta_h - theta_d: past 90 the light is under the horizon, and so is the viewer the other
    // way round (phi_d 180).
    EXPECT_EQ(halfDiffFr(*lambert, halfDiffPair(50, 50, 0, 0)), 0.0f);
    EXPECT_EQ(halfDiffFr(*lambert, halfDiffPair(50, 50, 179.999, 0)), 0.0f);
    EXPECT_EQ(halfDiffFr(*lambert, halfDiffPair(40, 90, 90, 0)), 0.0f);  // on it
    for (const double thetaH : {10, 30, 70, 85})  // on it, whatever the rounding leaves
        EXPECT_EQ(halfDiffFr(*lambert, halfDiffPair(thetaH, 90 - thetaH, 0, 123)), 0.0f) << thetaH;
    EXPECT_GT(halfDiffFr(*lambert, halfDiffPair(50, 50, 90, 0)), 0.0f);
    EXPECT_GT(halfDiffFr(*lambert, halfDiffPair(40, 49, 0, 0)), 0.0f);
}

TEST(HalfDiffViews, TheCurvesTableHoldsBothCurvesAtTheStatesAngles) {
    viewState s;
    ASSERT_FALSE(makeModel("ggx", {{"alpha", 0.3}}, s.a));
    material b;
    ASSERT_FALSE(makeModel("cook-torrance", {}, b));
    s.b = b;
    s.thetaD = 35;
    s.thetaH = 12;
    s.phiD = 70;
    s.azimuth = 120;
    s.scale = 2;
    s.weight = valueWeight::cosIn;
    session ses(1);
    const table t = halfDiffTable(s, ses);
    ASSERT_EQ(t.rows(), 2u * halfDiffSamples);
    EXPECT_EQ(t.names,
              (std::vector<std::string>{"theta_h_deg", "theta_d_deg", "phi_d_deg", "value_a",
                                        "value_b", "value_a_cos_in", "value_b_cos_in"}));
    std::unique_ptr<brdf> ma = s.a.newInstance(), mb = s.b->newInstance();
    for (std::size_t r = 0; r < t.rows(); ++r) {
        const bool alongH = r < std::size_t(halfDiffSamples);
        const double k = double(alongH ? r : r - halfDiffSamples);
        const double thetaH = alongH ? k : 12, thetaD = alongH ? 35 : k;
        const std::string what = "row " + std::to_string(r);
        EXPECT_EQ((*t.column("theta_h_deg"))[r], float(thetaH)) << what;
        EXPECT_EQ((*t.column("theta_d_deg"))[r], float(thetaD)) << what;
        EXPECT_EQ((*t.column("phi_d_deg"))[r], 70.0f) << what;
        const directionPair p = expectedPair(thetaH, thetaD, 70, 120);
        const float a = expectedFr(*ma, p), bv = expectedFr(*mb, p);
        expectClose((*t.column("value_a"))[r], a * 2, what + " value_a");
        expectClose((*t.column("value_b"))[r], bv * 2, what + " value_b");
        const float cosIn = p.L.z > 0 ? p.L.z : 0;
        expectClose((*t.column("value_a_cos_in"))[r], a * cosIn * 2, what + " weighted");
        expectClose((*t.column("value_b_cos_in"))[r], bv * cosIn * 2, what + " weighted");
    }
    // The theta_d curve reaches the horizon at 90: nothing there.
    EXPECT_EQ((*t.column("value_a"))[t.rows() - 1], 0.0f);
}

TEST(HalfDiffViews, TheSliceTableHoldsEveryCellAtItsCentreOnEitherAxis) {
    viewState s;
    ASSERT_FALSE(makeModel("oren-nayar", {}, s.a));
    s.phiD = 0;  // where a third of the image lies under the horizon
    session ses(1);
    std::unique_ptr<brdf> m = s.a.newInstance();
    const double centres[2][4] = {{1.40625, 12.65625, 35.15625, 68.90625},  // 90 ((i + .5) / 4)^2
                                  {11.25, 33.75, 56.25, 78.75}};
    for (const thetaHAxis axis : {thetaHAxis::sqrtSpacing, thetaHAxis::linear}) {
        s.sliceAxis = axis;
        const table t = sliceTable(s, ses, 4);
        ASSERT_EQ(t.rows(), 16u);
        int zero = 0;
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                const std::size_t r = std::size_t(4 * j + i);
                const double thetaH = centres[axis == thetaHAxis::linear][i];
                const double thetaD = centres[1][j];
                const std::string what = std::string(choiceWords::axis(axis)) + " cell " +
                                         std::to_string(i) + ", " + std::to_string(j);
                EXPECT_FLOAT_EQ((*t.column("theta_h_deg"))[r], float(thetaH)) << what;
                EXPECT_FLOAT_EQ((*t.column("theta_d_deg"))[r], float(thetaD)) << what;
                const float want = expectedFr(*m, expectedPair(thetaH, thetaD, 0, 180));
                expectClose((*t.column("value"))[r], want, what);
                zero += want == 0;
            }
        }
        EXPECT_GT(zero, 0) << "some cells lie past the horizon";
    }
    // At its own 90 cells the square-root axis's columns are a measured table's theta_h bin
    // centres, whose index sqrt(theta_h / 90) * 90 is the bin's middle.
    s.sliceAxis = thetaHAxis::sqrtSpacing;
    const table own = sliceTable(s, ses);
    ASSERT_EQ(own.rows(), std::size_t(sliceCells * sliceCells));
    for (int i = 0; i < sliceCells; i += 11) {
        EXPECT_NEAR(std::sqrt((*own.column("theta_h_deg"))[i] / 90.0) * 90, i + 0.5, 1e-4);
        EXPECT_NEAR(measuredThetaHCentreDeg(i), (*own.column("theta_h_deg"))[i], 1e-5);
        EXPECT_NEAR(measuredThetaDCentreDeg(i), (*own.column("theta_d_deg"))[sliceCells * i], 1e-5);
    }
}

TEST(HalfDiffViews, TheStatesAnglesAndWordsHaveTheirRanges) {
    const struct {
        const char* field;
        float viewState::*member;
        float bad, good;
    } numbers[] = {{"theta-d", &viewState::thetaD, 90.5f, 90},
                   {"theta-h", &viewState::thetaH, -0.5f, 0},
                   {"phi-d", &viewState::phiD, 180.5f, 180}};
    for (const auto& n : numbers) {
        viewState s;
        s.*n.member = n.good;
        EXPECT_FALSE(s.validate()) << n.field;
        s.*n.member = n.bad;
        const std::optional<fieldError> e = s.validate();
        ASSERT_TRUE(e) << n.field;
        EXPECT_EQ(e->field, n.field);
        ASSERT_TRUE(findNumberField(n.field));
    }
    for (const leftHalf v : {leftHalf::plots, leftHalf::lobe3d, leftHalf::halfDiff, leftHalf::slice,
                             leftHalf::polar}) {
        leftHalf back = leftHalf::plots;
        EXPECT_TRUE(choiceWords::parseView(choiceWords::view(v), back));
        EXPECT_EQ(back, v);
    }
    thetaHAxis a;
    colourMap c;
    EXPECT_TRUE(choiceWords::parseAxis("linear", a) && a == thetaHAxis::linear);
    EXPECT_TRUE(choiceWords::parseColours("viridis", c) && c == colourMap::viridis);
    EXPECT_FALSE(choiceWords::parseAxis("log", a));
    EXPECT_FALSE(choiceWords::parseColours("gray", c));
    const viewState start;
    EXPECT_EQ(start.view, leftHalf::plots);
    EXPECT_EQ(start.sliceAxis, thetaHAxis::sqrtSpacing);
    EXPECT_EQ(start.colours, colourMap::grey);
}

}  // namespace
