#include "core/plot_directions.h"

#include <cmath>

#include "math/pfloat.h"

namespace {
const pVect origin(0, 0, 0);
const pVect normal(0, 0, 1);
}  // namespace

namespace plotDirections {

pVect incident(const plotGeometry& g) {
    pVect L;
    L.setSphereVertex(pFloat::degRad(g.incidentTheta), pFloat::degRad(g.incidentPhi), origin, 1);
    return L;
}

pVect lobeIncident(const plotGeometry& g) {
    return pVect(pFloat::degRad(g.incidentTheta), pFloat::degRad(g.incidentPhi));
}

pVect cut(const plotGeometry& g, float angleDeg) {
    // A negative polar angle turns the horizontal part round: the light's side of the plane.
    pVect d;
    d.setSphereVertex(pFloat::degRad(angleDeg), pFloat::degRad(g.incidentPhi + 180), origin, 1);
    const float c = pFloat::degRad(g.cutPlaneAngle);
    const double quarter = 1.5707963267948966;
    const pVect axisX(float(std::cos(double(c))), float(std::sin(double(c))), 0);
    const pVect axisY(float(std::cos(c + quarter)), float(std::sin(c + quarter)), 0);
    d.rotateVectorSphere(normal, axisX, axisY);
    return d;
}

pVect cylinder(const plotGeometry& g, float azimuthDeg) {
    // In double and rounded once: with the light at 180 the sum is azimuthDeg itself.
    const float turned = static_cast<float>(double(azimuthDeg) + (double(g.incidentPhi) - 180.0));
    pVect d;
    d.setSphereVertex(pFloat::degRad(g.cylPlaneAngle), pFloat::degRad(turned), origin, 1);
    return d;
}

double oneTurn(double azimuthDeg) {
    double r = std::fmod(azimuthDeg, 360.0);  // exact
    if (r < 0) r += 360;
    return r >= 360 ? 0 : r;
}

void azimuthCosSin(double azimuthDeg, double& c, double& s) {
    const double r = oneTurn(azimuthDeg);
    if (r == 0 || r == 90 || r == 180 || r == 270) {
        const int q = static_cast<int>(r / 90);
        const double cs[4] = {1, 0, -1, 0};
        c = cs[q];
        s = cs[(q + 3) % 4];
        return;
    }
    const double a = r * (3.141592653589793 / 180);
    c = std::cos(a);
    s = std::sin(a);
}

}  // namespace plotDirections

namespace diskLayout {

int columns(const plotGeometry& g) {
    return (g.width / 2) / 4;
}

int rows(const plotGeometry& g) {
    return g.height / 4;
}

int count(const plotGeometry& g) {
    return g.twoDisks ? 2 : 1;
}

place placeOf(const plotGeometry& g, int n) {
    const int W = g.width / 2;
    const int H = g.height;
    if (!g.twoDisks) return {W / 2, H / 2, 0.25f * W, 0.25f * H, 1, true};
    const float S = 0.125f * W;
    return {W / 4 + n * (W / 2), H / 2, S, S, S / 128, false};
}

bool cellAt(const plotGeometry& g, float px, float py, diskCell& cell) {
    const place p = placeOf(g, g.twoDisks && px >= float(g.width / 4) ? 1 : 0);
    cell.px = px;
    cell.py = py;
    const float u = (cell.px - p.cx) / p.Sx;
    const float v = (cell.py - p.cy) / p.Sy;
    const float rho = static_cast<float>(std::sqrt(double(u * u + v * v)));
    if (rho * rho > 2) return false;
    const float thetaO = static_cast<float>(2 * std::asin(double(rho / 2)));
    // acos gives the azimuth in [0, pi] of the cell above the axis; a cell below it has the
    // negated azimuth, its own direction, the mirror image of the one above to the bit (the sine
    // is odd). A cell centred exactly on the disk's centre (when W / 2 - 2 and H / 2 - 2 are
    // multiples of 4) is the normal direction, whose azimuth is any: 0, rather than acos(0 / 0).
    const float phiUp = rho > 0 ? static_cast<float>(std::acos(double(u / rho))) : 0.0f;
    cell.theta = thetaO;
    cell.phi = v < 0 ? -phiUp : phiUp;
    cell.d.setSphereVertex(thetaO, cell.phi, origin, 1);
    return true;
}

std::vector<diskCell> cells(const plotGeometry& g) {
    std::vector<diskCell> out;
    for (int j = 0; j < rows(g); ++j) {
        for (int i = 0; i < columns(g); ++i) {
            diskCell cell;
            if (cellAt(g, float(4 * i + 2), float(4 * j + 2), cell)) out.push_back(cell);
        }
    }
    return out;
}

const std::vector<diskCell>& cellCache::cellsFor(const plotGeometry& g) {
    if (width_ != g.width || height_ != g.height || twoDisks_ != g.twoDisks) {
        cells_ = cells(g);
        width_ = g.width;
        height_ = g.height;
        twoDisks_ = g.twoDisks;
    }
    return cells_;
}

bool inLowerHalf(const plotGeometry& g, const diskCell& cell) {
    return cell.py < float(g.height / 2);
}

bool showsB(const plotGeometry& g, const diskCell& cell) {
    return g.twoDisks ? cell.px >= float(g.width / 4) : inLowerHalf(g, cell);
}

}  // namespace diskLayout
