#include "analysis/sampler_check.h"

#include <algorithm>
#include <atomic>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "analysis/parallel.h"
#include "analysis/sampling.h"
#include "math/counter_random.h"
#include "math/quadrature.h"
#include "math/stop_token.h"

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

using counterRandom::golden;
using counterRandom::mix;
using counterRandom::unitOf;
inline void uniformPair(std::uint64_t seed, std::uint64_t k, double& u1, double& u2) {
    u1 = unitOf(mix(seed + (2 * k + 1) * golden));
    u2 = unitOf(mix(seed + (2 * k + 2) * golden));
}

// Five-point Gauss-Legendre on [-1, 1], exact for polynomials to degree 9 in each variable.
constexpr double nodes[5] = {-0.9061798459386640, -0.5384693101056831, 0, 0.5384693101056831,
                             0.9061798459386640};
constexpr double weights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                               0.4786286704993665, 0.2369268850561891};

struct cellBox {
    double mu0, mu1, phi0, phi1;
};

double pdfAt(const brdfSampler& s, const double wi[3], double mu, double phi) {
    const double r = std::sqrt(std::fmax(0.0, 1 - mu * mu));
    const double wo[3] = {r * std::cos(phi), r * std::sin(phi), mu};
    return s.pdf(wi, wo);
}

// The rules below integrate f(a, b) over a box of (a, b): the pdf over (cos theta, phi) for the
// histogram's cells, or another integrand over the coordinates of another frame.
template <class F>
double gaussCell(const F& f, const cellBox& c) {
    const double hm = (c.mu1 - c.mu0) / 2, cm = (c.mu1 + c.mu0) / 2;
    const double hp = (c.phi1 - c.phi0) / 2, cp = (c.phi1 + c.phi0) / 2;
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
        double row = 0;
        for (int j = 0; j < 5; ++j) row += weights[j] * f(cm + hm * nodes[i], cp + hp * nodes[j]);
        sum += weights[i] * row;
    }
    return sum * hm * hp;
}

// Composite Simpson on the closed 9 x 9 lattice of the cell: its nodes take in the cell's edges
// and corners, which the Gauss nodes never touch. A jump in the pdf (a tabulated one's, or the
// edge of a lobe's support) that runs nearly straight through a cell leaves a corner on each
// side of it, so the two rules disagree there even when the part cut off is too thin for any
// Gauss node to land in.
template <class F>
double simpsonCell(const F& f, const cellBox& c) {
    constexpr int intervals = 8;
    const double dm = (c.mu1 - c.mu0) / intervals, dp = (c.phi1 - c.phi0) / intervals;
    auto weight = [](int k) { return k == 0 || k == intervals ? 1.0 : k % 2 ? 4.0 : 2.0; };
    double sum = 0;
    for (int i = 0; i <= intervals; ++i) {
        double row = 0;
        for (int j = 0; j <= intervals; ++j) row += weight(j) * f(c.mu0 + i * dm, c.phi0 + j * dp);
        sum += weight(i) * row;
    }
    return sum * dm * dp / 9;
}

// Deep enough for a lobe a thousandth of a cell wide. A jump inside a cell is refined along
// its course down to 1/2^maxDepth of the cell, where what is left is about that share of the
// jump's part of the cell.
constexpr int maxDepth = 7;

// The Gauss rule's value where it agrees with Simpson's on the lattice to tolerance, split in
// four otherwise, each quarter to half the tolerance; always split once, so that each cell is
// judged on its quarters too.
template <class F>
double adaptive(const F& f, const cellBox& c, double tolerance, int depth) {
    const double gauss = gaussCell(f, c);
    const bool agree = std::fabs(gauss - simpsonCell(f, c)) <= tolerance;
    if ((agree && depth > 0) || depth >= maxDepth || !std::isfinite(gauss)) return gauss;
    const double mm = (c.mu0 + c.mu1) / 2, pm = (c.phi0 + c.phi1) / 2;
    const cellBox q[4] = {{c.mu0, mm, c.phi0, pm},
                          {c.mu0, mm, pm, c.phi1},
                          {mm, c.mu1, c.phi0, pm},
                          {mm, c.mu1, pm, c.phi1}};
    double sum = 0;
    for (const cellBox& quarter : q) sum += adaptive(f, quarter, tolerance / 2, depth + 1);
    return sum;
}

