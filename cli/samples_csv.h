#ifndef LOBESCOPE_CLI_SAMPLES_CSV_H
#define LOBESCOPE_CLI_SAMPLES_CSV_H

#include <string>

#include "viewer/camera.h"

// The numbers behind the plots as CSV: a header row, then one row per sample, each value the
// one the view draws, from the views' own sampling (viewer/sampling.h). Floats are printed as
// the shortest text that reads back to the same float, with '.' whatever the locale.
// Directions are the outgoing direction V (x, y, z) in the surface frame (+z the normal, the
// light at azimuth incidentPhi); values are fr * brdfScale in 1/sr, without a cosine factor,
// unless the display options weight or log-map them (viewer/display.h: displayValue), as the
// views then draw them. With a material B the last column "value" becomes two, "value_a" (the
// current material) and "value_b", each evaluated at every row.

// 91 rows: angle_deg (the signed polar angle, -90 to 90 by 2; positive away from the light),
// x, y, z, value.
std::string cutPlaneCsv(const camera& cam);
// 360 rows: azimuth_deg (-180 to 179, as the plot's axis shows; the direction's azimuth is this
// plus 360, formed as i + 180 for sample i), x, y, z, value.
std::string cylinderCsv(const camera& cam);
// One row per disk cell in drawing order: px, py (the cell centre in right-panel pixels, from
// its lower left corner), theta_rad, phi_rad (the direction's polar angle and azimuth as the
// cell forms it), x, y, z, value.
std::string areaDiskCsv(const camera& cam);

#endif
