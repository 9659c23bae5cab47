#ifndef LOBESCOPE_VIEWER_SAMPLING_H
#define LOBESCOPE_VIEWER_SAMPLING_H

#include <vector>

#include "core/plot_directions.h"
#include "core/views.h"
#include "math/pvect.h"
#include "viewer/camera.h"

// The directions each plot evaluates a material in, and the values it draws. Pure: no GL.
// Every value is displayValue(cam.display, fr(L, -d, n), brdfScale, L, d) (display.h) with L the
// incident direction, d the outgoing one and n = (0, 0, 1): with the display options off that is
// fr * brdfScale, no cosine factor entering. The functions without a model argument sample the
// current material A; those with one sample the given material (B, say) in the same directions.

// The plots' geometry of the camera's state (core/plot_directions.h), which every direction
// below is formed from.
plotGeometry plotGeometryOf(const camera& cam);

// The unit incident direction at (incidentTheta, incidentPhi), as every plot forms it.
pVect plotIncidentDirection(const camera& cam);
// The same direction as the 3D lobe is given it (pVect's polar constructor).
pVect lobeIncidentDirection(const camera& cam);

// Cut plane: sample k (0 to 90) is the outgoing direction at signed polar angle 2k - 90
// degrees in the vertical plane through the normal turned by cutPlaneAngle; its positive half
// lies at azimuth incidentPhi + 180 + cutPlaneAngle.
constexpr int cutPlaneSamples = 91;
pVect cutPlaneDirection(const camera& cam, int k);
// The same plane's direction at any signed polar angle in degrees: sample k is 2k - 90.
pVect cutPlaneDirectionAt(const camera& cam, float angleDeg);
// Writes the 91 values into tab and returns the frame's top: 1.03 x max(minimumTop, values).
float sampleCutPlane(const camera& cam, float* tab);
float sampleCutPlane(const camera& cam, brdf& model, float* tab);

// Cylinder plane: sample i (0 to 359) is the outgoing direction at polar angle cylPlaneAngle
// and azimuth i + incidentPhi degrees: i + 180 with the viewer's light.
constexpr int cylinderSamples = 360;
pVect cylinderDirection(const camera& cam, int i);
// The cone's direction at any azimuth in degrees, measured as with the light at azimuth 180:
// sample i is at i + 180.
pVect cylinderDirectionAt(const camera& cam, float azimuthDeg);
// Writes the 360 values into tab and returns the frame's top: 1.05 x max(minimumTop, values).
float sampleCylinderPlane(const camera& cam, float* tab);
float sampleCylinderPlane(const camera& cam, brdf& model, float* tab);

// The value below which the plots' frames do not shrink, so that small values keep a fixed
// axis: 1 (1/sr), or with the log display on the display value of 1 (three decades up).
float minimumTop(const camera& cam);

// The half/difference views (core/views.h): the pair at theta_h and theta_d (degrees) with the
// camera's phiD, the half vector toward the light's azimuth, and its displayed value (0 under
// the horizon, before the mapping).
directionPair halfDiffPairOf(const camera& cam, double thetaHDeg, double thetaDDeg);
float halfDiffSample(const camera& cam, brdf& model, const directionPair& p);
// The theta_h curve (theta_h = k at the camera's thetaD) and the theta_d curve (theta_d = k at
// its thetaH), k from 0 to 90: each writes the 91 values into tab and returns the frame's top,
// 1.03 x max(minimumTop, values).
float sampleThetaHCurve(const camera& cam, brdf& model, float* tab);
float sampleThetaDCurve(const camera& cam, brdf& model, float* tab);
// The slice's sliceCells x sliceCells cells as sliceTable orders them, each at its centre on the
// camera's theta_h axis: the values (resized to fit), and the largest of them, from 0.
float sampleSlice(const camera& cam, brdf& model, std::vector<float>& values);

// One displayed value of a material at incident L and outgoing d.
float displayedSample(const camera& cam, brdf& model, const pVect& L, const pVect& d);

// Area disk: the outgoing hemisphere in Lambert's azimuthal equal-area projection, sampled in
// 4-pixel cells of the right panel. A direction at polar angle theta lies 2 sin(theta / 2) S
// from the centre, S = W / 4 pixels, in the surface's fixed frame; each cell is evaluated in its
// own direction, so the shading turns with the light.
// The cell in column i and row j, or false when its centre lies outside the disk.
bool areaDiskCell(const camera& cam, int i, int j, diskCell& cell);
// The cell centred at (px, py) panel pixels, formed the same way: cell (i, j) is centred at
// (4i + 2, 4j + 2). The disk's radius is sqrt(2) W / 4 pixels across and sqrt(2) H / 4 up.
bool areaDiskCellAt(const camera& cam, float px, float py, diskCell& cell);
int areaDiskColumns(const camera& cam);
int areaDiskRows(const camera& cam);
// The cells inside the disk in drawing order: rows from the bottom, columns from the left.
// They depend on the window size alone, so they are worked out once for it and not in every
// frame; the model is still evaluated afresh at each of them in every frame.
const std::vector<diskCell>& areaDiskCells(const camera& cam);
// Writes the value at each of areaDiskCells(cam), in that order, into values (resized to fit)
// and returns the largest of them, from 0 (the scale bar's top; unlike the plots' frames it has
// no floor of 1). The cells above the disk's horizontal axis show A; those below it show A too,
// or material B when there is one.
float sampleAreaDisk(const camera& cam, std::vector<float>& values);
// The same cells, every one of them evaluated with the given material.
float sampleAreaDisk(const camera& cam, brdf& model, std::vector<float>& values);
// Whether a cell shows material B: the lower half, or the right disk of two.
bool showsB(const camera& cam, const diskCell& cell);

#endif
