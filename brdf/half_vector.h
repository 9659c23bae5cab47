#ifndef LOBESCOPE_BRDF_HALF_VECTOR_H
#define LOBESCOPE_BRDF_HALF_VECTOR_H

#include <cmath>

#include "math/pvect.h"

// The terms the half-vector models share, in double precision from the float directions.
//
// The models of ggx, blinn_phong, ward, ashikhmin_shirley and principled evaluate in double:
// their sharpest lobes (alpha 0.001, n 10^6) need the angle between H and the normal to far
// better than a float cosine holds it, and near the horizon their quotients (tan^2, H_z^4)
// leave the float range. Double costs a scalar evaluation no more than float does.
//
// The normal is the frame's +z, the one every caller passes (brdf/brdf.h): the angle of H to it
// is read from H's own tangential part H_x^2 + H_y^2, which is exact where the lobe peaks,
// rather than from 1 - cos^2, which cancels there.
namespace halfVector {

// The pair (l toward the light, v = -out toward the viewer) and H = l + v, unnormalised.
struct geometry {
    double cosL, cosV;  // n.l, n.v
    double hxy2;        // H_x^2 + H_y^2
    double hz2;         // H_z^2
    double hh;          // H.H
};

// Every sum of two float components is exact in double.
inline geometry of(const pVect& in, const pVect& out) {
    geometry g;
    g.cosL = in.z;
    g.cosV = -double(out.z);
    const double hx = double(in.x) - double(out.x);
    const double hy = double(in.y) - double(out.y);
    const double hz = double(in.z) - double(out.z);
    g.hxy2 = hx * hx + hy * hy;
    g.hz2 = hz * hz;
    g.hh = g.hxy2 + g.hz2;
    return g;
}

// The GGX (Trowbridge-Reitz) distribution a^2 / (pi (cos_h^2 (a^2 - 1) + 1)^2), written with
// cos_h^2 = H_z^2 / H.H and sin_h^2 = H_xy^2 / H.H as a^2 (H.H)^2 / (pi (a^2 H_z^2 + H_xy^2)^2):
// literally the bracket is 1 - cos_h^2 (1 - a^2), which at a = 0.001 cancels to a^2 at the peak.
inline double ggxD(double a2, const geometry& g) {
    const double q = a2 * g.hz2 + g.hxy2;
    return a2 * g.hh * g.hh / (3.141592653589793 * q * q);
}

// cos_h^n as exp(n log cos_h): from log1p(-sin_h^2) near the normal, where sin_h^2 is exact and
// a cosine would round, and from log(cos_h^2) away from it, where cos_h^2 may be far below the
// double epsilon. cos_h^0 is 1 everywhere.
inline double cosPower(double n, const geometry& g) {
    const double sin2 = g.hxy2 / g.hh;
    const double logCos2 = sin2 < 0.5 ? std::log1p(-sin2) : std::log(g.hz2 / g.hh);
    return n == 0 ? 1.0 : std::exp(0.5 * n * logCos2);
}

// cos_d = l.h = v.h, taken as their mean (l.h + v.h) / 2 = H.H / (2 |H|) = |H| / 2. The float
// directions are unit only to a rounding, so l.h and v.h differ by about that much, which
// (1 - cos_d)^5 near retroreflection multiplies by 5 / (1 - cos_d); the mean is the same for
// fr(l, v) and fr(v, l), so the models stay exactly reciprocal.
inline double cosD(const geometry& g) {
    return 0.5 * std::sqrt(g.hh);
}

// Schlick's weight (1 - c)^5.
inline double schlick(double c) {
    const double m = 1 - c;
    const double m2 = m * m;
    return m2 * m2 * m;
}

}  // namespace halfVector

#endif
