#ifndef LOBESCOPE_CLI_SAMPLES_CSV_H
#define LOBESCOPE_CLI_SAMPLES_CSV_H

#include <string>

#include "viewer/camera.h"

// The numbers behind the plots as CSV: a header row, then one row per sample, in the views'
// own directions (viewer/sampling.h) or finer ones. Floats are printed as the shortest text
// that reads back to the same float, with '.' whatever the locale. Directions are the outgoing
// direction V (x, y, z) in the surface frame (+z the normal, the light at azimuth incidentPhi).
//
// A data file holds physical quantities whatever the pictures show: the log display changes
// nothing here. The value columns, after the row's own:
//   value                  fr * brdfScale in 1/sr, no cosine factor: with the display options
//                          off, the very float the view draws;
//   value_cos_out          with --weight cos-out, fr cos theta_o * brdfScale (value_cos_in with
//                          cos-in), the weighted value the view draws without --log;
//   measured               with a measured material, the share of its lookup's weight that came
//                          from measured bins, 0 to 1 (brdf/measured.h): where it is 0 a value of
//                          0 means "not measured", not black.
// With a material B each column is two, suffixed _a (the current material) and _b, in the
// order value_a, value_b, then the weighted pair, then the measured ones; each material is
// evaluated at every row.

// The finest step --step takes, and the coarsest.
constexpr double minStepDeg = 0.01;
constexpr double maxStepDeg = 90;
// The most cells --cells takes across the disk's diameter: 785,000 rows.
constexpr int maxDiskCells = 1000;

// angle_deg (the signed polar angle from -90 to 90, positive away from the light), x, y, z,
// values. stepDeg 0 is the view's own 2 degrees (91 rows); otherwise -90 + k stepDeg, formed
// in double, for every k that stays within 90 (up to a billionth of a step).
std::string cutPlaneCsv(const camera& cam, double stepDeg = 0);
// azimuth_deg (from -180 up to but not including 180, as the plot's axis shows; the
// direction's azimuth is this plus 360), x, y, z, values. stepDeg 0 is the view's 1 degree
// (360 rows).
std::string cylinderCsv(const camera& cam, double stepDeg = 0);
// One row per disk cell in drawing order (rows from the bottom, columns from the left): px, py
// (the cell centre in right-panel pixels, from its lower left corner), theta_rad, phi_rad (the
// direction's polar angle and azimuth as the cell forms it), x, y, z, values. cells 0 is the
// view's own 4-pixel cells; otherwise a grid of cells x cells over the square around the disk,
// its centres where the panel's disk would draw them, the cells inside the disk kept.
std::string areaDiskCsv(const camera& cam, int cells = 0);

#endif
