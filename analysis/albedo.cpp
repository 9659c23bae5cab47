#include "analysis/albedo.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "analysis/parallel.h"
#include "math/pfloat.h"
#include "math/quadrature.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;

// Error budget. The albedo promises a relative 1e-4; the outer integral is refined until the
// summed Gauss-Kronrod estimates are under outerTolerance times the albedo (estimates that are
// pessimistic by orders of magnitude on smooth panels), and every ring (inner integral) is
// worked out to an absolute error that, summed over the whole psi range, stays under
// innerShare times the albedo. The albedo is not known in advance: a coarse pass at
// coarseTolerance gives it to a percent first, which is all the budget needs.
constexpr double outerTolerance = 1e-5;
constexpr double innerShare = 2e-6;
constexpr double coarseTolerance = 1e-2;
// fr is a float: its values are known to a few float ulp, and the outer integrand, made of
// inner integrals, to about their tolerance.
constexpr double floatNoise = 2.5e-7;
constexpr double outerNoise = 1e-7;
constexpr int maxOuterPanels = 800;
constexpr int maxInnerPanels = 60;
// Without a known lobe the psi axis is split at 2^-k radians for k = 0 .. gradingLevels.
constexpr int gradingLevels = 26;
constexpr int coarseGradingLevels = 4;
// Break points at the first float rounding bands about a pole on the horizon (see below).
constexpr int roundingBands = 64;

// What the quadrature knows of a model's lobe: its width in psi (the angle from the mirror
// direction; 0 when the model has no lobe there, negative when it is not known) and the
// relative size of the staircase that single precision makes of it.
struct lobeHint {
    double width;
    double noise;
    // Whether the lobe narrows across the plane of incidence as cos(theta_i) (a half-vector
    // lobe: tilting H across that plane by d turns V by 2 d cos(theta_i)). A ring of radius
    // psi then crosses it in arcs of width about width cos(theta_i) / psi at chi = 0 and pi,
    // which at grazing light are far narrower than the Gauss-Kronrod nodes of a half ring.
    bool squeezed;
};

lobeHint lobeOf(const brdf& model) {
    const lobeShape shape = model.lobe();
    switch (shape.follows) {
        case lobeShape::axis::none:
            return {0, shape.noise, false};
        case lobeShape::axis::mirror:
            return {shape.width, shape.noise, false};
        // psi is about twice theta_h, and the lobe's 1/e^(1/2) point lies at sqrt(2) times the
        // scale the Gaussian's exponent uses.
        case lobeShape::axis::halfVector:
            return {2 * std::sqrt(2.0) * shape.width, shape.noise, true};
        case lobeShape::axis::unknown:
            break;
    }
    return {-1, shape.noise, false};
}

// An orthonormal frame in double about the pole P (the mirror direction of the light): e1 is
// the direction from P toward the normal in their common plane, e2 = P x e1 is horizontal.
struct poleFrame {
    double p[3], e1[3], e2[3];
    double poleZ;   // P.n
    double poleXY;  // |P - (P.n) n|, the length of P's horizontal part
    double theta;   // the pole's polar angle
};

poleFrame frameAbout(const pVect& L) {
    poleFrame f;
    double px = -double(L.x), py = -double(L.y), pz = double(L.z);
    // Light below the horizon (theta_i = 90 in float): the pole is -L instead, 8.7e-8 from the
    // mirror direction and the one direction where Cook-Torrance's quotient grows like
    // 1 / |L + V|; about it that growth is cancelled by the Jacobian sin(psi).
    if (pz < 0) pz = -pz;
    const double len = std::sqrt(px * px + py * py + pz * pz);
    px /= len;
    py /= len;
    pz /= len;
    const double s = std::sqrt(px * px + py * py);
    f.p[0] = px;
    f.p[1] = py;
    f.p[2] = pz;
    f.poleZ = pz;
    f.poleXY = s;
    f.theta = std::atan2(s, pz);
    if (s > 0) {
        f.e1[0] = -pz * px / s;
        f.e1[1] = -pz * py / s;
        f.e1[2] = s;
        f.e2[0] = -py / s;
        f.e2[1] = px / s;
    } else {
        // The pole on the normal (or below it): any horizontal pair will do.
        f.e1[0] = pz > 0 ? -1 : 1;
        f.e1[1] = 0;
        f.e1[2] = 0;
        f.e2[0] = 0;
        f.e2[1] = 1;
    }
    f.e2[2] = 0;
    return f;
}

