#ifndef LOBESCOPE_BRDF_MERL_TABULATE_H
#define LOBESCOPE_BRDF_MERL_TABULATE_H

#include <string>
#include <vector>

#include "brdf/brdf.h"
#include "math/pvect.h"

// An isotropic model tabulated in the MERL binary format (brdf/merl_file.h), so that any model
// can stand in for a measured file and be read by other tools.

// The direction pair at the centre of bin (ih, id, ip): theta_h = ((ih + 0.5) / 90)^2 pi/2,
// theta_d = (id + 0.5) / 90 pi/2, phi_d = (ip + 0.5) / 180 pi, with phi_h = 0 (the model is
// isotropic). H = (sin theta_h, 0, cos theta_h); L is at (theta_d, phi_d) in the frame
// (e1, e2, H), e1 = (cos theta_h, 0, -sin theta_h) along increasing theta_h and e2 = (0, 1, 0),
// the frame the reader measures phi_d in; V is L mirrored about H. Unit, in double.
struct merlCentrePair {
    double L[3], V[3];
    // Whether either direction lies below the surface (z < 0): such a pair was never measured.
    bool belowSurface() const { return L[2] < 0 || V[2] < 0; }
};
merlCentrePair merlBinCentre(int ih, int id, int ip);

// The whole file: the header 90, 90, 180 as little-endian 32-bit integers, then the red, green
// and blue blocks of little-endian doubles. Each bin holds fr(L, -V, n) at its centre pair
// (rounded to float by the model) as fr x 1500, fr x 1500 / 1.15 and fr x 1500 / 1.66, so that
// every channel reads back as the same fr; a pair below the surface is stored as -1, the
// reader's mark of an unmeasured bin. The model must be isotropic (its value depends on the
// angles between L, V and n alone). Empty, with a one-line message in error naming the bin
// and its angles, when the model gives a value that is not finite or is negative, which the
// format cannot hold.
//
// azimuths > 1 tabulates a model that is not isotropic as the isotropic material it averages to:
// each bin holds the mean of fr over that many turns of its centre pair about the normal, by
// 360 / azimuths degrees each (the pair's phi_h from 0). 1 is the model's own value at the
// centre pair, as above.
std::vector<unsigned char> tabulateMerl(brdf& model, std::string& error, int azimuths = 1);

// Why a model that is not isotropic is not, as a refusal to tabulate it names it: "ggx with
// alpha_u != alpha_v is anisotropic".
std::string anisotropyReason(const brdf& model);

#endif
