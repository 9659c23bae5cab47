#include "analysis/albedo_cells.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "analysis/albedo_frames.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/polynomial_atan.h"
#include "math/stop_token.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;
// Bin coordinates per radian (theta_h's before its square root).
constexpr double hScale = 1 / halfPi, pScale = merl::phiDBins / pi;
// fr's horizon: a direction further below it than rounding gives 0 (brdf/measured.h).
constexpr double horizonSlack = 1e-6;

// Gauss-Legendre rules on [-1, 1]: each value is checked against the rule of one point fewer.
struct rule {
    int n;
    double x[3], w[3];
};
constexpr rule fine = {
    3, {-0.7745966692414834, 0, 0.7745966692414834}, {5.0 / 9, 8.0 / 9, 5.0 / 9}};
constexpr rule coarse = {2, {-0.5773502691896258, 0.5773502691896258, 0}, {1, 1, 0}};
// The midpoint rule, the 2-point rule's check where that is close enough.
constexpr rule centre = {1, {0, 0, 0}, {2, 0, 0}};

// Pieces are halved at most once: past that, what is left is a feature the break points do not
// follow, which halving everything would only chase at four times the cost each time.
constexpr int maxParts = 2;

// The angles at which an index coordinate passes a cell's centre (a nearest lookup: an edge).
struct cellMarks {
    std::vector<double> thetaH, cosThetaH, thetaD;
    // The phi_d marks up to pi/2, ascending; those strictly between 0 and pi/2 stand for their
    // mirror pi - phi_d too (mirrored), whose crossings of a ring are theirs negated.
    std::vector<double> sinPhiD, cosPhiD;
    std::vector<char> mirrored;
};

cellMarks marksOf(const lobeShape& lobe) {
    cellMarks m;
    const double offset = lobe.cellEdges ? 0.0 : 0.5;
    for (int k = 0; k < lobe.thetaHCells; ++k) {
        const double s = (k + offset) / lobe.thetaHCells;
        if (s <= 0) continue;
        m.thetaH.push_back(s * s * halfPi);
        m.cosThetaH.push_back(std::cos(m.thetaH.back()));
    }
    for (int k = 0; k < lobe.thetaDCells; ++k) {
        if (k + offset > 0) m.thetaD.push_back((k + offset) / lobe.thetaDCells * halfPi);
    }
    // Twice the mark in cells, exactly: pi/2 is phiDCells.
    for (int k = 0; 2 * k + (lobe.cellEdges ? 0 : 1) <= lobe.phiDCells; ++k) {
        const int twice = 2 * k + (lobe.cellEdges ? 0 : 1);
        const double phi = (k + offset) / lobe.phiDCells * pi;
        m.sinPhiD.push_back(std::sin(phi));
        m.cosPhiD.push_back(std::cos(phi));
        m.mirrored.push_back(twice > 0 && twice < lobe.phiDCells);
    }
    return m;
}

// Polar angles (theta_d, alpha) of H about the light; see albedo_cells.h.
struct cellFrame {
    cellFrame(brdf& model, const pVect& light, const lobeShape& lobe)
        : model(model),
          table(dynamic_cast<const rMeasured*>(&model)),
          L(light),
          marks(marksOf(lobe)) {
        const double len = std::sqrt(double(L.x) * L.x + double(L.y) * L.y + double(L.z) * L.z);
        const double lv[3] = {L.x / len, L.y / len, L.z / len};
        std::copy(lv, lv + 3, l);
        cosI = l[2];
        sinI = std::hypot(l[0], l[1]);
        thetaI = std::atan2(sinI, cosI);
        // a: perpendicular to L toward the normal; b = L x a.
        if (sinI > 0) {
            for (int i = 0; i < 3; ++i) a[i] = ((i == 2 ? 1.0 : 0.0) - cosI * l[i]) / sinI;
        } else {
            a[0] = 1;
            a[1] = a[2] = 0;
        }
        b[0] = l[1] * a[2] - l[2] * a[1];
        b[1] = l[2] * a[0] - l[0] * a[2];
        b[2] = l[0] * a[1] - l[1] * a[0];
    }

    // The arc |alpha| <= w of the ring theta_d whose V lies above the horizon.
    double arcHalfWidth(double thetaD) const {
        const double cd = std::cos(thetaD);
        if (cd <= 0) return 0;
        return arcWhere(cd * cosI - cosI / (2 * cd), std::sin(thetaD) * sinI);
    }

    std::vector<double> outerBreaks() const;