double adaptivePdf(const brdfSampler& s, const double wi[3], const cellBox& c, double tolerance) {
    return adaptive([&](double mu, double phi) { return pdfAt(s, wi, mu, phi); }, c, tolerance, 0);
}

// The pdf over the hemisphere on the side of -wi, integrated in polar coordinates (e, psi)
// about -wi. A half-vector sampler's density grows as 1 / |wo.h| toward wo = -wi, where h turns
// perpendicular to wi: on the histogram's grid that is a pole no cell rule integrates to 1e-4,
// while in this frame the area element sin(e) cancels it. The horizon crosses each ring of
// constant e at two azimuths known in closed form, which are break points of the inner
// integral, so that both nested integrals have smooth integrands (a sharp lobe aside, which
// the adaptive rules find).
double integralOnSideOfMinusWi(const brdfSampler& s, const double wi[3], double tolerance) {
    const double p[3] = {-wi[0], -wi[1], -wi[2]};
    // A frame (t, b, p) about the pole.
    double t[3];
    if (std::fabs(p[2]) < 0.9) {
        const double l = std::hypot(p[0], p[1]);
        t[0] = -p[1] / l, t[1] = p[0] / l, t[2] = 0;
    } else {
        const double l = std::hypot(p[1], p[2]);
        t[0] = 0, t[1] = p[2] / l, t[2] = -p[1] / l;
    }
    const double b[3] = {p[1] * t[2] - p[2] * t[1], p[2] * t[0] - p[0] * t[2],
                         p[0] * t[1] - p[1] * t[0]};
    const bool lower = p[2] < 0;
    // On the ring e, wo.z = sin(e) A cos(psi - psi0) + cos(e) p.z.
    const double A = std::hypot(t[2], b[2]), psi0 = std::atan2(b[2], t[2]);
    constexpr int inner0 = 32, outer0 = 64;
    std::vector<quadrature::panel> innerWork, outerWork;
    auto ring = [&](double e) {
        const double se = std::sin(e), ce = std::cos(e);
        auto f = [&](double psi) {
            const double cp = std::cos(psi), sp = std::sin(psi);
            double wo[3];
            for (int k = 0; k < 3; ++k) wo[k] = se * (cp * t[k] + sp * b[k]) + ce * p[k];
            if (lower ? !(wo[2] <= 0) : !(wo[2] > 0)) return 0.0;
            return s.pdf(wi, wo);
        };
        double breaks[inner0 + 3];
        int n = 0;
        for (int k = 0; k <= inner0; ++k) breaks[n++] = sampling::twoPi * k / inner0;
        if (se * A > 0) {
            const double c = -ce * p[2] / (se * A);
            if (std::fabs(c) < 1) {
                for (const double x : {psi0 + std::acos(c), psi0 - std::acos(c)}) {
                    breaks[n++] = x - sampling::twoPi * std::floor(x / sampling::twoPi);
                }
            }
        }
        std::sort(breaks, breaks + n);
        const quadrature::result q =
            quadrature::adaptive(f, breaks, n, 0.01 * tolerance, 0, 0, 0, 400, innerWork);
        return quadrature::estimate{q.value * se, q.error * se};
    };
    double breaks[outer0 + 1];
    for (int k = 0; k <= outer0; ++k) breaks[k] = sampling::pi * k / outer0;
    return quadrature::adaptive(ring, breaks, outer0 + 1, tolerance, 0, 0, 0, 2000, outerWork)
        .value;
}

// The threads that weigh draws with model, each with the model it evaluates (the model itself
// or a clone of it).
template <class Work>
void onModelThreads(brdf& model, unsigned threads, Work work) {
    if (threads == 0) threads = usableCores();
    if (model.threads() == frThreads::one) threads = 1;
    std::vector<std::unique_ptr<brdf>> clones(threads);
    if (model.threads() == frThreads::cloned)
        for (unsigned t = 1; t < threads; ++t) clones[t] = model.clone();
    onThreads(threads, [&](unsigned t) {
        if (t == 0 || model.threads() == frThreads::any) return work(model);
        if (clones[t]) work(*clones[t]);
    });
    throwIfStopped();
}

// Draws are taken in blocks of this many, each block's sums kept apart and added in block order.
constexpr std::size_t blockSize = 8192;

