#ifndef LOBESCOPE_CORE_VIEWS_H
#define LOBESCOPE_CORE_VIEWS_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/state.h"

// The numbers behind the views of a state as typed tables: named float columns, one row per
// sample, in the views' own directions (core/plot_directions.h) or finer ones. Directions are
// the outgoing direction V (x, y, z) in the surface's fixed frame (+x the tangent, +z the
// normal), the light at the state's azimuth. The cut and the cylinder turn with the light, so an
// isotropic material's values in them are the same at every azimuth; the disk's cells stay
// where they are in the frame and each row carries its own direction.
//
// A table holds physical quantities whatever the pictures show: the log display changes
// nothing here. The value columns, after the row's own:
//   value                  fr * scale in 1/sr, no cosine factor: with the display options off,
//                          the very float the view draws;
//   value_cos_out          with weight cos-out, fr cos theta_o * scale (value_cos_in with
//                          cos-in), the weighted value the view draws without log;
//   measured               with a measured material, the share of its lookup's weight that came
//                          from measured bins, 0 to 1 (brdf/measured.h): where it is 0 a value of
//                          0 means "not measured", not black.
// With a material B each column is two, suffixed _a (material A) and _b, in the order value_a,
// value_b, then the weighted pair, then the measured ones; each material is evaluated at every
// row.
struct table {
    std::vector<std::string> names;
    std::vector<std::vector<float>> columns;  // one per name, each rows() long

    std::size_t rows() const { return columns.empty() ? 0 : columns[0].size(); }
    // The column called name, or null.
    const std::vector<float>* column(const std::string& name) const;
};

// The finest step a cut or cylinder table takes, and the coarsest, in degrees.
constexpr double minStepDeg = 0.01;
constexpr double maxStepDeg = 90;
// The most cells a disk table takes across the disk's diameter: 785,000 rows.
constexpr int maxDiskCells = 1000;

// angle_deg (the signed polar angle from -90 to 90, positive away from the light), x, y, z,
// values. stepDeg 0 is the view's own 2 degrees (91 rows); otherwise -90 + k stepDeg, formed in
// double, for every k that stays within 90 (up to a billionth of a step).
table cutTable(const viewState& s, session& ses, double stepDeg = 0);
// azimuth_deg (from -180 up to but not including 180, as the plot's axis shows, 0 on the mirror
// side of the plane of incidence; the direction's azimuth is this plus the light's plus 180), x, y,
// z, values. stepDeg 0 is the view's 1 degree (360 rows).
table cylinderTable(const viewState& s, session& ses, double stepDeg = 0);
// One row per disk cell in drawing order (rows from the bottom, columns from the left): px, py
// (the cell centre in right-panel pixels, from its lower left corner), theta_rad, phi_rad (the
// direction's polar angle and azimuth as the cell forms it), x, y, z, values. cells 0 is the
// view's own 4-pixel cells; otherwise a grid of cells x cells over the square around the disk,
// its centres where the panel's disk would draw them, the cells inside the disk kept. With a
// material B both are evaluated at every row over the whole disk, whichever way the window
// lays them out (B's lower half, or a whole disk beside A's for a material that is not
// symmetric about the plane of incidence): px and py are those of the one disk.
table diskTable(const viewState& s, session& ses, int cells = 0);

// The half/difference views. A pair of directions is given by the half vector's polar angle
// theta_h and the difference angles theta_d, phi_d (Rusinkiewicz 1998), in degrees. The half
// vector h leans by theta_h toward the light's azimuth phi_h (the state's azimuth), so that the
// pairs turn with the light as the cut and the cone do; t, the direction of increasing theta_h
// at h, and b = h x t (n x h made unit, where theta_h > 0) complete its frame (t, b, h), and
//   L = sin theta_d cos phi_d t + sin theta_d sin phi_d b + cos theta_d h,
//   V = 2 (L . h) h - L, the mirror of L about h,
// all in double and rounded once to float: brdf/half_difference.h's halfDiff::of takes the pair
// back to the same angles (phi_d folded into [0, 180) by reciprocity). fr is taken as 0 where L
// or V lies at or below the horizon, where no light arrives or leaves: theta_h + theta_d past 90
// in the plane phi_d = 0, say.
struct directionPair {
    pVect L, V;
};
directionPair halfDiffPair(double thetaHDeg, double thetaDDeg, double phiDDeg, double phiHDeg);
// fr of model at the pair, or 0 under the horizon.
float halfDiffFr(brdf& model, const directionPair& p);

