#include "analysis/tabulated_sampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "brdf/fr_batch.h"
#include "math/pvect.h"

namespace {

using sampling::pi;
using sampling::twoPi;
constexpr double halfPi = pi / 2;

// Cells holding a seed (the mirror or retro direction of an incident direction) are split down
// to this depth whatever their values: a lobe narrower than the starting grid falls between
// its points, but not between the mirror direction's.
constexpr int forcedDepth = 8;
// No cell is split beyond this depth (a starting cell's side over 2^20).
constexpr int maxDepth = 20;
// A cell whose solid angle times the spread of its values is below this share of the bin's
// mass is left whole.
constexpr double negligibleShare = 1e-6;
constexpr int maxRounds = 48;
// The points a batch of fr evaluations takes at most.
constexpr std::size_t slicePoints = 1 << 16;

// A cell while the tables are made: a leaf of its bin's tree.
struct buildCell {
    double t0, t1, p0, p1;
    std::int32_t node;
    int depth;
    double mass = 0, spread = 0;
    bool seeded = false;
};

struct binBuild {
    std::vector<pVect> in;      // the incident directions fr is averaged over
    std::vector<double> seeds;  // (theta, phi) pairs, in the cells' frame
    std::vector<std::int32_t> node;
    std::vector<buildCell> cells;
    std::vector<std::size_t> pending;  // cells whose values the next batch brings
    double total = 0;
};

// The solid angle of a cell.
double solidAngle(double t0, double t1, double p0, double p1) {
    return (std::cos(t0) - std::cos(t1)) * (p1 - p0);
}

// The four points of a cell: the centres of its quarters, in (theta, phi).
void cellPoint(const buildCell& c, int k, double& theta, double& phi) {
    theta = c.t0 + (k / 2 + 0.5) * 0.5 * (c.t1 - c.t0);
    phi = c.p0 + (k % 2 + 0.5) * 0.5 * (c.p1 - c.p0);
}

// Child k of a cell, k = 2 (upper theta half) + (upper phi half), bounded by the midpoints as
// the lookup forms them.
void childBounds(double& t0, double& t1, double& p0, double& p1, int k) {
    const double tm = 0.5 * (t0 + t1), pm = 0.5 * (p0 + p1);
    if (k / 2)
        t0 = tm;
    else
        t1 = tm;
    if (k % 2)
        p0 = pm;
    else
        p1 = pm;
}

bool holdsSeed(const binBuild& b, const buildCell& c) {
    for (std::size_t s = 0; s + 1 < b.seeds.size(); s += 2)
        if (b.seeds[s] >= c.t0 && b.seeds[s] <= c.t1 && b.seeds[s + 1] >= c.p0 &&
            b.seeds[s + 1] <= c.p1)
            return true;
    return false;
}

// The bin [k, k + 1) of n that holds x, the end ones taking what lies beyond them and a NaN
// (a direction with a NaN component) taking the first.
int indexIn(double x, int n) {
    return x >= 0 ? (x < n ? int(x) : n - 1) : 0;
}

double wrapTwoPi(double phi) {
    phi = std::fmod(phi, twoPi);
    if (phi < 0) phi += twoPi;
    return phi < twoPi ? phi : 0;
}

// The length of the azimuths [a0, a1] (at most 2 pi long, anywhere on the line) that fall in
// [phi0, phi1] within [0, 2 pi], azimuths taken modulo 2 pi.
double azimuthOverlap(double a0, double a1, double phi0, double phi1) {
    const double shift = twoPi * std::floor(a0 / twoPi);
    a0 -= shift;  // now in [0, 2 pi], so only the image 2 pi lower can reach [0, 2 pi] as well
    a1 -= shift;
    const auto overlap = [&](double b0, double b1) {
        return std::fmax(0.0, std::fmin(b1, phi1) - std::fmax(b0, phi0));
    };
    return overlap(a0, a1) + overlap(a0 - twoPi, a1 - twoPi);
}

// A box of (cos theta, absolute phi) above the surface, with its theta range, and how the
// table's azimuths map onto absolute ones: phiRef + p, and phiRef - p too when mirrored.
struct integrationBox {
    double mu0, mu1, theta0, theta1, phi0, phi1;
    double phiRef;
    bool mirrored;
};

double azimuthShare(double p0, double p1, const integrationBox& b) {
    double a = azimuthOverlap(b.phiRef + p0, b.phiRef + p1, b.phi0, b.phi1);
    if (b.mirrored) a += azimuthOverlap(b.phiRef - p1, b.phiRef - p0, b.phi0, b.phi1);
    return a;
}

// The tabulated density integrated over the part of node n (theta in [t0, t1], azimuth in
// [p0, p1] in the table's frame) inside the box: the leaves' constant densities times the solid
// angle each shares with the box, mu from the leaf's own cosines as the draws take them.
double nodeIntegral(const tabulatedSampler::table& t, std::int32_t n, double t0, double t1,
                    double p0, double p1, const integrationBox& b) {
    if (!(t1 > b.theta0 && t0 < b.theta1)) return 0;
    const double azimuth = azimuthShare(p0, p1, b);
    if (!(azimuth > 0)) return 0;
    const std::int32_t child = t.node[std::size_t(n)];
    if (child < 0) {
        const tabulatedSampler::cell& c = t.cells[std::size_t(~child)];
        const double mu = std::fmin(c.c0, b.mu1) - std::fmax(c.c1, b.mu0);
        return mu > 0 ? c.density * mu * azimuth : 0;
    }
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
        double a0 = t0, a1 = t1, q0 = p0, q1 = p1;
        childBounds(a0, a1, q0, q1, k);
        sum += nodeIntegral(t, child + k, a0, a1, q0, q1, b);
    }
    return sum;
}

