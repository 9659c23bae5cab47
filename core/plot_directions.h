#ifndef LOBESCOPE_CORE_PLOT_DIRECTIONS_H
#define LOBESCOPE_CORE_PLOT_DIRECTIONS_H

#include <cstdint>
#include <vector>

#include "math/pvect.h"

// The directions every view of a state evaluates its materials in, formed float step by float
// step as the window draws them, so that a table of numbers and a picture of the same state
// agree to the bit. Pure: no GL.
//
// Frame: +z is the surface normal; the light lies at polar angle incidentTheta and azimuth
// incidentPhi (degrees). Outgoing directions d point from the surface toward the viewer; a
// model is given -d (brdf/brdf.h).
struct plotGeometry {
    float incidentTheta = 30;    // degrees
    float incidentPhi = 180;     // degrees
    float cutPlaneAngle = 0;     // degrees, the vertical cut plane's turn from the light's plane
    float cylPlaneAngle = 30;    // degrees, the polar angle of the cone of outgoing directions
    std::uint16_t width = 1024;  // window pixels the layout follows
    std::uint16_t height = 512;
    // Two materials of which one is not symmetric about the plane of incidence: the panel holds
    // two whole disks side by side (A left, B right), since neither half of one disk stands for
    // the other. Otherwise one disk, B (if any) in its lower half.
    bool twoDisks = false;
};

namespace plotDirections {

// The unit incident direction as every plot forms it.
pVect incident(const plotGeometry& g);
// The same direction as the 3D lobe is given it (pVect's polar constructor).
pVect lobeIncident(const plotGeometry& g);

// Cut plane: sample k (0 to 90) is at signed polar angle 2k - 90 degrees in the vertical plane
// through the normal turned by cutPlaneAngle; its positive half lies at azimuth
// incidentPhi + 180 + cutPlaneAngle.
constexpr int cutSamples = 91;
pVect cut(const plotGeometry& g, float angleDeg);
// Cylinder: sample i (0 to 359) is at polar angle cylPlaneAngle and azimuth i + 180 degrees
// with the light at azimuth 180; the cone turns with the light, so that its azimuths are
// measured from the plane of incidence: azimuthDeg + incidentPhi - 180 in the surface frame.
constexpr int cylinderSamples = 360;
pVect cylinder(const plotGeometry& g, float azimuthDeg);

// The cosine and sine of an azimuth in degrees, exact at every quarter turn (where the sine of
// a rounded pi would leave a residue that moves a drawn point off its pixel).
void azimuthCosSin(double azimuthDeg, double& c, double& s);
// An azimuth in degrees brought into [0, 360).
double oneTurn(double azimuthDeg);

}  // namespace plotDirections

// Area disk: the outgoing hemisphere in Lambert's azimuthal equal-area projection, sampled in
// 4-pixel cells of the right panel. A direction at polar angle theta lies 2 sin(theta / 2) S
// from the centre, S = W / 4 pixels (W / 4 across and H / 4 up), in the surface's fixed frame
// (+x right, +y up), so the disk turns with the light. With twoDisks each half panel, W / 2
// wide, holds a round disk of its own with S = W / 8 both ways, centred at (W / 4, H / 2) and
// (3W / 4, H / 2).
struct diskCell {
    float px, py;      // cell centre in panel pixels
    float theta, phi;  // polar angle and azimuth of the direction, radians, as it is formed
    pVect d;           // outgoing direction
};

namespace diskLayout {
int columns(const plotGeometry& g);
int rows(const plotGeometry& g);
// The cell centred at (px, py) panel pixels, or false when that centre lies outside the disk.
// Cell (i, j) is centred at (4i + 2, 4j + 2).
bool cellAt(const plotGeometry& g, float px, float py, diskCell& cell);
// Every cell inside the disk in drawing order: rows from the bottom, columns from the left.
std::vector<diskCell> cells(const plotGeometry& g);
// Whether a cell lies in the disk's lower half (cell centres sit at 4j + 2, never on the axis).
bool inLowerHalf(const plotGeometry& g, const diskCell& cell);
// Whether a cell shows material B beside A: the lower half of the one disk, or the right disk.
bool showsB(const plotGeometry& g, const diskCell& cell);

// The cells of the geometry asked for last, formed again only when its window size or its
// layout (one disk or two) changes: what a caller keeps from frame to frame.
class cellCache {
  public:
    const std::vector<diskCell>& cellsFor(const plotGeometry& g);

  private:
    std::vector<diskCell> cells_;
    int width_ = -1, height_ = -1;
    bool twoDisks_ = false;
};

// Where a disk lies in the panel, for the overlays drawn over it: its centre (cx, cy), its unit
// lengths across (Sx) and up (Sy), and the map from the 512-pixel panel the fixed overlay
// positions are given in (axis ends, circle labels) to this disk: x -> cx + (x - 256) k,
// y -> cy + (y - 256) k, or, with fixed true (the one disk), those positions as they are.
struct place {
    int cx, cy;
    float Sx, Sy;
    float k;
    bool fixed;
    float x(float panelX) const { return fixed ? panelX : cx + (panelX - 256) * k; }
    float y(float panelY) const { return fixed ? panelY : cy + (panelY - 256) * k; }
};
// The number of disks in the panel, 1 or 2, and the place of disk n (0: A's or the one).
int count(const plotGeometry& g);
place placeOf(const plotGeometry& g, int n);
}  // namespace diskLayout

#endif
