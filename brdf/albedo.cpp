#include "brdf/albedo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>

#include "math/pfloat.h"
#include "math/quadrature.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;

// fr is a float: its values are known to a few float ulp (1.2e-7) and no quadrature can
// resolve them further. The inner integrals stop at a relative error estimate of 1e-6, and
// the outer one, whose integrand is those inner integrals, treats them as known to that level
// and stops at 1e-5: a decade under what the albedo promises, and the Gauss-Kronrod estimates
// are pessimistic on smooth panels, so the true error is smaller still.
constexpr double innerNoise = 2.5e-7;
constexpr double innerTolerance = 1e-6;
constexpr double outerNoise = 1e-6;
constexpr double outerTolerance = 1e-5;
constexpr int maxOuterPanels = 800;
constexpr int maxInnerPanels = 30;
// The psi axis is split at 2^-k radians for k = 0 .. gradingLevels.
constexpr int gradingLevels = 26;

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

// Break points of the psi axis: its ends, the geometric grading toward the pole, the radius at
// which the circles about the pole start to meet the horizon, and the radii of the normal and
// of -L, the outgoing direction opposite the light (features of the diffuse models lie on the
// first; at grazing light the Cook-Torrance quotient peaks at the second, see the header).
std::vector<double> psiBreaks(const poleFrame& f, const pVect& L) {
    const double lo = std::max(0.0, f.theta - halfPi);
    const double hi = std::min(pi, f.theta + halfPi);
    std::vector<double> b = {lo, hi};
    auto add = [&](double x) {
        if (x > lo && x < hi) b.push_back(x);
    };
    for (int k = 0; k <= gradingLevels; ++k) add(std::ldexp(1.0, -k));
    add(halfPi - f.theta);
    add(f.theta);
    const double pl = -(f.p[0] * L.x + f.p[1] * L.y + f.p[2] * L.z);
    add(std::acos(std::max(-1.0, std::min(1.0, pl))));
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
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
        return model.fr(L, -V, normal) * cosOut;
    }
};

double albedoAt(brdf& model, const pVect& L) {
    const poleFrame f = frameAbout(L);
    const std::vector<double> breaks = psiBreaks(f, L);
    std::vector<quadrature::panel> outerWork, innerWork;
    innerWork.reserve(maxInnerPanels + 1);
    outerWork.reserve(maxOuterPanels + 1);
    auto ring = [&](double psi) {
        const double w = aboveHorizonHalfWidth(f, psi);
        if (w <= 0) return 0.0;
        const double sinPsi = std::sin(psi);
        const arcIntegrand g{model, L, f, std::cos(psi), sinPsi};
        const double chiBreaks[3] = {-w, 0, w};
        const quadrature::result r = quadrature::adaptive(g, chiBreaks, 3, innerTolerance,
                                                          innerNoise, maxInnerPanels, innerWork);
        return r.value * sinPsi;
    };
    const quadrature::result r =
        quadrature::adaptive(ring, breaks.data(), int(breaks.size()), outerTolerance, outerNoise,
                             maxOuterPanels, outerWork);
    return r.value;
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
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<size_t>(threads, angles.size()));
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < angles.size(); i = next++) {
            table[i] = {angles[i], albedoAt(model, albedoIncidentDirection(angles[i]))};
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return table;
}
