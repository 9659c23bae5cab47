#ifndef LOBESCOPE_ANALYSIS_SAMPLER_CHECK_H
#define LOBESCOPE_ANALYSIS_SAMPLER_CHECK_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "brdf/brdf.h"
#include "brdf/sampling.h"

// Whether a sampler draws the directions its own pdf() says it draws, for one incident direction
// (brdf/sampling.h's conventions: wi toward the light, wo toward the viewer, the whole sphere).
//
// Pearson's chi-square test: N draws are counted in a histogram over the sphere, cells equal in
// cos(theta) over [-1, 1] and in phi over [0, 2 pi), so that every cell has the same solid angle;
// each cell's expected count is N times pdf() integrated over it (adaptive Gauss-Legendre in
// (cos theta, phi), whose area element is the solid angle's, so the integrand is pdf itself;
// or the sampler's own exact integral over the cell where it has one, brdfSampler::cellIntegral).
// Cells expected to hold fewer than minExpected draws are pooled into one, so that the statistic
// follows the chi-square law it is judged by; its degrees of freedom are the cells left less 1.
//
// The draws' uniform numbers come from splitmix64 (Steele, Lea and Flood 2014) keyed by the seed:
// draw k takes the outputs 2k and 2k+1 of the sequence that starts at the seed, each turned into
// [0, 1) by its top 53 bits. Being a function of k alone, a draw does not depend on how the draws
// are shared out, so every figure is the same on any number of threads.

// The regularized upper incomplete gamma function Q(a, x) = Gamma(a, x) / Gamma(a), a > 0,
// x >= 0: the chi-square law's upper tail is Q(dof / 2, x / 2).
double upperGammaQ(double a, double x);
double chiSquarePValue(double statistic, double dof);

// The level of each of k independent tests that keeps the chance of any false failure at
// alpha (Sidak): 1 - (1 - alpha)^(1/k).
double sidakLevel(double alpha, int tests);

struct chiSquareFigure {
    double statistic = 0;
    int dof = 0;
    double pValue = 1;
    int cells = 0;              // cells of the test, the pooled one counted once
    int emptyCells = 0;         // cells where the pdf integrates to 0, left out of the test
    int pooledCells = 0;        // cells that went into the pooled one
    double pooledExpected = 0;  // their expected count together
    // Draws in a cell where pdf integrates to 0: impossible by the pdf, they fail the test alone.
    double impossibleDraws = 0;
};

// Pearson's statistic of observed against expected counts (of one length), the cells expected
// to hold nothing left out and those below minExpected pooled into one; should that pool still be
// expected below minExpected, it joins the smallest cell that is not. pValue 0 when a draw fell
// where nothing was expected.
chiSquareFigure pearsonChiSquare(const std::vector<double>& observed,
                                 const std::vector<double>& expected, double minExpected = 5);

// The draws a front end may ask for: below a thousand the cells are too few to test; beyond
// 10^8 a run takes minutes.
constexpr long long samplerCheckMinSamples = 1000, samplerCheckMaxSamples = 100000000;

// The light at thetaDeg from the normal and azimuthDeg from the tangent (taken into [0, 360)
// first), formed in double from the float angles: the direction every front end tests.
void samplerLight(float thetaDeg, float azimuthDeg, double wi[3]);

struct samplerCheckOptions {
    std::size_t samples = 1000000;
    std::uint64_t seed = 1;
    int thetaCells = 64;  // in cos(theta) over [-1, 1]; even, for the horizon to be an edge
    int phiCells = 128;   // in phi over [0, 2 pi)
    double minExpected = 5;
    // The level the p-value must reach to pass; sidakLevel(0.01, k) when k states are tested.
    double significance = 0.01;
    unsigned threads = 0;  // 0: every usable core the model allows
};

// The tolerance the pdf's integrals are held to: 1 over the sphere, 1 - P(below) over the upper
// hemisphere.
constexpr double samplerIntegralTolerance = 1e-4;

struct samplerCheckResult {
    chiSquareFigure chiSquare;
    bool chiSquarePasses = false;
    double significance = 0;

    // pdf() integrated by the same quadrature: over the sphere, the upper hemisphere (wo.z > 0)
    // and the lower one (P(below)); and the share of the draws that fell below.
    double sphereIntegral = 0, upperIntegral = 0, belowIntegral = 0;
    double drawsBelow = 0;
    bool integralsPass = false;

    // The largest |weight pdf(wi, wo) - fr cos(theta_o)| / (fr cos(theta_o)) over the draws above
    // the surface where fr > 0: whether the weight a draw carries (from the density sample()
    // gave with it) agrees with pdf() and the model. The draws are the float model's at float
    // directions (analysis/sampling.h) on both sides.
    double worstWeightError = 0;
    // Draws sample() returned that are no direction (not finite, off the unit sphere by more
    // than 1e-6) or whose density is not a finite number >= 0; each fails the check.
    std::size_t badDraws = 0;

    // The albedo the mean weight estimates, the variance of one weight, and the variance of one
    // weight under cosine-weighted sampling (pi fr) from as many draws of their own. efficiency
    // is the second over the first: how many cosine draws one of the sampler's is worth. Both
    // variances below 1e-24 rho^2 (a sampler exactly proportional to fr cos) count as equal.
    double albedo = 0, weightVariance = 0;
    double cosineAlbedo = 0, cosineVariance = 0;
    double efficiency = 1;
    // The albedo estimator's standard error, sqrt(weightVariance / N).
    double albedoError = 0;

    // The histogram and the expected counts, row-major: row i of thetaCells (cos theta rising
    // from -1), column j of phiCells.
    int thetaCells = 0, phiCells = 0;
    std::vector<double> counts, expected;

    bool passes() const { return chiSquarePasses && integralsPass && badDraws == 0; }
};

// The check of sampler for wi (unit, in double), weighing the draws with model.
// std::invalid_argument for options out of range (fewer than 2 samples, an odd number of cells
// in cos theta, no cell in phi, a significance outside (0, 1)).
samplerCheckResult checkSampler(const brdfSampler& sampler, brdf& model, const double wi[3],
                                const samplerCheckOptions& options = {});

// The albedo for wi as the mean weight of samples draws of sampler (the check's numbers for
// seed), with the estimator's standard error sqrt(variance / samples).
struct sampledAlbedoFigure {
    double albedo = 0, standardError = 0;
    std::size_t samples = 0;
};
sampledAlbedoFigure sampledAlbedo(const brdfSampler& sampler, brdf& model, const double wi[3],
                                  std::size_t samples, std::uint64_t seed = 1,
                                  unsigned threads = 0);

// The pdf integrated over the cell (cos theta in [mu0, mu1], phi in [phi0, phi1]) by the
// adaptive quadrature the check uses, to about the absolute tolerance given (the check takes
// 1e-3 sqrt(share / N) for a cell of that share of N draws).
double integratePdfCell(const brdfSampler& sampler, const double wi[3], double mu0, double mu1,
                        double phi0, double phi1, double tolerance = 1e-10);

// The same cell's share as the check takes it: the sampler's own exact integral where it offers
// one (brdfSampler::cellIntegral, a tabulated sampler's), else integratePdfCell.
double expectedCellShare(const brdfSampler& sampler, const double wi[3], double mu0, double mu1,
                         double phi0, double phi1, double tolerance = 1e-10);

#endif
