#ifndef LOBESCOPE_BRDF_HALF_DIFFERENCE_H
#define LOBESCOPE_BRDF_HALF_DIFFERENCE_H

#include <cmath>

#include "brdf/brdf.h"
#include "brdf/polynomial_atan.h"

// The half and difference angles of a direction pair, in double, radians.
//   L toward the light, V toward the viewer, both unit; n the unit normal.
//   H = normalize(L + V); theta_h is the angle from n to H, theta_d the angle from H to L, and
//   phi_d the azimuth of L about H, measured from the direction of increasing theta_h at H,
//   folded into [0, pi) by reciprocity (phi_d + pi when negative; swapping L and V adds pi).
//   Where H lies along the normal the azimuth is measured from the x axis. Opposite directions
//   (both on the horizon) have no half vector; from above it tends to the normal, which H is
//   then taken to be (a NaN length takes that branch too).
// Every angle comes from atan2 of a sine and a cosine, accurate near 0 where acos of a cosine
// loses half the digits; the atan2 is brdf/polynomial_atan.h's, within 5e-10 of the angle.
namespace halfDiff {

struct vec3 {
    double x, y, z;
};
inline double dot(const vec3& a, const vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline vec3 cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const vec3& a) {
    return std::sqrt(dot(a, a));
}

struct angles {
    vec3 H;  // the unit half vector
    double thetaH, thetaD, phiD;
};

inline angles of(const vec3& L, const vec3& V, const vec3& n) {
    vec3 H = {L.x + V.x, L.y + V.y, L.z + V.z};
    const double len = length(H);
    if (len > 0) {
        H = {H.x / len, H.y / len, H.z / len};
    } else {
        H = n;
    }
    const vec3 nxH = cross(n, H);
    const double sinH = length(nxH);
    const double cosH = dot(n, H);
    const double cosD = dot(L, H);
    const double thetaH = polynomialAtan2(sinH, cosH);
    const double thetaD = polynomialAtan2(length(cross(L, H)), cosD);
    // In the frame (e1, e2, H) with e2 = n x H / sinH and e1 = e2 x H = (H cosH - n) / sinH,
    // phi_d = atan2(L . e2, L . e1); both components carry the same factor 1 / sinH.
    double phiD;
    if (sinH > 0) {
        phiD = polynomialAtan2(dot(L, nxH), cosD * cosH - dot(L, n));
    } else {
        const vec3 x = {1, 0, 0};
        const double nx = dot(n, x);
        const vec3 e1 = {x.x - nx * n.x, x.y - nx * n.y, x.z - nx * n.z};
        phiD = polynomialAtan2(dot(L, cross(n, e1)), dot(L, e1));
    }
    if (phiD < 0) phiD += brdfConst::pi;
    return {H, thetaH, thetaD, phiD};
}

}  // namespace halfDiff

#endif
