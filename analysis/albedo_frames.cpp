#include "analysis/albedo_frames.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;

// Lobe breaks: the lobe's width times these, so that a fixed number of panels covers the lobe
// whatever its width.
constexpr double lobeMultiples[] = {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 10.0};
// A lobe not stated gets panels of 2^-k radians toward its axis, down to 2^-gradingLevels.
constexpr int gradingLevels = 26;
// A stated lobe needs no grading: the smooth part beside it is left to the adaptive rule.
constexpr int coarseGradingLevels = -1;

// The horizontal unit direction of L's azimuth (x when L lies along the normal).
void azimuthOf(const pVect& L, double u[2]) {
    const double s = std::hypot(double(L.x), double(L.y));
    u[0] = s > 0 ? L.x / s : 1;
    u[1] = s > 0 ? L.y / s : 0;
}

// Adds the grading 2^-k (k = 0 .. levels) and the lobe's multiples to b, inside (lo, hi).
void addLobeBreaks(std::vector<double>& b, double lo, double hi, const lobeShape& lobe,
                   bool stated) {
    auto add = [&](double x) {
        if (x > lo && x < hi) b.push_back(x);
    };
    const int levels = stated ? coarseGradingLevels : gradingLevels;
    for (int k = 0; k <= levels; ++k) add(std::ldexp(1.0, -k));
    if (lobe.width > 0) {
        for (double x : lobeMultiples) add(x * lobe.width);
        // Past its last multiple a lobe with a power-law tail (GGX's falls as theta^-4) still
        // carries a share of its integral on every doubling of the angle: one panel each.
        for (double x = 2 * lobeMultiples[std::size(lobeMultiples) - 1] * lobe.width; x < hi;
             x *= 2)
            add(x);
    }
}

// Whether the direction v lies within 2^-11 rad of -L: inside 2^-12 the float V.x rounds to
// +-1 and L + V loses its x part (the float L of 90 degrees is (-1, 0, -4.4e-8)).
bool nearOpposite(const double* v, const pVect& L) {
    const double d[3] = {v[0] + L.x, v[1] + L.y, v[2] + L.z};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < std::ldexp(1.0, -22);
}

// Light below the horizon (the float light of 90 degrees): about the pole, 1e-7 from -L, the
// float V.x = cos(psi) steps by 2^-24. Where it rounds to 1 (psi < 2^-12) the float L + V loses
// its x part, V.H comes out twice its value and a half-vector quotient half; in the next bands
// the x part is off by up to a step. So the integrand jumps on the circles where cos(psi)
// crosses 1 - (k + 1/2) 2^-24: break points for the first bands, past which the jumps are
// small and, unbiased within each band, average out.
constexpr int roundingBands = 16;
void addRoundingBands(std::vector<double>& b, double lo, double hi) {
    for (int k = 0; k < roundingBands; ++k) {
        const double x = std::acos(1 - (k + 0.5) * std::ldexp(1.0, -24));
        if (x > lo && x < hi) b.push_back(x);
    }
}

// The break points of an arc of half-width w about the plane of incidence: -w, 0, w, or only
// 0, w for an isotropic model, which is symmetric about that plane (the ring then counts twice,
// jacobian() says so).
int symmetricArc(double w, bool isotropic, double* out) {
    int n = 0;
    if (!isotropic) out[n++] = -w;
    out[n++] = 0;
    out[n++] = w;
    return n;
}

// Adds -x and x (x alone for an isotropic model) to the arc's break points.
void addPair(double x, bool isotropic, double* out, int& n) {
    if (!isotropic) out[n++] = -x;
    out[n++] = x;
}

}  // namespace

double arcWhere(double c, double r) {
    if (r <= 0) return c >= 0 ? pi : 0;
    const double bound = -c / r;
    if (bound <= -1) return pi;
    if (bound >= 1) return 0;
    return std::acos(bound);
}

