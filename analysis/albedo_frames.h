#ifndef LOBESCOPE_ANALYSIS_ALBEDO_FRAMES_H
#define LOBESCOPE_ANALYSIS_ALBEDO_FRAMES_H

#include <vector>

#include "brdf/brdf.h"
#include "math/pvect.h"

// The coordinate systems in which the albedo quadrature (analysis/albedo.cpp) integrates over
// the outgoing hemisphere: an outer angle x and, on each ring of constant x, an inner angle y
// whose arc above the horizon is known in closed form, so that the horizon is an exact limit
// of every inner integral. A frame gives the outer break points and, per ring, the inner ones,
// the ring's outer Jacobian factor (twice it where an isotropic model's ring is integrated on
// one side of the plane of incidence only) and the integrand fr(L, -V, n) cos(theta_o) times the
// inner Jacobian factor. V is formed in double and rounded to a float vector component by
// component, and the model is called as the views call it. At most maxInnerBreaks inner break
// points.
constexpr int maxInnerBreaks = 12;

// The integrand at the double direction v (unit, on or above the horizon).
double albedoIntegrand(brdf& model, const pVect& L, const double v[3]);

// The arc half-width of y at which c + r cos(y) >= 0: pi when all of it, 0 when none.
double arcWhere(double c, double r);
// b sorted, without repeats.
std::vector<double> sortedUnique(std::vector<double> b);
// The first x in [0, hi] at which pred holds, to double resolution, for a pred that holds from
// some point on (bisection).
template <class Pred>
double firstWhere(double hi, Pred&& pred) {
    double a = 0, b = hi;
    for (int k = 0; k < 60; ++k) {
        const double m = 0.5 * (a + b);
        (pred(m) ? b : a) = m;
    }
    return b;
}

// Polar angles (psi, chi) about the mirror direction P = (-L.x, -L.y, L.z) (|L.z| when the
// light lies below the horizon, as the float light of 90 degrees does), chi = 0 toward the
// normal: dV = sin(psi) dpsi dchi. For lobes about P (Phong: a function of psi alone) and for
// lobes not stated, for which the psi axis is graded geometrically toward P so that no lobe
// however narrow falls between nodes.
struct mirrorFrame {
    mirrorFrame(const pVect& L, const lobeShape& lobe);
    std::vector<double> outerBreaks() const;
    double noiseAt(double) const { return noise; }
    double arcHalfWidth(double psi) const;

    pVect L;
    lobeShape lobe;
    double noise = lobe.noise;
    double p[3], e1[3], e2[3];
    double poleZ, poleXY, theta;

    struct ring {
        const mirrorFrame& f;
        brdf& model;
        double psi, cosPsi, sinPsi, halfWidth;
        double jacobian() const { return f.lobe.isotropic ? 2 * sinPsi : sinPsi; }
        int breaks(double* out) const;
        double operator()(double chi) const;
    };
    ring at(brdf& model, double psi) const;
};

// The half vector H in polar angles (theta_h, phi) about the normal, phi measured from the
// light's azimuth; V = 2 (L.H) H - L and dV = 4 (L.H) sin(theta_h) dtheta_h dphi. A Beckmann or
// other microfacet distribution is a function of theta_h alone, so the outer axis carries the
// whole lobe and every ring is smooth but for the masking term's kinks. The arc of phi whose V
// lies above the horizon (and on H's side of the light, L.H >= 0) is closed form.
struct halfFrame {
    halfFrame(const pVect& L, const lobeShape& lobe);
    std::vector<double> outerBreaks() const;
    double arcHalfWidth(double thetaH) const;
    // The float staircase's share on the ring at thetaH, from the lobe's statement of it.
    double noiseAt(double thetaH) const;

    pVect L;
    lobeShape lobe;
    double lz, s;  // L.n and the length of L's horizontal part
    double u[2];   // the unit horizontal direction of L's azimuth

    struct ring {
        const halfFrame& f;
        brdf& model;
        double sinH, cosH, halfWidth;
        double jacobian() const { return f.lobe.isotropic ? 2 * sinH : sinH; }
        int breaks(double* out) const;
        double operator()(double phi) const;
    };
    ring at(brdf& model, double thetaH) const;
};

// Polar angles (theta_o, phi) about the normal, phi measured from the light's azimuth: the whole
// hemisphere without cuts, for models without a sharp part. Split at theta_o = theta_i and at
// phi = 0, +-pi/2, pi, where the rough diffuse models have their kinks.
struct normalFrame {
    normalFrame(const pVect& L, const lobeShape& lobe);
    std::vector<double> outerBreaks() const;
    double noiseAt(double) const { return noise; }

    pVect L;
    bool isotropic;
    double noise;
    double thetaI;
    double u[2];

    struct ring {
        const normalFrame& f;
        brdf& model;
        double sinO, cosO;
        double jacobian() const { return f.isotropic ? 2 * sinO : sinO; }
        int breaks(double* out) const;
        double operator()(double phi) const;
    };
    ring at(brdf& model, double thetaO) const;
};

#endif