struct blockSums {
    double weight = 0, weight2 = 0, cosine = 0, cosine2 = 0;
};

}  // namespace

void samplerLight(float thetaDeg, float azimuthDeg, double wi[3]) {
    double azimuth = std::fmod(double(azimuthDeg), 360.0);
    if (azimuth < 0) azimuth += 360;
    const double degree = sampling::pi / 180, t = double(thetaDeg) * degree, p = azimuth * degree;
    wi[0] = std::sin(t) * std::cos(p);
    wi[1] = std::sin(t) * std::sin(p);
    wi[2] = std::cos(t);
}

double upperGammaQ(double a, double x) {
    if (!(a > 0) || !(x >= 0)) return notANumber;
    if (std::isinf(x)) return 0;
    if (x == 0) return 1;
    return boost::math::gamma_q(a, x);
}

double chiSquarePValue(double statistic, double dof) {
    return upperGammaQ(dof / 2, statistic / 2);
}

double sidakLevel(double alpha, int tests) {
    if (tests <= 1) return alpha;
    return -std::expm1(std::log1p(-alpha) / tests);
}

chiSquareFigure pearsonChiSquare(const std::vector<double>& observed,
                                 const std::vector<double>& expected, double minExpected) {
    if (observed.size() != expected.size())
        throw std::invalid_argument("observed and expected counts of different lengths");
    chiSquareFigure f;
    std::vector<std::pair<double, double>> cells;  // (observed, expected)
    double pooledObserved = 0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        if (expected[i] == 0) {
            f.impossibleDraws += observed[i];
            ++f.emptyCells;
        } else if (expected[i] < minExpected) {
            pooledObserved += observed[i];
            f.pooledExpected += expected[i];
            ++f.pooledCells;
        } else {
            cells.emplace_back(observed[i], expected[i]);
        }
    }
    if (f.pooledCells > 0) {
        if (f.pooledExpected >= minExpected || cells.empty()) {
            cells.emplace_back(pooledObserved, f.pooledExpected);
        } else {
            auto smallest = std::min_element(cells.begin(), cells.end(),
                                             [](auto& a, auto& b) { return a.second < b.second; });
            smallest->first += pooledObserved;
            smallest->second += f.pooledExpected;
        }
    }
    f.cells = static_cast<int>(cells.size());
    f.dof = std::max(0, f.cells - 1);
    for (const auto& [o, e] : cells)
        if (e > 0) f.statistic += (o - e) * (o - e) / e;
    if (f.impossibleDraws > 0) {
        f.statistic = std::numeric_limits<double>::infinity();
        f.pValue = 0;
    } else {
        f.pValue = f.dof > 0 ? chiSquarePValue(f.statistic, f.dof) : 1;
    }
    return f;
}

sampledAlbedoFigure sampledAlbedo(const brdfSampler& sampler, brdf& model, const double wi[3],
                                  std::size_t samples, std::uint64_t seed, unsigned threads) {
    if (samples < 2) throw std::invalid_argument("at least 2 samples are needed");
    const std::size_t blocks = (samples + blockSize - 1) / blockSize;
    std::vector<blockSums> sums(blocks);
    std::atomic<std::size_t> next(0);
    onModelThreads(model, threads, [&](brdf& m) {
        for (std::size_t b = next++; b < blocks && !stopRequested(); b = next++) {
            blockSums s;
            for (std::size_t k = b * blockSize; k < std::min(samples, (b + 1) * blockSize); ++k) {
                double u1, u2;
                uniformPair(seed, k, u1, u2);
                const double w = sampleOne(sampler, m, wi, u1, u2).weight;
                s.weight += w;
                s.weight2 += w * w;
            }
            sums[b] = s;
        }
    });
    double sum = 0, sum2 = 0;
    for (const blockSums& s : sums) sum += s.weight, sum2 += s.weight2;
    const double n = double(samples);
    sampledAlbedoFigure f;
    f.samples = samples;
    f.albedo = sum / n;
    f.standardError = std::sqrt(std::fmax(0.0, (sum2 - sum * sum / n) / (n - 1)) / n);
    return f;
}

