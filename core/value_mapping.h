#ifndef LOBESCOPE_CORE_VALUE_MAPPING_H
#define LOBESCOPE_CORE_VALUE_MAPPING_H

#include <cstdint>

#include "math/pvect.h"

// The mapping from a BRDF value to what is shown for it, without any view: the views, the
// companion's samples and anything else that reports shown values form them here, so that they
// agree float for float.
//
// Conventions:
//   L  unit direction from the surface point toward the light (the incident direction);
//   V  unit outgoing direction, from the surface point toward the viewer (the models are given
//      -V);
//   the normal is +z, so cos theta_i = L.z and cos theta_o = V.z;
//   fr is in 1/sr and carries no cosine factor (brdf.h); a weight multiplies it by one cosine.

// The cosine a value is multiplied by.
enum class valueWeight : uint8_t {
    none,    // fr itself
    cosOut,  // fr cos theta_o: the directional albedo's integrand, where reflected energy goes
    cosIn,   // fr cos theta_i: what is seen of the surface under a light of unit irradiance
};

// The log display's floor, 1e-3 1/sr: smaller values are shown at the floor. Its span: six
// decades from the floor to 1e3 fill the unit of the display value, so that a lobe of 1e-3 to
// 1e3 reads in one picture.
constexpr float logFloor = 1e-3f;
constexpr int logDecades = 6;

// fr weighted by the chosen cosine, the cosine clamped at 0 (a direction at or under the horizon
// carries nothing). valueWeight::none returns fr untouched.
float weightedValue(valueWeight weight, float fr, const pVect& L, const pVect& V);

// The log mapping of a (weighted, scaled) value v: log10(max(v, logFloor) / logFloor) /
// logDecades, formed in double and rounded to float. 0 at and below the floor, 1 at 1e3; NaN
// maps to 0.
float logDisplay(float v);
// The value a log display value stands for: logFloor * 10^(d * logDecades), in double.
double logValueOf(float d);

// The one mapping from a raw fr at (L, V) to the value shown for it. With no weight and no log it
// is fr * scale, the very float product the views have always drawn. Otherwise the weighted value
// times scale, then log-mapped when log is on: the scale multiplies the value before the mapping,
// as it does without log.
float mappedValue(valueWeight w, bool log, float fr, float scale, const pVect& L, const pVect& V);

#endif