    // One ring of constant theta_d: what every node on it shares.
    struct ring {
        double cd, sd;
        double dIndex;    // the theta_d bin coordinate, for a table read directly
        double jacobian;  // 4 cos(theta_d) sin(theta_d)
    };
    ring ringAt(double thetaD) const {
        const double cd = std::cos(thetaD), sd = std::sin(thetaD);
        return {cd, sd, thetaD / halfPi * merl::thetaDBins, 4 * cd * sd};
    }

    // A break point on a ring: alpha, with its cosine and sine as the construction gives them.
    struct ringBreak {
        double x, c, s;
        bool operator<(const ringBreak& o) const { return x < o.x; }
    };
    // Where ringBreaks keeps its sorted runs before it merges them.
    struct breakRuns {
        std::vector<ringBreak> up, plus, minus, mirrorPlus, mirrorMinus, merged;
    };
    // The ring's arc above the horizon and the alpha at which it passes a mark, sorted; false
    // when no part of the ring lies above the horizon.
    bool ringBreaks(const ring& r, std::vector<ringBreak>& out, breakRuns& runs) const;

    // fr cos(theta_o) times the Jacobian at the node (cos alpha, sin alpha) of the ring, fr
    // called as the views call it.
    double operator()(const ring& r, double ca, double sa) const {
        double v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = 2 * r.cd * (r.cd * l[i] + r.sd * (ca * a[i] + sa * b[i])) - l[i];
        return albedoIntegrand(model, L, v) * r.jacobian;
    }

    // For a table read directly: the bin coordinates (h, p) of the node's H and the factor
    // cos(theta_o) times the Jacobian, worked out in double from theta_d and alpha as fr works
    // them out from its float directions (brdf/measured.cpp): the same model, less the
    // rounding of V to float. False where H lies along the normal, where fr measures phi_d
    // from the x axis (a set of measure 0, left to fr itself).
    bool binCoordinates(const ring& r, double ca, double sa, double& hIndex, double& pIndex,
                        double& factor) const {
        double h[3];
        for (int i = 0; i < 3; ++i) h[i] = r.cd * l[i] + r.sd * (ca * a[i] + sa * b[i]);
        const double vz = 2 * r.cd * h[2] - l[2];
        const double sinH = std::sqrt(h[0] * h[0] + h[1] * h[1]);
        if (!(sinH > 0)) return false;
        // y = 0: H in the plane of incidence (at normal incidence everywhere), where phi_d is 0
        // or pi as the signs of zeros fall, which a nearest lookup tells apart (bins 0 and
        // 179): left to fr too.
        const double y = l[1] * h[0] - l[0] * h[1];
        if (y == 0) return false;
        const double thetaH = polynomialAtan2(sinH, h[2]);
        double phiD = polynomialAtan2(y, r.cd * h[2] - l[2]);
        if (phiD < 0) phiD += pi;
        hIndex = std::sqrt(thetaH * hScale) * merl::thetaHBins;
        pIndex = phiD * pScale;
        // fr gives 0 further below the horizon than rounding.
        factor = vz < -horizonSlack ? 0.0 : std::max(0.0, vz) * r.jacobian;
        return true;
    }

    brdf& model;
    // The model as a measured table, whose lookup the nodes call directly; null for any other.
    const rMeasured* table;
    pVect L;
    cellMarks marks;
    double l[3], a[3], b[3];
    double cosI, sinI, thetaI;
};

// theta_d = 0, the end of the hemisphere and the first cut of the rings by the horizon; the
// theta_d marks; and the theta_d at which the rings meet a theta_h mark or a phi_d mark
// tangentially, or meet a theta_h mark on the horizon.
std::vector<double> cellFrame::outerBreaks() const {
    const double cut = firstWhere(halfPi, [&](double x) { return arcHalfWidth(x) < pi; });
    const double end = firstWhere(halfPi, [&](double x) { return arcHalfWidth(x) <= 0; });
    std::vector<double> br = {0, end};
    auto add = [&](double x) {
        if (x > 0 && x < end) br.push_back(x);
    };
    add(cut);
    for (double x : marks.thetaD) add(x);
    for (std::size_t k = 0; k < marks.thetaH.size(); ++k) {
        add(std::fabs(thetaI - marks.thetaH[k]));
        add(thetaI + marks.thetaH[k]);
        const double c = cosI / (2 * marks.cosThetaH[k]);
        if (c > -1 && c < 1) add(std::acos(c));
    }
    for (double s : marks.sinPhiD) {
        if (sinI < std::fabs(s)) add(std::asin(sinI / std::fabs(s)));
    }
    return sortedUnique(br);
}

