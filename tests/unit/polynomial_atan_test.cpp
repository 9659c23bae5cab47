#include "brdf/polynomial_atan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "support/merl_writer.h"

// The polynomial atan2 against std::atan2, and the measured model's lookups, which take their
// angles from it, at the bin centres.

namespace {

constexpr double bound = 5e-10;  // of the angle, as polynomial_atan.h states

double relativeError(double y, double x) {
    const double want = std::atan2(y, x);
    const double got = polynomialAtan2(y, x);
    return want == 0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
}

TEST(PolynomialAtan2, WithinItsBoundRoundTheCircleAndAtEveryScale) {
    double worst = 0;
    const int steps = 2000000;
    for (int k = -steps; k <= steps; ++k) {
        const double a = M_PI * k / steps;
        for (double r : {1.0, 1e-300, 1e300, 3.7e-5})
            worst = std::fmax(worst, relativeError(r * std::sin(a), r * std::cos(a)));
    }
    // Ratios far below the grid's: theta_h of a half vector a hair from the normal.
    for (double t = 1e-300; t < 1e-3; t *= 1.37) {
        for (double sx : {1.0, -1.0}) {
            for (double sy : {1.0, -1.0}) {
                worst = std::fmax(worst, relativeError(sy * t, sx));
                worst = std::fmax(worst, relativeError(sy, sx * t));
            }
        }
    }
    EXPECT_LT(worst, bound);
    EXPECT_GT(worst, bound / 100) << "the bound is meant to be close to the error measured";
}

TEST(PolynomialAtan2, AxesZerosAndNaNAsStdAtan2) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double y, x;
    } cases[] = {{0, 1}, {-0.0, 1}, {0, -1},   {-0.0, -1},   {1, 0}, {-1, 0},  {1, -0.0},
                 {0, 0}, {-0.0, 0}, {0, -0.0}, {-0.0, -0.0}, {1, 1}, {-1, -1}, {2, -2}};
    for (const auto& c : cases) {
        const double want = std::atan2(c.y, c.x);
        const double got = polynomialAtan2(c.y, c.x);
        EXPECT_NEAR(got, want, bound * std::fabs(want) + 1e-15) << c.y << ", " << c.x;
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << c.y << ", " << c.x;
    }
    EXPECT_TRUE(std::isnan(polynomialAtan2(nan, 1)));
    EXPECT_TRUE(std::isnan(polynomialAtan2(1, nan)));
    EXPECT_TRUE(std::isnan(polynomialAtan2(nan, nan)));
}

// Red holds each bin's number, green a ramp in the three indices, 0.5 a bin at most, which
// runs back down in phi_d so as to meet itself across phi_d = 0 = pi (bins 179 and 0).
double ramp(int h, int d, int p) {
    return 1 + 0.5 * h + 0.25 * d + 0.01 * std::min(p, merlWriter::nP - 1 - p);
}
std::shared_ptr<const merlTable> numberedTable() {
    const std::vector<unsigned char> b =
        merlWriter::fileBytes(merlWriter::storedFromBrdf([](int ih, int id, int ip, int c) {
            return c == 0 ? double(merlWriter::bin(ih, id, ip)) : ramp(ih, id, ip);
        }));
    return parseMerlBytes(b.data(), b.size(), "numbered.binary").table;
}

// At every fifth bin centre whose pair lies above the surface, turned about the normal,
// nearest reads that bin and linear gives that bin's own value, but for the rounding of the
// float directions.
TEST(PolynomialAtan2, MeasuredLookupsAtTheBinCentres) {
    const auto table = numberedTable();
    ASSERT_TRUE(table);
    rMeasured nearest(table, merlChannel::red, merlLookup::nearest);
    rMeasured linear(table, merlChannel::green);
    const pVect normal(0, 0, 1);
    int checked = 0, nearestWrong = 0, linearWrong = 0;
    // The float rounding of the directions moves the angles by up to 4e-3 of a bin near
    // grazing (theta_d 89 degrees), 2e-3 in the ramp's steepest steps; the polynomial's own
    // error is a millionth of that, and a wrong octant or sign would be whole bins off. In
    // theta_h bins 0 and 1, H lies within 0.8 mrad of the normal, and the rounding there moves
    // phi_d by a good part of a bin: only nearest is checked.
    const double allowed = 4e-3 * 0.5;
    for (int ih = 0; ih < merlWriter::nH; ++ih) {
        for (int id = 0; id < merlWriter::nD; ++id) {
            for (int ip = (ih + id) % 5; ip < merlWriter::nP; ip += 5) {
                // Bin 0 of theta_h is left unturned: there H is so near the normal that the
                // float rounding of a turned pair moves phi_d by more than a bin.
                const double phiH = ih == 0 ? 0 : 0.1 + 0.37 * (ih + id + ip);
                const merlWriter::dirPair p =
                    merlWriter::pairAt(merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id),
                                       merlWriter::phiDCentre(ip), phiH);
                if (!(p.in.z > 1e-6f && -p.out.z > 1e-6f)) continue;
                ++checked;
                if (nearest.fr(p.in, p.out, normal) != float(merlWriter::bin(ih, id, ip)))
                    ++nearestWrong;
                const double want = double(float(ramp(ih, id, ip)));
                const double off = std::fabs(linear.fr(p.in, p.out, normal) - want);
                if (ih > 1 && off > allowed) ++linearWrong;
            }
        }
    }
    EXPECT_GT(checked, 200000);
    EXPECT_EQ(nearestWrong, 0);
    EXPECT_EQ(linearWrong, 0);
}

}  // namespace