// The theta_h and theta_d curves: sample k (0 to 90) at k degrees.
constexpr int halfDiffSamples = 91;
// A measured table's bin centres (brdf/merl_file.h): theta_h bin i at 90 ((i + 0.5) / 90)^2
// degrees (square-root spacing), theta_d bin i at i + 0.5.
double measuredThetaHCentreDeg(int i);
double measuredThetaDCentreDeg(int i);
// The slice's cells across each axis: at 90 its theta_h columns of the sqrt axis and its
// theta_d rows are a measured table's bins.
constexpr int sliceCells = 90;
// The theta_h of a point a fraction u (0 to 1) across the slice's axis: 90 u^2 degrees on the
// square-root axis, 90 u on the linear one.
double sliceThetaHDeg(thetaHAxis axis, double u);

// theta_h_deg, theta_d_deg, phi_d_deg, values: first the theta_h curve (91 rows, theta_h 0 to
// 90 at the state's thetaD), then the theta_d curve (91 rows, theta_d 0 to 90 at its thetaH),
// both at its phiD. The weighted columns weigh each row by its own pair's cosine.
table halfDiffTable(const viewState& s, session& ses);
// theta_h_deg, theta_d_deg, phi_d_deg, values: one row per cell of a cells x cells grid over
// theta_h x theta_d (0 to 90 each) at the state's phiD, rows from theta_d's low end and columns
// from theta_h's, each at its cell's centre on the state's theta_h axis. cells 0 is the view's
// own sliceCells. With a material B both are evaluated at every row (the view shows A above
// the diagonal and B below it).
table sliceTable(const viewState& s, session& ses, int cells = 0);
// The polar plot draws the cut plane's values as radii: its table is the cut's.
table polarTable(const viewState& s, session& ses, double stepDeg = 0);

// The sphere view (core/sphere_image.h): the side, in pixels, of each material's square image in
// a left half of halfWidth x height pixels, one sphere filling it or two side by side (A left).
int sphereViewSide(int halfWidth, int height, bool two);
// The most pixels a sphere table takes across the sphere.
constexpr int maxSphereCells = 2048;
// One row per pixel on the sphere of a cells x cells image, rows from the bottom and columns from
// the left: px, py (the pixel centre in [-1, 1], +x right, +y up), nx, ny, nz (the sphere's
// normal there), then each material's value: the radiance toward the viewer under the state's
// point light of irradiance 1, times 2^exposure (the linear value the view tone-maps; the
// state's scale and weight belong to the other views), named value, or value_r, value_g,
// value_b for a measured table's channels, each suffixed _a and _b with a material B. cells 0 is
// the view's own side.
// Under an environment (environmentLit) the values are the estimate of the radiance after the
// state's spp samples a pixel with its seed (core/environment_render.h), times 2^exposure, in
// three channels when the material is measured or the map not grey; after the values their
// standard errors, error (or error_r, error_g, error_b), absolute, in the values' units, each
// suffixed _a and _b with a material B (value_a, value_b, error_a, error_b). The state's
// environment must be loaded (loadEnvironmentOf).
table sphereTable(const viewState& s, session& ses, int cells = 0);

// The scale at which the largest value the disk shows (weighted as the views weigh it, before
// any log mapping; material B in the lower half when there is one, or over a whole disk of its
// own when either material is not symmetric about the plane of incidence) is 1: 1 when that value
// is 0, held inside the scale's range.
float autoScaleOf(const viewState& s, session& ses);

// The solid 3D lobe of material A as an indexed triangle mesh: the triangles the 3D view forms,
// in its order, over one vertex per distinct corner direction (geom/lobe_arrays.h; the walk is
// adaptive, so an edge may still meet a finer neighbour's midpoint without a shared vertex
// there), with the radius the display options map, so that it has the view's shape.
//
// Normals, one per vertex:
//   surface    the lobe surface's own: the area-weighted sum of the faces' normals around the
//              vertex, made unit (a vertex whose faces all have no area keeps its direction);
//   direction  the unit outgoing direction of the vertex, the normal the 3D view gives GL.
// Up: z is the surface frame (+z the normal); y turns the mesh a quarter turn about x,
// (x, y, z) -> (x, z, -y), for tools that take +y as up. Both are rotations, so faces keep their
// counter-clockwise winding seen from outside.
enum class meshNormals { surface, direction };
enum class meshUp { z, y };
struct lobeMesh {
    std::vector<pVect> points;
    std::vector<pVect> normals;          // one per point
    std::vector<std::uint32_t> corners;  // 3 per triangle, counter-clockwise seen from outside
    std::size_t triangles() const { return corners.size() / 3; }
};
lobeMesh lobeMeshOf(const viewState& s, session& ses, meshNormals normals = meshNormals::surface,
                    meshUp up = meshUp::z);

#endif