std::vector<double> sortedUnique(std::vector<double> b) {
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

double albedoIntegrand(brdf& model, const pVect& L, const double v[3]) {
    const double cosOut = std::max(0.0, v[2]);
    pVect V(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    static const pVect normal(0, 0, 1);
    const double value = double(model.fr(L, -V, normal)) * cosOut;
    // Near -L (on the horizon only for the float light of 90 degrees) the float L + V loses its
    // digits, V.H may come out 0 and a half-vector model 0/0 or infinite. Such a node is left
    // out: the error estimate shows what the ill-conditioned neighbourhood costs.
    if (!std::isfinite(value) && nearOpposite(v, L)) return 0.0;
    return value;
}

// ---- about the mirror direction ----

mirrorFrame::mirrorFrame(const pVect& light, const lobeShape& shape) : L(light), lobe(shape) {
    double px = -double(L.x), py = -double(L.y), pz = std::fabs(double(L.z));
    const double len = std::sqrt(px * px + py * py + pz * pz);
    px /= len;
    py /= len;
    pz /= len;
    const double s = std::sqrt(px * px + py * py);
    p[0] = px;
    p[1] = py;
    p[2] = pz;
    poleZ = pz;
    poleXY = s;
    theta = std::atan2(s, pz);
    if (s > 0) {
        e1[0] = -pz * px / s;
        e1[1] = -pz * py / s;
        e1[2] = s;
        e2[0] = -py / s;
        e2[1] = px / s;
    } else {
        e1[0] = -1;
        e1[1] = 0;
        e1[2] = 0;
        e2[0] = 0;
        e2[1] = 1;
    }
    e2[2] = 0;
}

// V.n = cos(psi) P.n + sin(psi) cos(chi) |P_xy| >= 0.
double mirrorFrame::arcHalfWidth(double psi) const {
    return arcWhere(std::cos(psi) * poleZ, std::sin(psi) * poleXY);
}

// The ends, the lobe's scales (or the fine grading), the radius at which the circles about P
// start to meet the horizon, and the radii of the normal and of -L (diffuse features lie on the
// first; at grazing light a model may peak at the second).
std::vector<double> mirrorFrame::outerBreaks() const {
    const double lo = std::max(0.0, theta - halfPi);
    const double hi = std::min(pi, theta + halfPi);
    std::vector<double> b = {lo, hi};
    lobeShape about = lobe;
    // A half-vector lobe of width w in theta_h is about 2 sqrt(2) w wide in psi.
    if (about.follows == lobeShape::axis::halfVector) about.width *= 2 * std::sqrt(2.0);
    addLobeBreaks(b, lo, hi, about, about.follows == lobeShape::axis::mirror);
    if (L.z < 0) addRoundingBands(b, lo, hi);
    for (double x : {halfPi - theta, theta}) {
        if (x > lo && x < hi) b.push_back(x);
    }
    const double pl = -(p[0] * L.x + p[1] * L.y + p[2] * L.z);
    const double opposite = std::acos(std::max(-1.0, std::min(1.0, pl)));
    if (opposite > lo && opposite < hi) b.push_back(opposite);
    return sortedUnique(b);
}

mirrorFrame::ring mirrorFrame::at(brdf& model, double psi) const {
    return {*this, model, psi, std::cos(psi), std::sin(psi), arcHalfWidth(psi)};
}

// chi = 0 is the plane of incidence on the normal's side. A half-vector lobe narrows across that
// plane as cos(theta_i) (tilting H across it by d turns V by 2 d cos(theta_i)): a ring of
// radius psi crosses it in arcs of about width cos(theta_i) / psi at chi = 0 and pi, far
// narrower than the nodes of a half ring at grazing light, so their edges are break points.
int mirrorFrame::ring::breaks(double* out) const {
    const bool iso = f.lobe.isotropic;
    int n = symmetricArc(halfWidth, iso, out);
    if (f.lobe.follows != lobeShape::axis::halfVector || halfWidth <= 0) return n;
    const double across = 2 * std::sqrt(2.0) * f.lobe.width * std::max(f.poleZ, 1e-3) / sinPsi;
    for (double x : {across, 4 * across}) {
        if (x >= 0.5 * halfWidth) break;
        addPair(x, iso, out, n);
        if (halfWidth >= pi) addPair(pi - x, iso, out, n);
    }
    std::sort(out, out + n);
    return n;
}

double mirrorFrame::ring::operator()(double chi) const {
    const double c = std::cos(chi), s = std::sin(chi);
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = cosPsi * f.p[i] + sinPsi * (c * f.e1[i] + s * f.e2[i]);
    return albedoIntegrand(model, f.L, v);
}

// ---- the half vector about the normal ----

halfFrame::halfFrame(const pVect& light, const lobeShape& shape) : L(light), lobe(shape) {
    lz = L.z;
    s = std::hypot(double(L.x), double(L.y));
    azimuthOf(L, u);
}

// V.n = 2 (L.H) cos(theta_h) - L.n >= 0 and L.H >= 0, with L.H = s sin(theta_h) cos(phi) +
// L.n cos(theta_h): L.H >= t = max(0, L.n / (2 cos(theta_h))).
double halfFrame::arcHalfWidth(double thetaH) const {
    const double c = std::cos(thetaH);
    if (c <= 0) return 0;
    const double t = std::max(0.0, lz / (2 * c));
    return arcWhere(lz * c - t, s * std::sin(thetaH));
}

// The ends, the lobe's scales, and the theta_h at which the rings start to be cut by the
// horizon and at which they vanish (found by bisection: the cut grows with theta_h).
std::vector<double> halfFrame::outerBreaks() const {
    const double cut = firstWhere(halfPi, [&](double x) { return arcHalfWidth(x) < pi; });
    const double end = firstWhere(halfPi, [&](double x) { return arcHalfWidth(x) <= 0; });
    std::vector<double> b = {0, end};
    addLobeBreaks(b, 0, end, lobe, lobe.follows == lobeShape::axis::halfVector);
    if (cut > 0 && cut < end) b.push_back(cut);
    return sortedUnique(b);
}

double halfFrame::noiseAt(double thetaH) const {
    if (!lobe.gaussianTail || lobe.width <= 0) return lobe.noise;
    return lobe.noise * std::max(1.0, thetaH / lobe.width);
}

halfFrame::ring halfFrame::at(brdf& model, double thetaH) const {
    return {*this, model, std::sin(thetaH), std::cos(thetaH), arcHalfWidth(thetaH)};
}

// phi = 0 is the plane of incidence, H toward the light. With V-groove masking, also where
// 2 N.H N.L = L.H (G1 = 1) and where 2 N.H N.V = V.H (G2 = 1), with N.V = 2 (L.H) N.H - N.L:
// L.H = 2 N.H N.L and L.H = 2 N.H N.L / (4 N.H^2 - 1); with a kink at equal cosines, where
// N.V = N.L: L.H = N.L / N.H. Each is a cos(phi) in closed form.
int halfFrame::ring::breaks(double* out) const {
    int n = symmetricArc(halfWidth, f.lobe.isotropic, out);
    if (halfWidth <= 0 || f.s * sinH <= 0) return n;
    double targets[3];
    int count = 0;
    if (f.lobe.grooveMasking) {
        targets[count++] = 2 * cosH * f.lz;
        targets[count++] = 2 * cosH * f.lz / (4 * cosH * cosH - 1);
    }
    if (f.lobe.equalCosinesKink) targets[count++] = f.lz / cosH;
    for (int k = 0; k < count; ++k) {
        const double lh = targets[k];
        const double c = (lh - f.lz * cosH) / (f.s * sinH);
        if (!(c > -1 && c < 1)) continue;
        const double phi = std::acos(c);
        if (phi < halfWidth) addPair(phi, f.lobe.isotropic, out, n);
    }
    std::sort(out, out + n);
    return n;
}

double halfFrame::ring::operator()(double phi) const {
    const double c = std::cos(phi), sn = std::sin(phi);
    const double h[3] = {sinH * (c * f.u[0] - sn * f.u[1]), sinH * (c * f.u[1] + sn * f.u[0]),
                         cosH};
    const double lh = f.s * sinH * c + f.lz * cosH;
    const double l[3] = {f.L.x, f.L.y, f.L.z};
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = 2 * lh * h[i] - l[i];
    return albedoIntegrand(model, f.L, v) * 4 * std::max(0.0, lh);
}

// ---- about the normal ----

normalFrame::normalFrame(const pVect& light, const lobeShape& lobe)
    : L(light), isotropic(lobe.isotropic), noise(lobe.noise) {
    thetaI = std::atan2(std::hypot(double(L.x), double(L.y)), double(L.z));
    azimuthOf(L, u);
}

std::vector<double> normalFrame::outerBreaks() const {
    std::vector<double> b = {0, halfPi};
    if (thetaI > 0 && thetaI < halfPi) b.push_back(thetaI);
    return sortedUnique(b);
}

normalFrame::ring normalFrame::at(brdf& model, double thetaO) const {
    return {*this, model, std::sin(thetaO), std::cos(thetaO)};
}

int normalFrame::ring::breaks(double* out) const {
    const double b[] = {-pi, -halfPi, 0, halfPi, pi};
    const int skip = f.isotropic ? 2 : 0;
    std::copy(b + skip, b + 5, out);
    return 5 - skip;
}

double normalFrame::ring::operator()(double phi) const {
    const double c = std::cos(phi), sn = std::sin(phi);
    const double v[3] = {sinO * (c * f.u[0] - sn * f.u[1]), sinO * (c * f.u[1] + sn * f.u[0]),
                         cosO};
    return albedoIntegrand(model, f.L, v);
}
