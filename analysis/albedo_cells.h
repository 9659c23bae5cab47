#ifndef LOBESCOPE_ANALYSIS_ALBEDO_CELLS_H
#define LOBESCOPE_ANALYSIS_ALBEDO_CELLS_H

#include "analysis/albedo.h"
#include "brdf/brdf.h"
#include "math/pvect.h"

// The albedo of a tabulated model (lobeShape::thetaHCells > 0), integrated cell by cell.
//
// Coordinates. The half vector H in polar angles about the light: theta_d (the angle from L to
// H, the table's own theta_d) and alpha (the azimuth about L, 0 toward the normal). With
// cos(theta_i) = L.n,
//     H.n     = cos(theta_d) cos(theta_i) + sin(theta_d) sin(theta_i) cos(alpha)     (theta_h)
//     phi_d   = atan2(sin(theta_i) sin(alpha),
//                     sin(theta_i) cos(theta_d) cos(alpha) - cos(theta_i) sin(theta_d)),
// V = 2 (L.H) H - L and dV = 4 cos(theta_d) sin(theta_d) dtheta_d dalpha. The horizon V.n >= 0
// is H.n >= cos(theta_i) / (2 cos(theta_d)): an arc |alpha| <= w on every ring.
//
// Break points. The lookup is trilinear between cell centres (or constant within cells, for a
// nearest lookup: then the edges), so the integrand is smooth between the surfaces where one
// index coordinate passes a centre. On a ring they are closed form in alpha: theta_h = c is a
// cos(alpha), phi_d = c (mod pi) is A cos(alpha) + B sin(alpha) = C. The ring integral, as a
// function of theta_d, bends where a ring meets those surfaces tangentially: theta_d = |theta_i
// +- theta_h(c)| and sin(theta_d) = sin(theta_i) / |sin c|, besides the theta_d centres and the
// horizon's first cut and end. Every piece then gets a fixed Gauss-Legendre rule.
//
// Error. The whole integral is formed twice, with two rules of one point apart per piece in
// each dimension; the finer value is returned and their difference is its error estimate (an
// overestimate for smooth pieces, the honest figure where a feature is not followed). A linear
// lookup starts with 2 points against 1 (5 evaluations a piece); then, each only while the
// estimate exceeds the tolerance, 3 points against those 2, and 3 against 2 with every piece
// halved in both dimensions; what the estimate then is, is reported. A nearest lookup starts
// at 3 against 2: where a ring passes a cell's corner its integral has a kink that no break
// follows, and 2 points and 1 can agree there while both are off.
//
// Evaluation. A measured table (brdf/measured.h) is read directly: the bin coordinates of H
// are worked out in double from theta_d and alpha as fr works them out from its float
// directions, and a ring's lookups are made in one call. That is the model's own lookup less
// the rounding of V to float, which near grazing theta_d, where L + V is short, moves single
// values by up to 3e-5 and rho by a few 1e-6 (the float model's rho is not defined closer
// than that there). H in the plane of incidence, where phi_d is 0 or pi as the signs of zeros
// fall, is left to fr. Any other tabulated model is called as the views call it. A break
// point's cosine and sine come from its construction, and a node's from its piece's start,
// so that a node costs no libm call.
//
// A tabulated model states no symmetry about the plane of incidence (a table may hold none), so
// every ring is integrated whole.
albedoEstimate cellAlbedo(brdf& model, const pVect& L, const lobeShape& lobe, double tolerance);

#endif