// Half-width of the arc of chi at distance psi from the pole that lies on or above the
// horizon: V.n = cos(psi) P.n + sin(psi) cos(chi) |P_xy| >= 0. Zero when none of it does.
double aboveHorizonHalfWidth(const poleFrame& f, double psi) {
    const double c = std::cos(psi) * f.poleZ;
    const double r = std::sin(psi) * f.poleXY;
    if (r <= 0) return c >= 0 ? pi : 0;
    const double bound = -c / r;
    if (bound <= -1) return pi;
    if (bound >= 1) return 0;
    return std::acos(bound);
}

// Light below the horizon: about the pole -L = (1, 0, 0) (to 1e-7) the float model evaluates
// L + V with V.x = cos(psi) rounded to a float below 1, in steps of 2^-24. Where it rounds to 1
// (psi < 2.4e-4) the float L + V loses its x part, V.H comes out twice its value and the
// Cook-Torrance quotient half; in the next bands the x part is off by up to a step, a relative
// 1 / (2k) in band k. So the integrand jumps on the circles where cos(psi) crosses
// 1 - (k + 1/2) 2^-24; these are break points for the first bands, past which the jumps are
// small and, being unbiased within each band, average out.
template <class Add>
void addRoundingBands(const poleFrame& f, Add& add) {
    double big = 0;
    for (double c : f.p) big = std::max(big, std::fabs(c));
    for (int k = 0; k < roundingBands; ++k) {
        add(std::acos(std::min(1.0, (1 - (k + 0.5) * std::ldexp(1.0, -24)) / big)));
    }
}

// Break points of the psi axis: its ends, the scales of the lobe (or, with no lobe known, a
// geometric grading toward the pole, panels of 2^-k radians, so that no lobe however narrow
// falls between nodes), the radius at which the circles about the pole start to meet the
// horizon, and the radii of the normal and of -L (features of the diffuse models lie on the
// first; at grazing light the Cook-Torrance quotient peaks at the second).
std::vector<double> psiBreaks(const poleFrame& f, const pVect& L, const lobeHint& lobe) {
    const double lo = std::max(0.0, f.theta - halfPi);
    const double hi = std::min(pi, f.theta + halfPi);
    std::vector<double> b = {lo, hi};
    auto add = [&](double x) {
        if (x > lo && x < hi) b.push_back(x);
    };
    const int levels = lobe.width < 0 ? gradingLevels : coarseGradingLevels;
    for (int k = 0; k <= levels; ++k) add(std::ldexp(1.0, -k));
    if (lobe.width > 0) {
        for (double x : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0}) add(x * lobe.width);
    }
    add(halfPi - f.theta);
    add(f.theta);
    const double pl = -(f.p[0] * L.x + f.p[1] * L.y + f.p[2] * L.z);
    add(std::acos(std::max(-1.0, std::min(1.0, pl))));
    if (L.z < 0) addRoundingBands(f, add);
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

// Whether the direction v lies within 1e-6 rad of -L.
bool nearOpposite(const double* v, const pVect& L) {
    const double d[3] = {v[0] + L.x, v[1] + L.y, v[2] + L.z};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 1e-12;
}

// The inner integral over chi at one psi: fr(L, -V, n) cos(theta_o) along the arc above the
// horizon, split at chi = 0 (the plane of incidence on the normal's side, where every model
// here is symmetric and the grazing Beckmann wedge lies).
struct arcIntegrand {
    brdf& model;
    const pVect& L;
    const poleFrame& f;
    double cosPsi, sinPsi;