// One point of a batch: fr cos(theta_o) at out averaged over its bin's incident directions.
struct binPoint {
    pVect out;
    float cosOut;
    std::uint32_t bin;
};

}  // namespace

tabulatedSampler::tabulatedSampler(brdf& model, unsigned threads)
    : tabulatedSampler(model, options{}, threads) {}

tabulatedSampler::tabulatedSampler(brdf& model, const options& opt, unsigned threads) {
    build(model, opt, threads);
}

void tabulatedSampler::build(brdf& model, const options& opt, unsigned threads) {
    const auto check = [](int v, int highest, const char* what) {
        if (v < 0 || v > highest)
            throw std::invalid_argument(std::string("tabulated sampler: ") + what + " " +
                                        std::to_string(v) + " is not in [0, " +
                                        std::to_string(highest) + "] (0: chosen)");
    };
    check(opt.thetaBins, 360, "thetaBins");
    check(opt.phiBins, 720, "phiBins");
    check(opt.maxCells, 1 << 16, "maxCells");
    check(opt.incidentSubsamples, 16, "incidentSubsamples");
    isotropic_ = model.isotropic();
    const lobeShape lobe = model.lobe();
    if (isotropic_) {
        // A table's own theta_d resolution, else one bin a degree.
        thetaBins_ = opt.thetaBins > 0      ? opt.thetaBins
                     : lobe.thetaDCells > 0 ? lobe.thetaDCells
                                            : 90;
        phiBins_ = 1;
        thetaCells_ = 16;
        phiCells_ = 16;
        phiSpan_ = pi;
    } else {
        // Fewer bins than an isotropic model's, each with as many cells: finer bins with fewer
        // cells sample a sharp lobe worse, and more of both exceed the memory a table may take.
        thetaBins_ = opt.thetaBins > 0 ? opt.thetaBins : 12;
        phiBins_ = opt.phiBins > 0 ? opt.phiBins : 24;
        thetaCells_ = 16;
        phiCells_ = 32;
        phiSpan_ = twoPi;
    }
    const int maxCells = opt.maxCells > 0 ? std::max(opt.maxCells, thetaCells_ * phiCells_)
                                          : (isotropic_ ? 4096 : 1536);
    const int sub = opt.incidentSubsamples > 0 ? opt.incidentSubsamples : (isotropic_ ? 4 : 2);
    const double dTheta = halfPi / thetaCells_, dPhi = phiSpan_ / phiCells_;
    const double binTheta = halfPi / thetaBins_, binPhi = twoPi / phiBins_;

    std::vector<binBuild> bins(std::size_t(thetaBins_) * std::size_t(phiBins_));
    for (int i = 0; i < thetaBins_; ++i)
        for (int j = 0; j < phiBins_; ++j) {
            binBuild& b = bins[std::size_t(i) * phiBins_ + j];
            // Isotropic: the light at azimuth 0, the cells' azimuths relative to it.
            const int subPhi = isotropic_ ? 1 : sub;
            for (int a = 0; a < sub; ++a)
                for (int c = 0; c < subPhi; ++c) {
                    const double theta = (i + (a + 0.5) / sub) * binTheta;
                    const double phi = isotropic_ ? 0 : (j + (c + 0.5) / subPhi) * binPhi;
                    b.in.push_back(pVect(float(std::sin(theta) * std::cos(phi)),
                                         float(std::sin(theta) * std::sin(phi)),
                                         float(std::cos(theta))));
                    const double mirror = isotropic_ ? pi : wrapTwoPi(phi + pi);
                    b.seeds.insert(b.seeds.end(), {theta, mirror, theta, phi});
                }
            for (int it = 0; it < thetaCells_; ++it)
                for (int ip = 0; ip < phiCells_; ++ip) {
                    buildCell c;
                    c.t0 = it * dTheta;
                    c.t1 = (it + 1) * dTheta;
                    c.p0 = ip * dPhi;
                    c.p1 = (ip + 1) * dPhi;
                    c.node = std::int32_t(b.node.size());
                    c.depth = 0;
                    c.seeded = holdsSeed(b, c);
                    b.node.push_back(~std::int32_t(b.cells.size()));
                    b.pending.push_back(b.cells.size());
                    b.cells.push_back(c);
                }
        }

    // Every bin's cells and nodes at their most, reserved so that growing them never holds two
    // copies at once.
    for (binBuild& b : bins) {
        b.cells.reserve(std::size_t(maxCells));
        b.node.reserve(std::size_t(thetaCells_ * phiCells_ + (maxCells / 3 + 1) * 4));
    }
    // A round's points are evaluated a slice at a time, whole cells to a slice, so that the
    // batch stays small beside the tables; the slices change no value.
    std::vector<binPoint> points;
    std::vector<double> values;
    std::vector<std::pair<std::size_t, std::size_t>> sliceCells;  // (bin, cell)
    for (int round = 0; round <= maxRounds; ++round) {
        bool evaluated = false;
        std::size_t bi = 0, next = 0;  // the next pending cell: bins[bi].pending[next]
        for (;;) {
            points.clear();
            sliceCells.clear();
            while (bi < bins.size() && points.size() + 4 <= slicePoints) {
                if (next == bins[bi].pending.size()) {
                    ++bi;
                    next = 0;
                    continue;
                }
                const std::size_t ci = bins[bi].pending[next++];
                sliceCells.push_back({bi, ci});
                for (int k = 0; k < 4; ++k) {
                    double theta, phi;
                    cellPoint(bins[bi].cells[ci], k, theta, phi);
                    const double st = std::sin(theta), ct = std::cos(theta);
                    const pVect out(-float(st * std::cos(phi)), -float(st * std::sin(phi)),
                                    -float(ct));
                    points.push_back({out, float(ct), std::uint32_t(bi)});
                }
            }
            if (points.empty()) break;
            evaluated = true;
            values.assign(points.size(), 0.0);
            const auto job = [&](brdf& m, std::size_t begin, std::size_t end) {
                const pVect normal(0, 0, 1);
                for (std::size_t k = begin; k < end; ++k) {
                    const binPoint& p = points[k];
                    const std::vector<pVect>& in = bins[p.bin].in;
                    double sum = 0;
                    for (const pVect& l : in) {
                        const float v = m.fr(l, p.out, normal);
                        // A value that is not a positive number reflects nothing a table can
                        // weigh.
                        if (std::isfinite(v) && v > 0) sum += v;
                    }
                    values[k] = sum * p.cosOut / double(in.size());
                }
            };
            if (threads == 1)
                job(model, 0, points.size());
            else
                forChunksOnAllCores(model, points.size(), job);
            for (std::size_t j = 0; j < sliceCells.size(); ++j) {
                buildCell& c = bins[sliceCells[j].first].cells[sliceCells[j].second];
                const double* f = &values[4 * j];
                const double omega = solidAngle(c.t0, c.t1, c.p0, c.p1);
                const double lo = *std::min_element(f, f + 4), hi = *std::max_element(f, f + 4);
                c.mass = omega > 0 ? omega * 0.25 * (f[0] + f[1] + f[2] + f[3]) : 0;
                c.spread = omega > 0 ? omega * (hi - lo) : 0;
            }
        }
        if (!evaluated) break;
        for (binBuild& b : bins) {
            b.pending.clear();
            b.total = 0;
            for (const buildCell& c : b.cells) b.total += c.mass;
        }
        if (round == maxRounds) break;

        // The cells to split: the seeded ones, then those of the largest spread.
        for (binBuild& b : bins) {
            int room = (maxCells - int(b.cells.size())) / 3;
            if (room <= 0) continue;
            std::vector<std::size_t> chosen;
            std::vector<std::size_t> rest;
            for (std::size_t ci = 0; ci < b.cells.size(); ++ci) {
                const buildCell& c = b.cells[ci];
                if (c.seeded && c.depth < forcedDepth)
                    chosen.push_back(ci);
                else if (c.depth < maxDepth && c.spread > negligibleShare * b.total)
                    rest.push_back(ci);
            }
            if (int(chosen.size()) > room) chosen.resize(std::size_t(room));
            room -= int(chosen.size());
            const std::size_t take =
                std::min<std::size_t>({rest.size(), std::size_t(std::max(room, 0)),
                                       std::max<std::size_t>(8, b.cells.size() / 4)});
            std::partial_sort(rest.begin(), rest.begin() + std::ptrdiff_t(take), rest.end(),
                              [&](std::size_t x, std::size_t y) {
                                  if (b.cells[x].spread != b.cells[y].spread)
                                      return b.cells[x].spread > b.cells[y].spread;
                                  return x < y;
                              });
            chosen.insert(chosen.end(), rest.begin(), rest.begin() + std::ptrdiff_t(take));
            for (const std::size_t ci : chosen) {
                const buildCell parent = b.cells[ci];
                const std::int32_t first = std::int32_t(b.node.size());
                b.node[std::size_t(parent.node)] = first;
                for (int k = 0; k < 4; ++k) {
                    buildCell c = parent;
                    childBounds(c.t0, c.t1, c.p0, c.p1, k);
                    c.node = first + k;
                    c.depth = parent.depth + 1;
                    c.seeded = parent.seeded && holdsSeed(b, c);
                    const std::size_t slot = k == 0 ? ci : b.cells.size();
                    b.node.push_back(~std::int32_t(slot));
                    if (k == 0)
                        b.cells[ci] = c;
                    else
                        b.cells.push_back(c);
                    b.pending.push_back(slot);
                }
            }
        }
    }

    points = {};
    values = {};
    sliceCells = {};
    // The tables: each cell's probability, its cumulative sum and its density.
    tables_.assign(bins.size(), table{});
    const double mirrored = isotropic_ ? 2 : 1;
    for (std::size_t bi = 0; bi < bins.size(); ++bi) {
        binBuild& b = bins[bi];
        table& t = tables_[bi];
        t.node = std::move(b.node);
        t.cosineOnly = !(b.total > 0 && std::isfinite(b.total));
        t.cells.resize(b.cells.size());
        t.cdf.resize(b.cells.size());
        double sum = 0;
        for (std::size_t ci = 0; ci < b.cells.size(); ++ci) {
            const buildCell& c = b.cells[ci];
            cell& out = t.cells[ci];
            out.c0 = std::cos(c.t0);
            out.c1 = std::cos(c.t1);
            out.p0 = c.p0;
            out.p1 = c.p1;
            const double p = t.cosineOnly ? 0 : c.mass / b.total;
            const double omega = solidAngle(c.t0, c.t1, c.p0, c.p1);
            out.density = p > 0 ? (1 - defensiveShare) * p / (mirrored * omega) : 0;
            sum += p;
            t.cdf[ci] = sum;
        }
        if (!t.cells.empty()) {
            // Rounding leaves the sum a few ulps from 1; the last cell with weight takes it up.
            std::size_t last = t.cells.size();
            while (last > 0 && !(t.cells[last - 1].density > 0)) --last;
            for (std::size_t ci = last > 0 ? last - 1 : 0; ci < t.cdf.size(); ++ci) t.cdf[ci] = 1;
        }
        b = binBuild{};
    }
}

