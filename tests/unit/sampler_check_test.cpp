#include "analysis/sampler_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/sampling.h"
#include "brdf/lambert.h"

namespace {

constexpr double pi = 3.141592653589793;

// A cos^n lobe about the mirror direction of the light, drawn over the whole sphere: the density
// (n + 1) / (2 pi) cos^n(alpha) for alpha, the angle from the mirror direction, below 90 degrees.
// A grazing light puts part of the lobe below the surface. lobeShare of the draws come from the
// lobe and the rest cosine-weighted; the pdf claims claimedShare for the lobe, which is the truth
// only when the two are equal.
class lobeSampler : public brdfSampler {
  public:
    lobeSampler(double n, double lobeShare = 1, double claimedShare = -1)
        : n_(n), share_(lobeShare), claimed_(claimedShare < 0 ? lobeShare : claimedShare) {}

    directionDraw sample(const double wi[3], double u1, double u2) const override {
        directionDraw d;
        if (u1 < share_) {
            u1 /= share_;
            const double c = std::pow(1 - u1, 1 / (n_ + 1)),
                         s = std::sqrt(std::fmax(0.0, 1 - c * c));
            double t[3], b[3], r[3];
            frame(wi, r, t, b);
            const double x = s * std::cos(2 * pi * u2), y = s * std::sin(2 * pi * u2);
            for (int k = 0; k < 3; ++k) d.wo[k] = x * t[k] + y * b[k] + c * r[k];
        } else {
            sampling::cosineDirection((u1 - share_) / (1 - share_), u2, d.wo);
        }
        d.pdf = pdf(wi, d.wo);
        return d;
    }
    double pdf(const double wi[3], const double wo[3]) const override {
        const double c = -wi[0] * wo[0] - wi[1] * wo[1] + wi[2] * wo[2];
        const double lobe = c > 0 ? (n_ + 1) / (2 * pi) * std::pow(c, n_) : 0;
        return claimed_ * lobe + (1 - claimed_) * sampling::cosinePdf(wo);
    }

  private:
    static void frame(const double wi[3], double r[3], double t[3], double b[3]) {
        r[0] = -wi[0], r[1] = -wi[1], r[2] = wi[2];
        const double a[3] = {std::fabs(r[0]) < 0.9 ? 1.0 : 0.0, std::fabs(r[0]) < 0.9 ? 0.0 : 1.0,
                             0};
        // t = normalize(a x r), b = r x t
        t[0] = a[1] * r[2] - a[2] * r[1], t[1] = a[2] * r[0] - a[0] * r[2],
        t[2] = a[0] * r[1] - a[1] * r[0];
        const double l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (int k = 0; k < 3; ++k) t[k] /= l;
        b[0] = r[1] * t[2] - r[2] * t[1], b[1] = r[2] * t[0] - r[0] * t[2],
        b[2] = r[0] * t[1] - r[1] * t[0];
    }
    double n_, share_, claimed_;
};

// Uniform over a cone of half-angle 25 degrees about the mirror direction: a density that jumps
// along a circle across many cells, as a table's cells make it jump.
class coneSampler : public brdfSampler {
  public:
    directionDraw sample(const double wi[3], double u1, double u2) const override {
        const double c = 1 - u1 * (1 - cosHalf), s = std::sqrt(std::fmax(0.0, 1 - c * c));
        const double r[3] = {-wi[0], -wi[1], wi[2]};
        // A frame about r, which is never along +-y here.
        double t[3] = {r[2], 0, -r[0]};
        const double l = std::hypot(t[0], t[2]);
        t[0] /= l, t[2] /= l;
        const double b[3] = {r[1] * t[2], r[2] * t[0] - r[0] * t[2], -r[1] * t[0]};
        directionDraw d;
        const double x = s * std::cos(2 * pi * u2), y = s * std::sin(2 * pi * u2);
        for (int k = 0; k < 3; ++k) d.wo[k] = x * t[k] + y * b[k] + c * r[k];
        d.pdf = pdf(wi, d.wo);
        return d;
    }
    double pdf(const double wi[3], const double wo[3]) const override {
        const double c = -wi[0] * wo[0] - wi[1] * wo[1] + wi[2] * wo[2];
        return c >= cosHalf ? 1 / (2 * pi * (1 - cosHalf)) : 0;
    }

  private:
    const double cosHalf = std::cos(25 * pi / 180);
};

void lightAt(double thetaDeg, double phiDeg, double wi[3]) {
    const double t = thetaDeg * pi / 180, p = phiDeg * pi / 180;
    wi[0] = std::sin(t) * std::cos(p);
    wi[1] = std::sin(t) * std::sin(p);
    wi[2] = std::cos(t);
}

}  // namespace