// acos(c) for c in [-1, 1] from its sine, with the polynomial atan2 (5e-10 of the angle): a
// break point needs no more, and its cosine and sine are exact.
inline double acosOf(double c, double sine) {
    return polynomialAtan2(sine, c);
}
inline double sineOf(double c) {
    return std::sqrt(std::max(0.0, (1 - c) * (1 + c)));
}

// The arc's ends (arcHalfWidth, with the cosine and sine of its ends) and the alpha at which
// the ring passes a theta_h or a phi_d mark, sorted.
// Sorts a sequence that is sorted up to a rotation (one descent, its last no greater than its
// first) by rotating it, and any other by sorting it.
void sortRun(cellFrame::ringBreak* begin, cellFrame::ringBreak* end) {
    std::size_t descents = 0;
    cellFrame::ringBreak* at = begin;
    for (cellFrame::ringBreak* k = begin + 1; k < end; ++k) {
        if (k->x < (k - 1)->x) {
            ++descents;
            at = k;
        }
    }
    if (descents == 0) return;
    if (descents == 1 && !(begin->x < (end - 1)->x)) {
        std::rotate(begin, at, end);
    } else {
        std::sort(begin, end);
    }
}

bool cellFrame::ringBreaks(const ring& rg, std::vector<ringBreak>& out, breakRuns& runs) const {
    out.clear();
    const double cd = rg.cd, sd = rg.sd;
    if (cd <= 0) return false;
    const double r = sd * sinI;
    const double edge = cd * cosI - cosI / (2 * cd);  // the horizon: edge + r cos(alpha) >= 0
    double w, cw, sw;
    if (r <= 0) {
        if (edge < 0) return false;
        w = pi, cw = -1, sw = 0;
    } else {
        const double bound = -edge / r;
        if (bound >= 1) return false;
        if (bound <= -1) {
            w = pi, cw = -1, sw = 0;
        } else {
            cw = bound, sw = sineOf(bound), w = acosOf(cw, sw);
        }
    }
    if (r <= 0) {
        out.push_back({-w, cw, -sw});
        out.push_back({w, cw, sw});
        return true;
    }
    // theta_h = mark: cos(alpha) = (cos(mark) - cd cos(theta_i)) / r, for the marks whose
    // cosine lies within r of cd cos(theta_i) (cosThetaH decreases, so alpha increases).
    std::vector<ringBreak>& up = runs.up;
    up.clear();
    const std::vector<double>& ch = marks.cosThetaH;
    const double mid = cd * cosI;
    auto first = std::upper_bound(ch.begin(), ch.end(), mid + r, std::greater<double>());
    const double inverseR = 1 / r;
    for (auto it = first; it != ch.end() && *it > mid - r; ++it) {
        const double c = (*it - mid) * inverseR;
        if (!(c > -1 && c < 1)) continue;
        const double sn = sineOf(c);
        const double x = acosOf(c, sn);
        if (!(x < w)) break;
        up.push_back({x, c, sn});
    }
    // The arc: its ends and the theta_h breaks, -x in reverse order then x.
    out.push_back({-w, cw, -sw});
    for (auto it = up.rbegin(); it != up.rend(); ++it) out.push_back({-it->x, it->c, -it->s});
    out.insert(out.end(), up.begin(), up.end());
    out.push_back({w, cw, sw});
    // phi_d = m (mod pi): sin(m) X = cos(m) Y with Y = sin(theta_i) sin(alpha) and
    // X = sin(theta_i) cos(theta_d) cos(alpha) - cos(theta_i) sin(theta_d), that is
    // A cos(alpha) + B sin(alpha) = C, alpha = base +- delta with base the angle of (A, B) and
    // cos(delta) = C / R, R = |(A, B)| = sin(theta_i) sqrt(1 - sin(m)^2 sin(theta_d)^2). Each
    // sign of delta gives a sequence in the marks' order that is sorted up to a rotation.
    // A mark's mirror pi - m has the same A, C and R and B negated: base negated, and so its
    // crossings are the mark's own negated, base + delta from -(base - delta) and the other way
    // round. In the marks' order: those up to pi/2, then the mirrors from pi/2 on, ascending.
    // Written in place rather than appended: the vectors keep two slots for every mark.
    const std::size_t reps = marks.sinPhiD.size();
    if (runs.plus.size() < 2 * reps) {
        runs.plus.resize(2 * reps);
        runs.minus.resize(2 * reps);
        runs.mirrorPlus.resize(reps);
        runs.mirrorMinus.resize(reps);
    }
    ringBreak* const plus = runs.plus.data();
    ringBreak* const minus = runs.minus.data();
    std::size_t nPlus = 0, nMinus = 0, nMirror = 0;
    const double sinICd = sinI * cd, cosISd = cosI * sd, sd2 = sd * sd;
    const ringBreak none = {2 * pi, 0, 0};  // outside every arc
    for (std::size_t k = 0; k < reps; ++k) {
        const double sm = marks.sinPhiD[k], cm = marks.cosPhiD[k];
        const double A = sm * sinICd, B = -cm * sinI, C = sm * cosISd;
        const double R = sinI * std::sqrt(std::max(0.0, 1 - sm * sm * sd2));
        if (!(R > std::fabs(C))) continue;
        const double inv = 1 / R;
        const double cb = A * inv, sb = B * inv, cdl = C * inv, sdl = sineOf(cdl);
        const double cm1 = cb * cdl + sb * sdl, sm1 = sb * cdl - cb * sdl;
        const double xm = polynomialAtan2(sm1, cm1);
        const double cp = cb * cdl - sb * sdl, sp = sb * cdl + cb * sdl;
        const double xp = polynomialAtan2(sp, cp);
        const bool inMinus = xm > -w && xm<w, inPlus = xp> - w && xp < w;
        if (inMinus) minus[nMinus++] = {xm, cm1, sm1};
        if (inPlus) plus[nPlus++] = {xp, cp, sp};
        if (marks.mirrored[k]) {
            runs.mirrorPlus[nMirror] = inMinus ? ringBreak{-xm, cm1, -sm1} : none;
            runs.mirrorMinus[nMirror] = inPlus ? ringBreak{-xp, cp, -sp} : none;
            ++nMirror;
        }
    }
    for (std::size_t k = nMirror; k-- > 0;) {
        if (runs.mirrorPlus[k].x != none.x) plus[nPlus++] = runs.mirrorPlus[k];
        if (runs.mirrorMinus[k].x != none.x) minus[nMinus++] = runs.mirrorMinus[k];
    }
    sortRun(plus, plus + nPlus);
    sortRun(minus, minus + nMinus);
    // Three sorted runs into one.
    runs.merged.resize(out.size() + nPlus);
    std::merge(out.begin(), out.end(), plus, plus + nPlus, runs.merged.begin());
    out.resize(runs.merged.size() + nMinus);
    std::merge(runs.merged.begin(), runs.merged.end(), minus, minus + nMinus, out.begin());
    return true;
}