double integratePdfCell(const brdfSampler& sampler, const double wi[3], double mu0, double mu1,
                        double phi0, double phi1, double tolerance) {
    return adaptivePdf(sampler, wi, cellBox{mu0, mu1, phi0, phi1}, tolerance);
}

double expectedCellShare(const brdfSampler& sampler, const double wi[3], double mu0, double mu1,
                         double phi0, double phi1, double tolerance) {
    if (const std::optional<double> v = sampler.cellIntegral(wi, mu0, mu1, phi0, phi1)) return *v;
    return integratePdfCell(sampler, wi, mu0, mu1, phi0, phi1, tolerance);
}

samplerCheckResult checkSampler(const brdfSampler& sampler, brdf& model, const double wi[3],
                                const samplerCheckOptions& o) {
    if (o.samples < 2) throw std::invalid_argument("at least 2 samples are needed");
    if (o.thetaCells < 2 || o.thetaCells % 2 != 0 || o.phiCells < 1)
        throw std::invalid_argument(
            "the histogram needs an even number of cells in cos theta, which puts the horizon on "
            "an edge, and at least one in phi");
    if (!(o.significance > 0 && o.significance < 1))
        throw std::invalid_argument("the significance must lie in (0, 1)");
    samplerCheckResult r;
    r.thetaCells = o.thetaCells;
    r.phiCells = o.phiCells;
    r.significance = o.significance;
    const std::size_t cells = std::size_t(o.thetaCells) * o.phiCells;
    const double muStep = 2.0 / o.thetaCells, phiStep = sampling::twoPi / o.phiCells;

    const double count = double(o.samples);

    // The expected share of every cell.
    const bool exact = sampler.cellIntegral(wi, -1, 1, 0, sampling::twoPi).has_value();
    std::vector<double> share(cells);
    forEachIndex(static_cast<int>(cells), o.threads, [&](int c) {
        const int i = c / o.phiCells, j = c % o.phiCells;
        const double mu0 = -1 + i * muStep, mu1 = i + 1 == o.thetaCells ? 1 : mu0 + muStep;
        const cellBox box{mu0, mu1, j * phiStep,
                          j + 1 == o.phiCells ? sampling::twoPi : (j + 1) * phiStep};
        // An error of e draws in a cell expected to hold E adds about e^2 / E to the statistic:
        // a thousandth of sqrt(E) draws is nothing next to its spread, sqrt(2 dof). The sum of
        // those errors over the sphere stays below 1e-3 sqrt(cells / N) of the integral.
        // A sampler that integrates its own density gives every cell exactly.
        if (exact) {
            share[c] = *sampler.cellIntegral(wi, box.mu0, box.mu1, box.phi0, box.phi1);
            return;
        }
        const double rough = std::fabs(
            gaussCell([&](double mu, double phi) { return pdfAt(sampler, wi, mu, phi); }, box));
        const double tolerance = std::fmax(1e-3 * std::sqrt(rough / count), 1e-15);
        share[c] = adaptivePdf(sampler, wi, box, tolerance);
    });
    // The hemisphere away from -wi from the cells; the one about -wi in a frame of its own,
    // unless the cells are exact, pole or none.
    const bool minusWiBelow = wi[2] > 0;
    for (std::size_t c = 0; c < cells; ++c) {
        const bool upper = -1 + double(c / o.phiCells) * muStep >= 0;
        if (upper) r.upperIntegral += share[c];
        if (!upper) r.belowIntegral += share[c];
    }
    if (!exact)
        (minusWiBelow ? r.belowIntegral : r.upperIntegral) =
            integralOnSideOfMinusWi(sampler, wi, 0.1 * samplerIntegralTolerance);
    r.sphereIntegral = r.upperIntegral + r.belowIntegral;
    r.integralsPass =
        std::fabs(r.sphereIntegral - 1) <= samplerIntegralTolerance &&
        std::fabs(r.upperIntegral - (1 - r.belowIntegral)) <= samplerIntegralTolerance;

    // The draws.
    const std::size_t n = o.samples, blocks = (n + blockSize - 1) / blockSize;
    const std::uint64_t seed = o.seed, cosineSeed = mix(o.seed + 0x5851f42d4c957f2dull);
    std::vector<blockSums> sums(blocks);
    std::vector<double> counts(cells, 0);
    std::size_t bad = 0, below = 0;
    double worst = 0;
    std::mutex merge;
    std::atomic<std::size_t> next(0);
    const pVect in{float(wi[0]), float(wi[1]), float(wi[2])}, up(0, 0, 1);
    onModelThreads(model, o.threads, [&](brdf& m) {
        std::vector<std::uint32_t> local(cells, 0);
        std::size_t localBad = 0, localBelow = 0;
        double localWorst = 0;
        for (std::size_t b = next++; b < blocks && !stopRequested(); b = next++) {
            blockSums s;
            for (std::size_t k = b * blockSize; k < std::min(n, (b + 1) * blockSize); ++k) {
                double u1, u2;
                uniformPair(seed, k, u1, u2);
                const directionDraw d = sampler.sample(wi, u1, u2);
                const double len =
                    std::sqrt(d.wo[0] * d.wo[0] + d.wo[1] * d.wo[1] + d.wo[2] * d.wo[2]);
                if (!(std::fabs(len - 1) <= 1e-6) || !(d.pdf >= 0) || !std::isfinite(d.pdf)) {
                    ++localBad;
                } else {
                    const double mu = std::fmax(-1.0, std::fmin(1.0, d.wo[2]));
                    double phi = std::atan2(d.wo[1], d.wo[0]);
                    if (phi < 0) phi += sampling::twoPi;
                    const int i = std::min(o.thetaCells - 1, int((mu + 1) / muStep));
                    const int j = std::min(o.phiCells - 1, int(phi / phiStep));
                    ++local[std::size_t(i) * o.phiCells + j];
                    if (d.wo[2] <= 0) ++localBelow;
                    const double w = weighDraw(m, wi, d).weight;
                    if (d.wo[2] > 0) {
                        const pVect out{-float(d.wo[0]), -float(d.wo[1]), -float(d.wo[2])};
                        const double frCos = double(m.fr(in, out, up)) * d.wo[2];
                        if (frCos > 0) {
                            const double e = std::fabs(w * sampler.pdf(wi, d.wo) - frCos) / frCos;
                            localWorst = std::isnan(e) || e > localWorst ? e : localWorst;
                        }
                    }
                    s.weight += w;
                    s.weight2 += w * w;
                }
                uniformPair(cosineSeed, k, u1, u2);
                directionDraw c;
                sampling::cosineDirection(u1, u2, c.wo);
                c.pdf = sampling::cosinePdf(c.wo);
                const double wc = weighDraw(m, wi, c).weight;
                s.cosine += wc;
                s.cosine2 += wc * wc;
            }
            sums[b] = s;
        }
        std::lock_guard<std::mutex> lock(merge);
        for (std::size_t c = 0; c < cells; ++c) counts[c] += local[c];
        bad += localBad;
        below += localBelow;
        worst = std::isnan(localWorst) || localWorst > worst ? localWorst : worst;
    });

    blockSums total;
    for (const blockSums& s : sums) {
        total.weight += s.weight;
        total.weight2 += s.weight2;
        total.cosine += s.cosine;
        total.cosine2 += s.cosine2;
    }
    auto variance = [&](double sum, double sum2) {
        return std::fmax(0.0, (sum2 - sum * sum / count) / (count - 1));
    };
    r.badDraws = bad;
    r.drawsBelow = double(below) / count;
    r.worstWeightError = worst;
    r.albedo = total.weight / count;
    r.weightVariance = variance(total.weight, total.weight2);
    r.cosineAlbedo = total.cosine / count;
    r.cosineVariance = variance(total.cosine, total.cosine2);
    r.albedoError = std::sqrt(r.weightVariance / count);
    const double negligible =
        1e-24 * std::fmax(r.albedo * r.albedo, r.cosineAlbedo * r.cosineAlbedo);
    if (r.weightVariance <= negligible && r.cosineVariance <= negligible)
        r.efficiency = 1;
    else
        r.efficiency = r.weightVariance > 0 ? r.cosineVariance / r.weightVariance
                                            : std::numeric_limits<double>::infinity();

    r.expected.resize(cells);
    for (std::size_t c = 0; c < cells; ++c) r.expected[c] = count * share[c];
    r.counts = std::move(counts);
    r.chiSquare = pearsonChiSquare(r.counts, r.expected, o.minExpected);
    r.chiSquarePasses = r.chiSquare.pValue >= o.significance;
    return r;
}