// The chi-square tail against tables (Abramowitz and Stegun 26.8; NIST's upper critical
// values) and, for even degrees of freedom 2m, the closed form Q = e^(-x/2) sum_{j<m} (x/2)^j / j!.
TEST(SamplerCheck, ChiSquarePValueMatchesTablesAndTheClosedForm) {
    const struct {
        double x, dof, p;
    } table[] = {
        {3.841459, 1, 0.05},     {6.634897, 1, 0.01},   {9.210340, 2, 0.01},
        {23.209251, 10, 0.01},   {18.307038, 10, 0.05}, {135.806723, 100, 0.01},
        {124.342113, 100, 0.05},
    };
    for (const auto& row : table)
        EXPECT_NEAR(chiSquarePValue(row.x, row.dof), row.p, 1e-6) << row.dof;
    for (const double dof : {2.0, 8.0, 200.0, 8190.0}) {
        for (const double x : {0.5 * dof, dof, dof + 3 * std::sqrt(2 * dof)}) {
            const double h = x / 2;
            double term = 1, sum = 1;  // in units of e^(h) avoided: sum terms in logs for large m
            double logSum = 0;
            for (int j = 1; j < dof / 2; ++j) {
                term *= h / j;
                sum += term;
                if (sum > 1e250) {  // rescale
                    logSum += std::log(sum);
                    term /= sum;
                    sum = 1;
                }
            }
            const double q = std::exp(logSum + std::log(sum) - h);
            EXPECT_NEAR(chiSquarePValue(x, dof), q, 1e-9 * std::fmax(1.0, q)) << dof << " " << x;
        }
    }
    EXPECT_EQ(chiSquarePValue(0, 5), 1);
    EXPECT_EQ(chiSquarePValue(INFINITY, 5), 0);
    EXPECT_TRUE(std::isnan(chiSquarePValue(-1, 5)));
    EXPECT_TRUE(std::isnan(chiSquarePValue(1, 0)));
}

TEST(SamplerCheck, SidakLevel) {
    EXPECT_DOUBLE_EQ(sidakLevel(0.01, 1), 0.01);
    EXPECT_NEAR(sidakLevel(0.01, 10), 1 - std::pow(0.99, 0.1), 1e-15);
    EXPECT_NEAR(1 - std::pow(1 - sidakLevel(0.01, 91), 91), 0.01, 1e-14);
}

// Worked by hand: cells expected below 5 are pooled; a pool still below 5 joins the smallest
// cell that is not; a draw where nothing is expected fails alone.
TEST(SamplerCheck, PearsonPoolsCellsExpectedBelowFive) {
    {
        // 2 + 2 + 1 pooled to 5 (observed 4 + 0 + 3 = 7): cells (10, 12), (20, 18), (7, 5).
        const chiSquareFigure f = pearsonChiSquare({10, 20, 4, 0, 3}, {12, 18, 2, 2, 1});
        EXPECT_EQ(f.pooledCells, 3);
        EXPECT_DOUBLE_EQ(f.pooledExpected, 5);
        EXPECT_EQ(f.cells, 3);
        EXPECT_EQ(f.dof, 2);
        EXPECT_NEAR(f.statistic, 4.0 / 12 + 4.0 / 18 + 4.0 / 5, 1e-12);
        EXPECT_NEAR(f.pValue, std::exp(-f.statistic / 2), 1e-12);
    }
    {
        // The pool (1 + 2 = 3, observed 5) joins the cell expected 8: (9, 11) and (7, 10).
        const chiSquareFigure f = pearsonChiSquare({7, 3, 4, 2}, {10, 1, 8, 2});
        EXPECT_EQ(f.cells, 2);
        EXPECT_EQ(f.dof, 1);
        EXPECT_NEAR(f.statistic, 4.0 / 11 + 9.0 / 10, 1e-12);
    }
    {
        // Cells the pdf gives nothing are left out, not pooled; a draw in one fails the test.
        const chiSquareFigure none = pearsonChiSquare({9, 12, 0}, {10.5, 10.5, 0});
        EXPECT_EQ(none.emptyCells, 1);
        EXPECT_EQ(none.pooledCells, 0);
        EXPECT_EQ(none.dof, 1);
        EXPECT_NEAR(none.statistic, 2 * 2.25 / 10.5, 1e-12);
        const chiSquareFigure f = pearsonChiSquare({10, 10, 1}, {10.5, 10.5, 0});
        EXPECT_EQ(f.impossibleDraws, 1);
        EXPECT_EQ(f.pValue, 0);
    }
    EXPECT_THROW(pearsonChiSquare({1, 2}, {1}), std::invalid_argument);
}