// sin and cos of 0 <= t <= smallAngle from their Taylor series, to within 1e-16: the terms
// up to t^7 and t^8 suffice up to tinyAngle (the next ones are under 5e-17 there), which most
// pieces are shorter than.
constexpr double smallAngle = 0.5, tinyAngle = 0.0625;
inline void smallSinCos(double t, double& s, double& c) {
    const double u = t * t;
    if (t <= tinyAngle) {
        s = t * (1 + u * (-1.0 / 6 + u * (1.0 / 120 + u * (-1.0 / 5040))));
        c = 1 + u * (-0.5 + u * (1.0 / 24 + u * (-1.0 / 720 + u * (1.0 / 40320))));
        return;
    }
    s = t * (1 + u * (-1.0 / 6 +
                      u * (1.0 / 120 +
                           u * (-1.0 / 5040 + u * (1.0 / 362880 + u * (-1.0 / 39916800 +
                                                                       u * (1.0 / 6227020800)))))));
    c = 1 + u * (-0.5 +
                 u * (1.0 / 24 +
                      u * (-1.0 / 720 + u * (1.0 / 40320 + u * (-1.0 / 3628800 +
                                                                u * (1.0 / 479001600 +
                                                                     u * (-1.0 / 87178291200)))))));
}

// Where a ring's nodes are kept for a table read directly: their bin coordinates, weights
// and values, all looked up at once.
struct nodeRow {
    std::vector<double> h, p, weight;
    std::vector<float> value;
    cellFrame::breakRuns runs;  // and the ring's break points before they are merged
    void fit(std::size_t n) {
        if (h.size() >= n) return;
        h.resize(n);
        p.resize(n);
        weight.resize(n);
        value.resize(n);
    }
};

