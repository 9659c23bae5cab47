#ifndef LOBESCOPE_BRDF_HORIZON_H
#define LOBESCOPE_BRDF_HORIZON_H

#include <cmath>

#include "math/pvect.h"

// Directions on the horizon. A direction formed from the float angle nearest pi/2 has z =
// cos(1.5707964f) = -4.37e-8: below the surface by rounding alone, so a model that reflects
// nothing below it would drop to 0 at exactly 90 degrees. A direction within band of the surface
// is taken to lie on it, and a model's value there is its limit from above.
namespace horizon {

constexpr float band = 1e-6f;

// w with z = 0 and x, y renormalised when |z| < band; w itself otherwise.
inline pVect snapped(pVect w) {
    if (!(std::fabs(w.z) < band)) return w;
    const double s = std::sqrt(double(w.x) * w.x + double(w.y) * w.y);
    if (s > 0) {
        w.x = static_cast<float>(w.x / s);
        w.y = static_cast<float>(w.y / s);
    }
    w.z = 0;
    return w;
}

// Whether a model reflects between directions of these cosines with the normal: both above or
// on the surface, but not both on it, where a lobe's limit depends on the way it is approached.
inline bool reflects(double cosL, double cosV) {
    return cosL >= 0 && cosV >= 0 && (cosL > 0 || cosV > 0);
}

}  // namespace horizon

#endif
