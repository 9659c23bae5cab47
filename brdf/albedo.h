#ifndef LOBESCOPE_BRDF_ALBEDO_H
#define LOBESCOPE_BRDF_ALBEDO_H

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
// above the horizon is worked out in closed form, so the horizon (a curve in these
// coordinates) is an exact limit of the inner integral and the integrand never jumps to zero
// inside a panel. Both glossy models peak at P: the Phong lobe is a function of psi alone and
// the Beckmann lobe is a Gaussian in psi of width about 2m, so in these coordinates a lobe of a
// fraction of a degree is smooth on a scale of its own width. The psi axis is split
// geometrically toward the pole (panels of 2^-k radians, k up to 26) so that no lobe, however
// narrow, falls between nodes; both levels then refine adaptively (15-point Gauss-Kronrod,
// global refinement of the panel with the largest error) to a relative 1e-6 (inner) and 1e-5
// (outer). fr is a float, so near a sharp peak it is a staircase (for Cook-Torrance at m = 0.01
// the float N.H near 1 steps the slope angle by 3.5e-4 rad); a panel whose error three
// halvings in a row do not halve is such noise and is settled rather than refined. The
// adaptive part takes care of what the coordinates do not align: the Oren-Nayar and
// Cook-Torrance kinks (the max/min of the polar angles, the masking term's min) and the wedge
// the Beckmann lobe narrows to at grazing incidence.
//
// Grazing light. degRad(90) is the float just above pi/2, so at theta_i = 90 the light lies
// 4.37e-8 below the horizon (N.L = -4.37e-8). The models are evaluated as they are: Lambert,
// Phong and Oren-Nayar stay bounded; in Cook-Torrance N.L < 0 makes the masking term G1 < 0
// and the specular quotient positive, F D c / (2 V.H), which grows like 1/|L + V| toward
// V = -L (8.7e-8 above the horizon, fr up to ~1e12). That growth is integrable, and the Jacobian
// sin(psi) of the pole-centred coordinates absorbs it, so rho(90) is finite and is what the
// model as evaluated reflects there: its specular part comes close to the grazing Fresnel
// factor, about 1, whatever m (at 89 degrees it is about half that).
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
