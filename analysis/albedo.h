#ifndef LOBESCOPE_ANALYSIS_ALBEDO_H
#define LOBESCOPE_ANALYSIS_ALBEDO_H

#include <vector>

#include "brdf/brdf.h"
#include "math/pvect.h"

// Directional albedo: the fraction of light arriving from one direction that a model reflects
// into the whole upper hemisphere,
//
//     rho(theta_i) = integral over V with V.n >= 0 of fr(L, -V, n) cos(theta_o) dV,
//
// with theta_i in degrees, the light L at azimuth 180 degrees formed exactly as the views form
// it (setSphereVertex(degRad(theta_i), degRad(180), origin, 1), a float vector), n = (0, 0, 1)
// and cos(theta_o) = V.n. Every V is rounded to a float vector component by component and the
// model is called as the views call it, so rho is the integral of the model as it evaluates in
// single precision; the quadrature itself runs in double.
//
// Method. Polar coordinates (psi, chi) about the mirror direction of L, P = (-L.x, -L.y, L.z),
// with chi = 0 toward the normal: dV = sin(psi) dpsi dchi, and for each psi the arc of chi
// above the horizon is worked out in closed form, so the horizon is an exact limit of the inner
// integral. Both glossy models peak at P: the Phong lobe is a function of psi alone, of width
// 1/sqrt(n), and the Beckmann lobe is a Gaussian in psi of width 2m that narrows across the plane
// of incidence to 2m cos(theta_i). The psi axis is split at multiples of the lobe's width and each
// arc where a narrowed lobe crosses it, so a fixed number of panels covers the lobe whatever its
// width (a model whose lobe is not known gets a geometric grading toward the pole instead). Both
// levels refine adaptively (15-point Gauss-Kronrod, the panel with the largest error first)
// against one global budget: the outer integral to 1e-5 of the albedo, every ring to an absolute
// share of it, after a coarse pass has given the albedo to a percent. fr is a float, so near a
// sharp peak it is a staircase (float N.H steps D by 2^-23 / m^2 of itself; a float Phong cosine
// steps the lobe by n 2^-24); a panel whose Gauss and Kronrod values agree to that level, or
// whose error three halvings in a row do not halve, is noise and is settled, not refined. Against
// importance sampling and fine grids the result agrees to about 1e-5 (Phong at n 20000: 3e-5).
//
// Grazing light. degRad(90) is the float just above pi/2, so at theta_i = 90 the light lies
// 4.37e-8 below the horizon. Lambert, Phong and Oren-Nayar stay bounded. In Cook-Torrance N.L < 0
// makes G1 < 0 and the quotient F D c / (2 V.H N.V), which grows like 1 / |L + V| toward V = -L;
// the pole is then -L itself, where sin(psi) cancels that growth. But within about 1e-2 rad of
// -L = (1, 0, 0) the float V.x = cos(psi) carries steps of 2^-24, as large as 1 - cos(psi) there:
// inside psi = 2^-12 the float L + V loses its x part (V.H doubles, fr halves), and on that circle
// the float V.H passes through 0, a 1 / (psi - 2^-12) layer cut off only by float resolution. The
// float model's integral there is not defined to 1e-4: rho(90) for Cook-Torrance is only good to
// about 1e-3 (m = 0.09) or 1e-2 (m = 0.01); every other model and angle meets 1e-4.
//
// A non-finite fr value at a node makes rho non-finite; the health report counts such values.

// The light at theta degrees from the normal, azimuth 180: the incident direction of the views.
pVect albedoIncidentDirection(float thetaDeg);

// rho at one incident angle, theta in [0, 90] degrees (std::invalid_argument outside).
// The model is only read: concurrent calls on one model are safe.
double directionalAlbedo(brdf& model, float thetaDeg);

struct albedoSample {
    float thetaDeg;
    double rho;
};

// The angles FROM, FROM + STEP, ... up to TO (inclusive when TO is reached within 1e-7 of a
// step), each formed in double and rounded to float. Needs 0 <= FROM <= TO <= 90 and
// STEP > 0; std::invalid_argument otherwise, with a one-line message naming the bound.
std::vector<float> albedoAngles(double from, double to, double step);

// rho at every angle of albedoAngles(from, to, step), in that order. threads = 0 uses every
// core. Each angle is worked out on its own in the same way, so the table does not depend on
// the number of threads.
std::vector<albedoSample> albedoTable(brdf& model, double from, double to, double step,
                                      unsigned threads = 0);

#endif