// The cell quadrature of a cos^1000 lobe about the normal: over the top row of cells, cos theta
// from mu0 to 1, the integral of (n + 1) / (2 pi) mu^n dmu dphi is 1 - mu0^(n + 1). Each of the
// 128 cells is integrated to about 1e-10.
TEST(SamplerCheck, QuadratureIntegratesASharpLobe) {
    const double wi[3] = {0, 0, 1};
    const lobeSampler s(1000);
    const double mu0 = 1 - 2.0 / 64;
    double cap = 0;
    for (int j = 0; j < 128; ++j)
        cap += integratePdfCell(s, wi, mu0, 1, j * 2 * pi / 128, (j + 1) * 2 * pi / 128);
    EXPECT_NEAR(cap, 1 - std::pow(mu0, 1001), 128 * 1e-10);
    // Off the pole, the lobe of a light at 60 degrees lies across cells; its whole integral is 1.
    double wi60[3];
    lightAt(60, 180, wi60);
    double whole = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 128; ++j)
            whole += integratePdfCell(s, wi60, -1 + i / 32.0, -1 + (i + 1) / 32.0, j * 2 * pi / 128,
                                      (j + 1) * 2 * pi / 128);
    EXPECT_NEAR(whole, 1, 1e-7);
}

// Correct samplers pass at several seeds: Lambert's own, a cos^1000 lobe at a million draws (whose
// cells' integrals must be good to about 1e-4 for that), and a wide lobe that reaches below the
// surface at a grazing light. The integrals are 1 and 1 - P(below), P(below) matching the draws.
TEST(SamplerCheck, CorrectSamplersPass) {
    rLambert lambert;
    const auto cosine = samplerFor(lambert);
    const lobeSampler sharp(1000), wide(20, 0.5);
    const coneSampler cone;
    const struct {
        const brdfSampler* sampler;
        double theta, phi;
        std::size_t samples;
    } cases[] = {{cosine.get(), 30, 180, 400000},
                 {&sharp, 0, 180, 1000000},
                 {&sharp, 45, 30, 1000000},
                 {&wide, 80, 180, 400000},
                 {&cone, 50, 180, 1000000}};
    for (const auto& c : cases) {
        double wi[3];
        lightAt(c.theta, c.phi, wi);
        for (const std::uint64_t seed : {1ull, 7ull, 123456789ull}) {
            samplerCheckOptions o;
            o.seed = seed;
            o.samples = c.samples;
            const samplerCheckResult r = checkSampler(*c.sampler, lambert, wi, o);
            EXPECT_TRUE(r.passes())
                << c.theta << " seed " << seed << " chi2 " << r.chiSquare.statistic << " dof "
                << r.chiSquare.dof << " p " << r.chiSquare.pValue;
            // The cone's jump leaves about 1e-6; the check holds the integral to 1e-4.
            EXPECT_NEAR(r.sphereIntegral, 1, 1e-5);
            EXPECT_NEAR(r.drawsBelow, r.belowIntegral,
                        5 * std::sqrt(r.belowIntegral / o.samples) + 1e-9);
            EXPECT_EQ(r.badDraws, 0u);
            EXPECT_LE(r.worstWeightError, 1e-6);
        }
    }
    double wi[3];
    lightAt(80, 180, wi);
    const samplerCheckResult r = checkSampler(wide, lambert, wi);
    EXPECT_GT(r.belowIntegral, 0.05);  // the lobe at 80 degrees reaches well below the horizon
}

// Half the draws from a cos^20 lobe, but the pdf claims 5 % more of them there: its integral is
// still 1, so the chi-square test alone finds it.
TEST(SamplerCheck, APdfOffByFivePercentInOneLobeFails) {
    rLambert lambert;
    const lobeSampler wrong(20, 0.5, 0.525);
    double wi[3];
    lightAt(40, 180, wi);
    for (const std::uint64_t seed : {1ull, 2ull}) {
        samplerCheckOptions o;
        o.seed = seed;
        const samplerCheckResult r = checkSampler(wrong, lambert, wi, o);
        EXPECT_TRUE(r.integralsPass);
        EXPECT_FALSE(r.chiSquarePasses) << r.chiSquare.pValue;
        EXPECT_FALSE(r.passes());
        EXPECT_NEAR(r.worstWeightError, 0, 1e-6);  // sample() reports the pdf() it is wrong with
    }
}

// A pdf that does not integrate to 1, and a draw's density that disagrees with pdf(), are found
// by their own figures.
TEST(SamplerCheck, IntegralsAndWeightsOfAWrongDensity) {
    struct halfCosine : sampling::cosineSampler {
        double pdf(const double*, const double wo[3]) const override {
            return 0.5 * sampling::cosinePdf(wo);
        }
    } half;
    rLambert lambert;
    const double wi[3] = {0, 0, 1};
    samplerCheckOptions o;
    o.samples = 20000;
    const samplerCheckResult r = checkSampler(half, lambert, wi, o);
    EXPECT_NEAR(r.sphereIntegral, 0.5, 1e-9);
    EXPECT_FALSE(r.integralsPass);
    // weight = fr cos / (cos / pi); weight pdf() is half of fr cos.
    EXPECT_NEAR(r.worstWeightError, 0.5, 1e-6);
    EXPECT_FALSE(r.passes());
}

