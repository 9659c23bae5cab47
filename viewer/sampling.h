#ifndef LOBESCOPE_VIEWER_SAMPLING_H
#define LOBESCOPE_VIEWER_SAMPLING_H

#include <vector>

#include "math/pvect.h"
#include "viewer/camera.h"

// The directions each plot evaluates the current model in, and the scaled values it draws.
// Pure: no GL. Every value is fr(L, -d, n) * brdfScale with L the incident direction, d the
// outgoing one and n = (0, 0, 1); no cosine factor enters.

// The unit incident direction at (incidentTheta, incidentPhi), as every plot forms it.
pVect plotIncidentDirection(const camera& cam);
// The same direction as the 3D lobe is given it (pVect's polar constructor).
pVect lobeIncidentDirection(const camera& cam);

// Cut plane: sample k (0 to 90) is the outgoing direction at signed polar angle 2k - 90
// degrees in the vertical plane through the normal turned by cutPlaneAngle; its positive half
// lies at azimuth incidentPhi + 180 + cutPlaneAngle.
constexpr int cutPlaneSamples = 91;
pVect cutPlaneDirection(const camera& cam, int k);
// Writes the 91 values into tab and returns the frame's top: 1.03 x max(1, values).
float sampleCutPlane(const camera& cam, float* tab);

// Cylinder plane: sample i (0 to 359) is the outgoing direction at polar angle cylPlaneAngle
// and azimuth i + 180 degrees.
constexpr int cylinderSamples = 360;
pVect cylinderDirection(const camera& cam, int i);
// Writes the 360 values into tab and returns the frame's top: 1.05 x max(1, values).
float sampleCylinderPlane(const camera& cam, float* tab);

// Area disk: the outgoing hemisphere in Lambert's azimuthal equal-area projection, sampled in
// 4-pixel cells of the right panel. A direction at polar angle theta lies 2 sin(theta / 2) S
// from the centre, S = W / 4 pixels; the azimuth comes from acos alone, so the lower half of
// the disk mirrors the upper half.
struct diskCell {
    float px, py;          // cell centre in panel pixels
    float theta, phi;      // polar angle and azimuth of the direction, radians, as it is formed
    pVect d;               // outgoing direction
};
// The cell in column i and row j, or false when its centre lies outside the disk.
bool areaDiskCell(const camera& cam, int i, int j, diskCell& cell);
int areaDiskColumns(const camera& cam);
int areaDiskRows(const camera& cam);
// The cells inside the disk in drawing order: rows from the bottom, columns from the left.
// They depend on the window size alone, so they are worked out once for it and not in every
// frame; the model is still evaluated afresh at each of them in every frame.
const std::vector<diskCell>& areaDiskCells(const camera& cam);
// Writes the scaled value at each of areaDiskCells(cam), in that order, into values (resized to
// fit) and returns the largest of them, from 0 (the scale bar's top; unlike the plots' frames
// it has no floor of 1).
float sampleAreaDisk(const camera& cam, std::vector<float>& values);

#endif