std::size_t tabulatedSampler::binOf(const double wi[3], double& phiRef) const {
    const double theta = std::atan2(std::sqrt(wi[0] * wi[0] + wi[1] * wi[1]), wi[2]);
    const int i = indexIn(theta / (halfPi / thetaBins_), thetaBins_);
    const double phi = std::atan2(wi[1], wi[0]);
    if (isotropic_) {
        phiRef = phi;
        return std::size_t(i);
    }
    phiRef = 0;
    const int j = indexIn(wrapTwoPi(phi) / (twoPi / phiBins_), phiBins_);
    return std::size_t(i) * std::size_t(phiBins_) + std::size_t(j);
}

const tabulatedSampler::cell* tabulatedSampler::cellOf(const table& t, double theta,
                                                       double phi) const {
    const double dTheta = halfPi / thetaCells_, dPhi = phiSpan_ / phiCells_;
    const int it = indexIn(theta / dTheta, thetaCells_);
    const int ip = indexIn(phi / dPhi, phiCells_);
    double t0 = it * dTheta, t1 = (it + 1) * dTheta, p0 = ip * dPhi, p1 = (ip + 1) * dPhi;
    std::int32_t n = it * phiCells_ + ip;
    while (t.node[std::size_t(n)] >= 0) {
        const int k = (theta >= 0.5 * (t0 + t1) ? 2 : 0) + (phi >= 0.5 * (p0 + p1) ? 1 : 0);
        n = t.node[std::size_t(n)] + k;
        childBounds(t0, t1, p0, p1, k);
    }
    return &t.cells[std::size_t(~t.node[std::size_t(n)])];
}