// Lambert's weights are all Kd: the variance is 0 for the sampler and for cosine sampling
// alike. A cos^20 lobe sampler for a Lambert surface is worse than cosine sampling.
TEST(SamplerCheck, AlbedoAndEfficiency) {
    rLambert lambert;
    const auto cosine = samplerFor(lambert);
    double wi[3];
    lightAt(30, 180, wi);
    samplerCheckOptions o;
    o.samples = 100000;
    const samplerCheckResult r = checkSampler(*cosine, lambert, wi, o);
    EXPECT_NEAR(r.albedo, lambert.Kd, 1e-6);
    EXPECT_NEAR(r.cosineAlbedo, lambert.Kd, 1e-6);
    EXPECT_EQ(r.efficiency, 1);
    const lobeSampler lobe(20, 0.5);
    const samplerCheckResult l = checkSampler(lobe, lambert, wi, o);
    EXPECT_NEAR(l.albedo, lambert.Kd, 5 * l.albedoError);
    EXPECT_GT(l.albedoError, 0);
    EXPECT_LT(l.efficiency, 1);
    EXPECT_NEAR(l.albedoError, std::sqrt(l.weightVariance / o.samples), 1e-15);
    // The same numbers alone give the same albedo and standard error.
    const sampledAlbedoFigure f = sampledAlbedo(lobe, lambert, wi, o.samples, o.seed);
    EXPECT_NEAR(f.albedo, l.albedo, 1e-12);
    EXPECT_NEAR(f.standardError, l.albedoError, 1e-12);
}

// Draws depend on the seed and the draw's index only: any thread count gives the same figures.
TEST(SamplerCheck, ResultsDoNotDependOnTheThreadCount) {
    rLambert lambert;
    const lobeSampler lobe(50, 0.7);
    double wi[3];
    lightAt(50, 120, wi);
    samplerCheckOptions o;
    o.samples = 50000;
    o.threads = 1;
    const samplerCheckResult one = checkSampler(lobe, lambert, wi, o);
    o.threads = 5;
    const samplerCheckResult five = checkSampler(lobe, lambert, wi, o);
    EXPECT_EQ(one.counts, five.counts);
    EXPECT_EQ(one.chiSquare.statistic, five.chiSquare.statistic);
    EXPECT_EQ(one.albedo, five.albedo);
    EXPECT_EQ(one.weightVariance, five.weightVariance);
    o.seed = 2;
    EXPECT_NE(checkSampler(lobe, lambert, wi, o).counts, one.counts);
}

// Draws that are no direction, or densities that are no number, fail the check; options out of
// range are refused.
TEST(SamplerCheck, BadDrawsFail) {
    struct shortDraws : sampling::cosineSampler {
        directionDraw sample(const double* wi, double u1, double u2) const override {
            directionDraw d = cosineSampler::sample(wi, u1, u2);
            if (u1 < 0.01) d.wo[2] *= 0.5;
            return d;
        }
    } broken;
    rLambert lambert;
    const double wi[3] = {0, 0, 1};
    samplerCheckOptions o;
    o.samples = 10000;
    const samplerCheckResult r = checkSampler(broken, lambert, wi, o);
    EXPECT_GT(r.badDraws, 0u);
    EXPECT_FALSE(r.passes());
    o.samples = 1;
    EXPECT_THROW(checkSampler(broken, lambert, wi, o), std::invalid_argument);
    o.samples = 10000;
    o.thetaCells = 63;  // the horizon would cut a row of cells
    EXPECT_THROW(checkSampler(broken, lambert, wi, o), std::invalid_argument);
}

// A light below the surface puts -wi above it: the upper hemisphere is integrated in the frame
// about -wi and the lower one is the sum of its cells, where the cosine density has nothing.
TEST(SamplerCheck, IntegralsUnderALightBelowTheSurface) {
    rLambert lambert;
    const auto cosine = samplerFor(lambert);
    double wi[3];
    lightAt(120, 180, wi);
    samplerCheckOptions o;
    o.samples = 20000;
    const samplerCheckResult r = checkSampler(*cosine, lambert, wi, o);
    EXPECT_NEAR(r.upperIntegral, 1, 1e-6);
    EXPECT_EQ(r.belowIntegral, 0);
    EXPECT_TRUE(r.integralsPass);
}
