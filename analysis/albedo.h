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
// with theta_i in degrees, the light L at azimuth phi_i degrees (180 unless given) formed exactly
// as the views form it (setSphereVertex(degRad(theta_i), degRad(phi_i), origin, 1), a float
// vector), n = (0, 0, 1)
// and cos(theta_o) = V.n. Every V is rounded to a float vector component by component and the
// model is called as the views call it, so rho is the integral of the model as it evaluates in
// single precision; the quadrature itself runs in double.
//
// Method. A nested adaptive Gauss-Kronrod rule (15 points, the panel with the largest error
// first) in coordinates chosen from what the model states of its lobe (brdf::lobe()), with the
// horizon an exact limit of every inner integral (analysis/albedo_frames.h):
//   a half-vector lobe   theta_h and the azimuth of H about the normal: the distribution is a
//                        function of the outer angle alone, split at multiples of its width;
//   a mirror lobe        the angle psi from the mirror direction and the azimuth about it,
//                        split likewise;
//   no sharp part        theta_o and phi about the normal, split at theta_i and the quarter
//                        azimuths;
//   nothing stated       about the mirror direction with panels graded geometrically down to
//                        2^-26 rad, so that any lobe is found; right, only slower.
// A tabulated model (one that states its cells) is integrated cell by cell instead, with a
// fixed rule on pieces whose ends are where its interpolation bends, and a measured table is
// read there from angles in double rather than through float directions
// (analysis/albedo_cells.h).
// The outer integral is refined to half the tolerance of its value, every ring to a quarter of
// its own; the error reported is the outer rule's estimate plus the rings' estimates carried
// through it, relative to rho. fr is a float, so near a sharp peak it is a staircase (the
// model's lobe() states how coarse): a panel whose Gauss and Kronrod values agree to that
// level, or whose error three halvings in a row do not halve, is noise and is settled, its
// estimate kept in the error.
//
// Grazing light. degRad(90) is the float just above pi/2, so at theta_i = 90 the light lies
// 4.37e-8 below the horizon. Lambert, Phong and Oren-Nayar stay bounded. In Cook-Torrance N.L < 0
// makes G1 < 0 and the quotient grows like 1 / (V.H) toward V = -L, which the Jacobian 4 V.H of
// the half-vector coordinates cancels in exact arithmetic; but there the float L + V loses its
// digits and the float V.H collapses (single values reach 3e12), so the float model's integral
// is not defined to 1e-4 and the error column says by how much it is not.
//
// A non-finite fr value at a node makes rho non-finite; the health report counts such values.

// The accepted tolerances (relative) and the default.
constexpr double albedoToleranceMin = 1e-6;
constexpr double albedoToleranceMax = 1e-2;
constexpr double albedoToleranceDefault = 1e-4;

struct albedoEstimate {
    double rho;
    double error;  // the quadrature's estimate of |error| / rho (non-finite with rho)
};

// The light at theta degrees from the normal and at an azimuth in degrees from the tangent (+x):
// the incident direction of the views. An isotropic model's albedo is the same at every azimuth
// (up to the rounding of the float light); an anisotropic one's is not.
pVect albedoIncidentDirection(float thetaDeg, float azimuthDeg = 180);

// rho and its error at one incident angle, theta in [0, 90] degrees, at any finite azimuth, to
// a relative tolerance in [albedoToleranceMin, albedoToleranceMax] (std::invalid_argument
// outside any of them). The model is only read: concurrent calls on one model are safe.
albedoEstimate albedoEstimateAt(brdf& model, float thetaDeg,
                                double tolerance = albedoToleranceDefault, float azimuthDeg = 180);
double directionalAlbedo(brdf& model, float thetaDeg, double tolerance = albedoToleranceDefault);

struct albedoSample {
    float thetaDeg;
    double rho;
    double error = 0;        // relative, as albedoEstimate::error
    float azimuthDeg = 180;  // the light's azimuth
};

// Energy. An albedo above 1 means the model reflects more than it receives; but fr is a float
// and so is every sum it is made of (Phong's Kd + Ks of 0.2 and 0.8 is 1.000000015), so an
// excess within albedoGainMargin (2^-23, one float step at 1) is rounding, not a gain. A row
// gains energy when rho exceeds 1 by more than both that margin and its error estimate.
constexpr double albedoGainMargin = 1.1920928955078125e-7;
inline bool albedoGains(const albedoSample& s) {
    return s.rho - 1 > albedoGainMargin && s.rho - 1 > s.error * s.rho;
}

// The angles FROM, FROM + STEP, ... up to TO (inclusive when TO is reached within 1e-7 of a
// step), each formed in double and rounded to float. Needs 0 <= FROM <= TO <= 90 and
// STEP > 0; std::invalid_argument otherwise, with a one-line message naming the bound.
std::vector<float> albedoAngles(double from, double to, double step);

// rho at every angle of albedoAngles(from, to, step), in that order. threads = 0 uses every
// core. Each angle is worked out on its own in the same way, so the table does not depend on
// the number of threads.
std::vector<albedoSample> albedoTable(brdf& model, double from, double to, double step,
                                      unsigned threads = 0,
                                      double tolerance = albedoToleranceDefault,
                                      float azimuthDeg = 180);

// rho at every (theta, azimuth) pair of two lists of angles in degrees, theta in [0, 90] and
// azimuths finite, the azimuth varying fastest: row k is thetas[k / n], azimuths[k % n] with n
// azimuths. Each pair on its own as in albedoTable, on threads threads (0: every core).
std::vector<albedoSample> albedoGrid(brdf& model, const std::vector<float>& thetasDeg,
                                     const std::vector<float>& azimuthsDeg, unsigned threads = 0,
                                     double tolerance = albedoToleranceDefault);

#endif