    double operator()(double chi) const {
        const double c = std::cos(chi), s = std::sin(chi);
        double v[3];
        for (int i = 0; i < 3; ++i) v[i] = cosPsi * f.p[i] + sinPsi * (c * f.e1[i] + s * f.e2[i]);
        const double cosOut = std::max(0.0, v[2]);
        pVect V(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        static const pVect normal(0, 0, 1);
        const double value = double(model.fr(L, -V, normal)) * cosOut;
        // Within a float ulp or two of -L the float L + V is 0 or horizontal, the half vector is
        // undefined and Cook-Torrance returns 0/0. The model is bounded times cos(theta_o) around
        // it (see the header), so that cap of about 1e-12 sr is worth nothing to the albedo.
        if (!std::isfinite(value) && nearOpposite(v, L)) return 0.0;
        return value;
    }
};

// Break points of the arc [-w, w] at radius psi: its ends and chi = 0 (the plane of incidence
// on the normal's side, where every model here is symmetric), and for a squeezed lobe the
// edges of its crossings at chi = 0 and, on a whole ring, at chi = pi. Returns their count.
int arcBreaks(const lobeHint& lobe, const poleFrame& f, double psi, double w, double* out) {
    int n = 0;
    out[n++] = -w;
    out[n++] = 0;
    out[n++] = w;
    if (lobe.squeezed) {
        const double across = lobe.width * std::max(f.poleZ, 1e-3) / std::sin(psi);
        for (double x : {across, 4 * across}) {
            if (x >= 0.5 * w) break;
            out[n++] = -x;
            out[n++] = x;
            if (w >= pi) {
                out[n++] = x - pi;
                out[n++] = pi - x;
            }
        }
    }
    std::sort(out, out + n);
    return n;
}

// One pass of the nested integration: the outer integral to relative outerTol, every ring to
// the absolute ringTol (the part of the budget one unit of psi may spend).
double nestedIntegral(brdf& model, const pVect& L, const poleFrame& f,
                      const std::vector<double>& breaks, const lobeHint& lobe, double outerTol,
                      double ringTol) {
    std::vector<quadrature::panel> outerWork, innerWork;
    innerWork.reserve(maxInnerPanels + 1);
    outerWork.reserve(maxOuterPanels + 1);
    auto ring = [&](double psi) {
        const double w = aboveHorizonHalfWidth(f, psi);
        if (w <= 0) return 0.0;
        const double sinPsi = std::sin(psi);
        const arcIntegrand g{model, L, f, std::cos(psi), sinPsi};
        double chiBreaks[11];
        const int count = arcBreaks(lobe, f, psi, w, chiBreaks);
        const double absTol = ringTol > 0 ? ringTol / sinPsi : 0;
        const double relTol = ringTol > 0 ? 0 : outerTol;
        const quadrature::result r = quadrature::adaptive(g, chiBreaks, count, absTol, relTol,
                                                          lobe.noise, 0, maxInnerPanels, innerWork);
        return r.value * sinPsi;
    };
    // Each ring is known to ringTol, and to what its staircase leaves after averaging over the
    // arc's nodes (about a quarter of a node's step).
    const double noise = std::max(outerNoise, 0.25 * lobe.noise);
    return quadrature::adaptive(ring, breaks.data(), int(breaks.size()), 0, outerTol, noise,
                                ringTol, maxOuterPanels, outerWork)
        .value;
}

double albedoAt(brdf& model, const pVect& L) {
    const poleFrame f = frameAbout(L);
    const lobeHint lobe = lobeOf(model);
    const std::vector<double> breaks = psiBreaks(f, L, lobe);
    const double rough = nestedIntegral(model, L, f, breaks, lobe, coarseTolerance, 0);
    if (!std::isfinite(rough) || rough == 0) return rough;
    const double span = breaks.back() - breaks.front();
    return nestedIntegral(model, L, f, breaks, lobe, outerTolerance,
                          innerShare * std::fabs(rough) / span);
}

void checkAngle(double theta, const char* what) {
    if (!(theta >= 0 && theta <= 90)) {
        throw std::invalid_argument(std::string(what) + " must lie in [0, 90] degrees, got " +
                                    std::to_string(theta));
    }
}

}  // namespace

pVect albedoIncidentDirection(float thetaDeg) {
    pVect L;
    L.setSphereVertex(pFloat::degRad(thetaDeg), pFloat::degRad(180), pVect(0, 0, 0), 1);
    return L;
}

double directionalAlbedo(brdf& model, float thetaDeg) {
    checkAngle(thetaDeg, "the incident angle");
    return albedoAt(model, albedoIncidentDirection(thetaDeg));
}

std::vector<float> albedoAngles(double from, double to, double step) {
    checkAngle(from, "the first angle");
    checkAngle(to, "the last angle");
    if (!(to >= from)) throw std::invalid_argument("the last angle must not precede the first");
    if (!(step > 0)) throw std::invalid_argument("the angle step must be greater than 0");
    const long count = static_cast<long>(std::floor((to - from) / step + 1e-7)) + 1;
    std::vector<float> angles;
    angles.reserve(count);
    for (long k = 0; k < count; ++k) {
        angles.push_back(static_cast<float>(std::min(to, from + double(k) * step)));
    }
    return angles;
}

std::vector<albedoSample> albedoTable(brdf& model, double from, double to, double step,
                                      unsigned threads) {
    const std::vector<float> angles = albedoAngles(from, to, step);
    std::vector<albedoSample> table(angles.size());
    forEachIndex(static_cast<int>(angles.size()), threads, [&](int i) {
        table[i] = {angles[i], albedoAt(model, albedoIncidentDirection(angles[i]))};
    });
    return table;
}