double tabulatedSampler::pdf(const double wi[3], const double wo[3]) const {
    double phiRef;
    const table& t = tables_[binOf(wi, phiRef)];
    return density(t, phiRef, wo);
}

std::optional<double> tabulatedSampler::cellIntegral(const double wi[3], double mu0, double mu1,
                                                     double phi0, double phi1) const {
    double phiRef;
    const table& t = tables_[binOf(wi, phiRef)];
    // Nothing below the surface.
    const double lo = std::fmax(mu0, 0.0), hi = std::fmin(mu1, 1.0);
    if (!(hi > lo && phi1 > phi0)) return 0.0;
    // The cosine-weighted part, mu / pi over the box.
    const double cosine = 0.5 * (hi - lo) * (hi + lo) * (phi1 - phi0) / pi;
    if (t.cosineOnly) return cosine;
    const integrationBox b{lo, hi, std::acos(hi), std::acos(lo), phi0, phi1, phiRef, isotropic_};
    const double dTheta = halfPi / thetaCells_, dPhi = phiSpan_ / phiCells_;
    // The rows of the starting grid the box reaches, one more each side against rounding.
    const int first = std::max(0, indexIn(b.theta0 / dTheta, thetaCells_) - 1);
    const int last = std::min(thetaCells_ - 1, indexIn(b.theta1 / dTheta, thetaCells_) + 1);
    double tabulated = 0;
    for (int it = first; it <= last; ++it)
        for (int ip = 0; ip < phiCells_; ++ip)
            tabulated += nodeIntegral(t, it * phiCells_ + ip, it * dTheta, (it + 1) * dTheta,
                                      ip * dPhi, (ip + 1) * dPhi, b);
    return defensiveShare * cosine + tabulated;
}