// The ring's integral over alpha between the break points, each piece cut into `parts`. A
// node's cos and sin come from its piece's start turned by the offset, so that libm is called
// only for offsets beyond smallAngle.
double ringIntegral(const cellFrame& f, const cellFrame::ring& r,
                    const std::vector<cellFrame::ringBreak>& breaks, const rule& g, int parts,
                    nodeRow& row) {
    double ring = 0;
    int n = 0;
    if (f.table) row.fit(breaks.size() * parts * g.n);
    for (std::size_t p = 0; p + 1 < breaks.size(); ++p) {
        const cellFrame::ringBreak& b0 = breaks[p];
        const double h = 0.5 * (breaks[p + 1].x - b0.x) / parts;
        if (!(h > 0)) continue;
        for (int part = 0; part < parts; ++part) {
            const double centre = (2 * part + 1) * h;
            for (int q = 0; q < g.n; ++q) {
                const double t = centre + h * g.x[q];
                double ca, sa;
                if (t <= smallAngle) {
                    double st, ct;
                    smallSinCos(t, st, ct);
                    ca = b0.c * ct - b0.s * st;
                    sa = b0.s * ct + b0.c * st;
                } else {
                    ca = std::cos(b0.x + t);
                    sa = std::sin(b0.x + t);
                }
                double factor;
                if (f.table && f.binCoordinates(r, ca, sa, row.h[n], row.p[n], factor)) {
                    row.weight[n++] = g.w[q] * h * factor;
                } else {
                    ring += g.w[q] * h * f(r, ca, sa);
                }
            }
        }
    }
    // The lookups of the whole ring in one call, apart from the geometry, whose nodes are
    // independent of each other and so overlap.
    if (n > 0) {
        f.table->indexRow(r.dIndex, row.h.data(), row.p.data(), n, row.value.data());
        for (int k = 0; k < n; ++k) ring += row.weight[k] * double(row.value[k]);
    }
    return ring;
}

// The integral with one rule in both dimensions, every piece cut into `parts` equal ones. Once
// the caller is to stop (math/stop_token.h) the pieces left out make it incomplete.
double integrateWith(const cellFrame& f, const std::vector<double>& outer, const rule& g, int parts,
                     std::vector<cellFrame::ringBreak>& inner, nodeRow& row) {
    double total = 0;
    for (std::size_t i = 0; i + 1 < outer.size() && !stopRequested(); ++i) {
        const double h = 0.5 * (outer[i + 1] - outer[i]) / parts;
        for (int part = 0; part < parts; ++part) {
            const double c = outer[i] + (2 * part + 1) * h;
            for (int j = 0; j < g.n; ++j) {
                const double td = c + h * g.x[j];
                const cellFrame::ring r = f.ringAt(td);
                if (f.ringBreaks(r, inner, row.runs))
                    total += g.w[j] * h * ringIntegral(f, r, inner, g, parts, row);
            }
        }
    }
    return total;
}

}  // namespace

albedoEstimate cellAlbedo(brdf& model, const pVect& L, const lobeShape& lobe, double tolerance) {
    const cellFrame frame(model, L, lobe);
    const std::vector<double> outer = frame.outerBreaks();
    std::vector<cellFrame::ringBreak> inner;
    inner.reserve(4 * (lobe.thetaHCells + lobe.phiDCells) + 4);
    nodeRow row;
    auto estimate = [](double value, double other) {
        const double diff = std::fabs(value - other);
        const double error = value != 0 ? diff / std::fabs(value) : (diff > 0 ? 1.0 : 0.0);
        return albedoEstimate{value, std::isfinite(value) ? error : value};
    };
    // The cheapest pair first: 2 points per piece checked against 1 (5 evaluations a piece
    // against the 13 of 3 and 2) is within 1e-4 for a linear lookup, which is smooth between
    // its centres. Then 3 points checked against those 2, and last every piece halved in both
    // dimensions (four times the work), each only when the one before misses the tolerance.
    // A nearest lookup starts at 3 against 2: its value jumps where a ring passes a cell's
    // corner, a kink of the ring integral that no outer break follows, and there 2 points and
    // 1 can agree while both are off by more than their difference.
    const double two = integrateWith(frame, outer, coarse, 1, inner, row);
    if (!lobe.cellEdges) {
        const albedoEstimate e = estimate(two, integrateWith(frame, outer, centre, 1, inner, row));
        if (!(e.error > tolerance)) return e;
    }
    albedoEstimate e = estimate(integrateWith(frame, outer, fine, 1, inner, row), two);
    for (int parts = 2; parts <= maxParts && e.error > tolerance; parts *= 2) {
        const double value = integrateWith(frame, outer, fine, parts, inner, row);
        e = estimate(value, integrateWith(frame, outer, coarse, parts, inner, row));
    }
    return e;
}
