#include "analysis/albedo_cells.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/albedo_frames.h"
#include "math/stop_token.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;

// Gauss-Legendre rules on [-1, 1]: the 3-point rule gives the value, the 2-point one the error.
struct rule {
    int n;
    double x[3], w[3];
};
constexpr rule fine = {
    3, {-0.7745966692414834, 0, 0.7745966692414834}, {5.0 / 9, 8.0 / 9, 5.0 / 9}};
constexpr rule coarse = {2, {-0.5773502691896258, 0.5773502691896258, 0}, {1, 1, 0}};

// Pieces are halved at most once: past that, what is left is a feature the break points do not
// follow, which halving everything would only chase at four times the cost each time.
constexpr int maxParts = 2;

// The angles at which an index coordinate passes a cell's centre (a nearest lookup: an edge).
struct cellMarks {
    std::vector<double> thetaH, cosThetaH, thetaD, sinPhiD, cosPhiD;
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
    for (int k = 0; k < lobe.phiDCells; ++k) {
        const double phi = (k + offset) / lobe.phiDCells * pi;
        m.sinPhiD.push_back(std::sin(phi));
        m.cosPhiD.push_back(std::cos(phi));
    }
    return m;
}

// Polar angles (theta_d, alpha) of H about the light; see albedo_cells.h.
struct cellFrame {
    cellFrame(brdf& model, const pVect& light, const lobeShape& lobe)
        : model(model), L(light), marks(marksOf(lobe)) {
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
    void ringBreaks(double thetaD, double w, std::vector<double>& out) const;

    // fr cos(theta_o) times the Jacobian 4 cos(theta_d) sin(theta_d).
    double operator()(double cd, double sd, double alpha) const {
        const double ca = std::cos(alpha), sa = std::sin(alpha);
        double v[3];
        for (int i = 0; i < 3; ++i) {
            const double h = cd * l[i] + sd * (ca * a[i] + sa * b[i]);
            v[i] = 2 * cd * h - l[i];
        }
        return albedoIntegrand(model, L, v) * 4 * cd * sd;
    }

    brdf& model;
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

// The arc's ends and the alpha at which the ring passes a theta_h or a phi_d mark, sorted.
void cellFrame::ringBreaks(double thetaD, double w, std::vector<double>& out) const {
    out.clear();
    out.push_back(-w);
    out.push_back(w);
    const double cd = std::cos(thetaD), sd = std::sin(thetaD);
    const double r = sd * sinI;
    if (r <= 0) return;
    auto add = [&](double x) {
        if (x > -w && x < w) out.push_back(x);
    };
    for (double ch : marks.cosThetaH) {
        const double c = (ch - cd * cosI) / r;
        if (c > -1 && c < 1) {
            const double x = std::acos(c);
            add(x);
            add(-x);
        }
    }
    // phi_d = c (mod pi): sin(c) X = cos(c) Y with Y = sin(theta_i) sin(alpha) and
    // X = sin(theta_i) cos(theta_d) cos(alpha) - cos(theta_i) sin(theta_d).
    for (std::size_t k = 0; k < marks.sinPhiD.size(); ++k) {
        const double s = marks.sinPhiD[k], c = marks.cosPhiD[k];
        const double A = s * sinI * cd, B = -c * sinI, C = s * cosI * sd;
        const double R = std::hypot(A, B);
        if (!(R > std::fabs(C))) continue;
        const double base = std::atan2(B, A), delta = std::acos(C / R);
        for (double x : {base + delta, base - delta}) {
            if (x > pi) x -= 2 * pi;
            if (x < -pi) x += 2 * pi;
            add(x);
        }
    }
    std::sort(out.begin(), out.end());
}

// The ring's integral over alpha between the break points, each piece cut into `parts`.
double ringIntegral(const cellFrame& f, double thetaD, const std::vector<double>& breaks,
                    const rule& g, int parts) {
    const double cd = std::cos(thetaD), sd = std::sin(thetaD);
    double ring = 0;
    for (std::size_t p = 0; p + 1 < breaks.size(); ++p) {
        const double h = 0.5 * (breaks[p + 1] - breaks[p]) / parts;
        if (!(h > 0)) continue;
        for (int part = 0; part < parts; ++part) {
            const double c = breaks[p] + (2 * part + 1) * h;
            double piece = 0;
            for (int q = 0; q < g.n; ++q) piece += g.w[q] * f(cd, sd, c + h * g.x[q]);
            ring += piece * h;
        }
    }
    return ring;
}

// The integral with one rule in both dimensions, every piece cut into `parts` equal ones. Once
// the caller is to stop (math/stop_token.h) the pieces left out make it incomplete.
double integrateWith(const cellFrame& f, const std::vector<double>& outer, const rule& g, int parts,
                     std::vector<double>& inner) {
    double total = 0;
    for (std::size_t i = 0; i + 1 < outer.size() && !stopRequested(); ++i) {
        const double h = 0.5 * (outer[i + 1] - outer[i]) / parts;
        for (int part = 0; part < parts; ++part) {
            const double c = outer[i] + (2 * part + 1) * h;
            for (int j = 0; j < g.n; ++j) {
                const double td = c + h * g.x[j];
                const double w = f.arcHalfWidth(td);
                if (w <= 0) continue;
                f.ringBreaks(td, w, inner);
                total += g.w[j] * h * ringIntegral(f, td, inner, g, parts);
            }
        }
    }
    return total;
}

}  // namespace

albedoEstimate cellAlbedo(brdf& model, const pVect& L, const lobeShape& lobe, double tolerance) {
    const cellFrame frame(model, L, lobe);
    const std::vector<double> outer = frame.outerBreaks();
    std::vector<double> inner;
    inner.reserve(4 * (lobe.thetaHCells + lobe.phiDCells) + 4);
    albedoEstimate e{0, 0};
    // One pass, and a second with every piece halved in both dimensions (four times the work)
    // when the first misses the tolerance.
    for (int parts = 1; parts <= maxParts; parts *= 2) {
        const double value = integrateWith(frame, outer, fine, parts, inner);
        const double diff = std::fabs(value - integrateWith(frame, outer, coarse, parts, inner));
        const double error = value != 0 ? diff / std::fabs(value) : (diff > 0 ? 1.0 : 0.0);
        e = {value, std::isfinite(value) ? error : value};
        if (!(e.error > tolerance)) break;
    }
    return e;
}
