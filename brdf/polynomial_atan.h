#ifndef LOBESCOPE_BRDF_POLYNOMIAL_ATAN_H
#define LOBESCOPE_BRDF_POLYNOMIAL_ATAN_H

#include <cmath>

// atan2(y, x) in radians, in [-pi, pi], as std::atan2 has it for finite arguments (the sign of
// y kept, including zeros; x = -0 counts as negative), without a call into libm: the ratio of
// the smaller to the larger magnitude, t in [0, 1], goes through an odd polynomial
// t P(t^2), and the octant puts the result in place. P is the Chebyshev interpolant, at 11
// nodes in t^2 over [0, 1], of atan(t) / t. Its error, measured against std::atan2 over the
// whole circle and for t down to 1e-300 (tests/unit/polynomial_atan_test.cpp), is under
// 5e-10 of the angle: a measured BRDF's bins are 1 degree (17 mrad) wide, and its smallest,
// theta_h bin 0 (0.19 mrad), is indexed by the square root of the angle, which halves a
// relative error. NaN in gives NaN; (+-0, +-0) gives +-0 or +-pi as std::atan2 does. Infinite
// arguments are not handled (inf / inf is NaN).
inline double polynomialAtan2(double y, double x) {
    constexpr double p[11] = {0.9999999995535374,    -0.3333332248891393,  0.1999955810038755,
                              -0.14278576024727196,  0.11050771273870649,  -0.0878504327081528,
                              0.066852814828332,     -0.04392841011552016, 0.021912945231385744,
                              -0.007030669119558297, 0.00105760735724206};
    constexpr double halfPi = 1.5707963267948966, pi = 3.141592653589793;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const bool steep = ay > ax;
    const double big = steep ? ay : ax, small = steep ? ax : ay;
    const double t = big == 0 ? 0.0 : small / big;  // NaN stays NaN
    const double s = t * t;
    // Estrin's scheme: pairs, then pairs of pairs, for a short chain of dependent operations.
    const double s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    const double q0 = p[0] + p[1] * s, q2 = p[2] + p[3] * s, q4 = p[4] + p[5] * s,
                 q6 = p[6] + p[7] * s, q8 = p[8] + p[9] * s;
    const double r = (q0 + q2 * s2) + (q4 + q6 * s2) * s4 + (q8 + p[10] * s2) * s8;
    double a = t * r;
    if (steep) a = halfPi - a;
    if (std::signbit(x)) a = pi - a;
    return std::copysign(a, y);
}

#endif
