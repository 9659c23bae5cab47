#ifndef LOBESCOPE_TESTS_UNIT_ALBEDO_REFERENCE_H
#define LOBESCOPE_TESTS_UNIT_ALBEDO_REFERENCE_H

// An independent reference for the directional albedo: a fixed composite Gauss-Legendre product
// rule, with no adaptivity, no error estimate and no closed-form horizon. The arc of each ring
// above the horizon is found by bisection on the direction itself. Its nodes come from Newton's
// iteration on the Legendre polynomial. Slow and simple on purpose.

#include <algorithm>
#include <cmath>
#include <vector>

#include "brdf/brdf.h"
#include "math/pvect.h"

namespace reference {

constexpr double pi = 3.141592653589793;

struct rule {
    std::vector<double> x, w;  // on [-1, 1]
};

inline rule gaussLegendre(int n) {
    rule r{std::vector<double>(n), std::vector<double>(n)};
    for (int i = 0; i < n; ++i) {
        double z = std::cos(pi * (i + 0.75) / (n + 0.5)), dp = 0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1, p1 = z;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1);
            const double dz = p1 / dp;
            z -= dz;
            if (std::fabs(dz) < 1e-16) break;
        }
        r.x[i] = z;
        r.w[i] = 2 / ((1 - z * z) * dp * dp);
    }
    return r;
}

// Integrates f over [a, b] with n-point Gauss-Legendre on each of the given panels.
template <class F>
double composite(const std::vector<double>& breaks, const rule& g, F&& f) {
    double sum = 0;
    for (size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double c = 0.5 * (breaks[k] + breaks[k + 1]), h = 0.5 * (breaks[k + 1] - breaks[k]);
        for (size_t i = 0; i < g.x.size(); ++i) sum += g.w[i] * h * f(c + h * g.x[i]);
    }
    return sum;
}

enum class coordinates { mirror, halfVector };

// rho(L) with the model called as the views call it, in coordinates about the mirror direction
// or in half-vector coordinates, the outer angle split at scale times 2^k (k = -4 .. 6) and at
// 2^-k; each ring's arc found by bisection and cut into `pieces` equal panels.
inline double albedo(brdf& model, const pVect& L, coordinates c, double scale, int order = 24,
                     int pieces = 8) {
    const rule g = gaussLegendre(order);
    // The float L is unit only to rounding; the directions V are made from it normalised, so
    // that they are unit too (a sharp lobe raises a length error to its exponent).
    const double len = std::sqrt(double(L.x) * L.x + double(L.y) * L.y + double(L.z) * L.z);
    const double l[3] = {L.x / len, L.y / len, L.z / len};
    const double s = std::hypot(l[0], l[1]);
    const double u[2] = {s > 0 ? l[0] / s : 1, s > 0 ? l[1] / s : 0};
    // The direction at outer angle x and inner angle y, and its Jacobian; false below the horizon.
    auto direction = [&](double x, double y, double v[3], double& jac) {
        const double a[3] = {std::sin(x) * std::cos(y), std::sin(x) * std::sin(y), std::cos(x)};
        if (c == coordinates::mirror) {
            // a in a frame whose z is P = (-l.x, -l.y, |l.z|), x toward the normal.
            const double pz = std::fabs(l[2]), ps = s;
            const double e1[3] = {-pz * -u[0], -pz * -u[1], ps};
            const double e2[3] = {u[1], -u[0], 0};
            const double p[3] = {-l[0], -l[1], pz};
            for (int i = 0; i < 3; ++i) v[i] = a[2] * p[i] + a[0] * e1[i] + a[1] * e2[i];
            jac = std::sin(x);
        } else {
            const double h[3] = {a[0] * u[0] - a[1] * u[1], a[0] * u[1] + a[1] * u[0], a[2]};
            const double lh = l[0] * h[0] + l[1] * h[1] + l[2] * h[2];
            for (int i = 0; i < 3; ++i) v[i] = 2 * lh * h[i] - l[i];
            jac = 4 * lh * std::sin(x);
            if (lh < 0) return false;
        }
        return v[2] >= 0;
    };
    auto ring = [&](double x) {
        double v[3], jac;
        if (!direction(x, 0, v, jac)) {
            if (!direction(x, pi, v, jac)) return 0.0;
        }
        double a = 0, b = pi;  // the arc's end: valid at a
        double start = 0;
        if (!direction(x, 0, v, jac)) start = pi;  // the valid part lies about y = pi
        if (direction(x, pi - start, v, jac)) {
            a = pi;
        } else {
            for (int k = 0; k < 60; ++k) {
                const double m = 0.5 * (a + b);
                (direction(x, start + (start == 0 ? m : -m), v, jac) ? a : b) = m;
            }
        }
        std::vector<double> yb;
        for (int k = -pieces; k <= pieces; ++k) yb.push_back(start + a * k / pieces);
        static const pVect n(0, 0, 1);
        pVect Lf = L;
        return composite(yb, g, [&](double y) {
            double w[3], j;
            direction(x, y, w, j);
            pVect V(static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]));
            const double f = model.fr(Lf, -V, n);
            return std::isfinite(f) ? f * std::max(0.0, w[2]) * j : 0.0;
        });
    };
    std::vector<double> xb = {0};
    const double top = c == coordinates::mirror ? pi : pi / 2;
    for (int k = -4; k <= 6; ++k) {
        if (std::ldexp(scale, k) < top) xb.push_back(std::ldexp(scale, k));
    }
    for (int k = 0; k <= 12; ++k) xb.push_back(std::ldexp(1.0, -k));
    for (double x = 0.05; x < top; x += 0.05) xb.push_back(x);
    xb.push_back(top);
    std::sort(xb.begin(), xb.end());
    xb.erase(std::unique(xb.begin(), xb.end()), xb.end());
    while (xb.back() > top) xb.pop_back();
    return composite(xb, g, ring);
}

}  // namespace reference

#endif