double tabulatedSampler::density(const table& t, double phiRef, const double wo[3]) const {
    if (!(wo[2] > 0)) return 0;
    const double cosine = sampling::cosinePdf(wo);
    if (t.cosineOnly) return cosine;
    const double theta = std::atan2(std::sqrt(wo[0] * wo[0] + wo[1] * wo[1]), wo[2]);
    // Both azimuths lie in [-pi, pi], their difference in [-2 pi, 2 pi].
    double phi = std::atan2(wo[1], wo[0]) - phiRef;
    if (isotropic_) {
        phi = std::fabs(phi);
        if (phi > pi) phi = twoPi - phi;
    } else {
        phi = wrapTwoPi(phi);
    }
    return defensiveShare * cosine + cellOf(t, theta, phi)->density;
}

directionDraw tabulatedSampler::sample(const double wi[3], double u1, double u2) const {
    double phiRef;
    const table& t = tables_[binOf(wi, phiRef)];
    directionDraw d;
    if (t.cosineOnly) {
        sampling::cosineDirection(u1, u2, d.wo);
    } else if (u1 < defensiveShare) {
        sampling::cosineDirection(u1 / defensiveShare, u2, d.wo);
    } else {
        const double s = (u1 - defensiveShare) / (1 - defensiveShare);
        std::size_t k =
            std::size_t(std::upper_bound(t.cdf.begin(), t.cdf.end(), s) - t.cdf.begin());
        k = std::min(k, t.cdf.size() - 1);
        const double lo = k > 0 ? t.cdf[k - 1] : 0;
        double v = t.cdf[k] > lo ? (s - lo) / (t.cdf[k] - lo) : 0.5;
        v = std::min(std::max(v, 0.0), 1.0);
        double sign = 1;
        if (isotropic_) {
            // The cell's mirror image across the plane of incidence takes half its probability.
            sign = v < 0.5 ? 1 : -1;
            v = v < 0.5 ? 2 * v : 2 * v - 1;
        }
        const cell& c = t.cells[k];
        const double phi = phiRef + sign * (c.p0 + v * (c.p1 - c.p0));
        const double z = c.c1 + u2 * (c.c0 - c.c1);
        const double r = std::sqrt(std::fmax(0.0, 1 - z * z));
        d.wo[0] = r * std::cos(phi);
        d.wo[1] = r * std::sin(phi);
        d.wo[2] = z;
    }
    d.pdf = density(t, phiRef, d.wo);
    return d;
}

std::size_t tabulatedSampler::cells() const {
    std::size_t n = 0;
    for (const table& t : tables_) n += t.cells.size();
    return n;
}

std::size_t tabulatedSampler::bytes() const {
    std::size_t n = sizeof(*this) + tables_.capacity() * sizeof(table);
    for (const table& t : tables_)
        n += t.node.capacity() * sizeof(std::int32_t) + t.cells.capacity() * sizeof(cell) +
             t.cdf.capacity() * sizeof(double);
    return n;
}
