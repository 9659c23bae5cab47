#include "viewer/sampling.h"

#include <cmath>
#include <cstddef>

#include "math/pfloat.h"
#include "viewer/drawing_path.h"

namespace {
const pVect normal(0, 0, 1);

float scaledValue(const camera& cam, brdf& model, const pVect& L, pVect d) {
    return displayValue(cam.display, model.fr(L, -d, normal), cam.brdfScale, L, d);
}

// The displayed values of one model at count outgoing directions, evaluated together by the
// drawing path's batch.
void displayedValues(const camera& cam, brdf& model, const pVect& L, const pVect* d,
                     std::size_t count, float* values) {
    currentDrawingPath().values(model, L, d, count, values);
    for (std::size_t k = 0; k < count; ++k)
        values[k] = displayValue(cam.display, values[k], cam.brdfScale, L, d[k]);
    overflowRecord::note(values, count);
}

// Fills tab with the count values along direction(cam, k) and returns the frame's top: the
// larger of minimumTop and the largest value, times headroom (in double), so that the curve's
// highest point lies just under the frame and small values keep a fixed axis.
template <class Direction>
float sampleAlong(const camera& cam, brdf& model, int count, Direction direction, double headroom,
                  float* tab) {
    const pVect L = plotIncidentDirection(cam);
    pVect d[cylinderSamples];
    for (int k = 0; k < count; ++k) d[k] = direction(cam, k);
    displayedValues(cam, model, L, d, count, tab);
    float m = minimumTop(cam);
    for (int k = 0; k < count; ++k) m = pFloat::max(m, tab[k]);
    return static_cast<float>(m * headroom);
}
}  // namespace

plotGeometry plotGeometryOf(const camera& cam) {
    plotGeometry g;
    g.incidentTheta = cam.incidentTheta;
    g.incidentPhi = static_cast<float>(plotDirections::oneTurn(cam.incidentPhi));  // as the core's
    g.cutPlaneAngle = cam.cutPlaneAngle;
    g.cylPlaneAngle = cam.cylPlaneAngle;
    g.width = cam.width;
    g.height = cam.height;
    // A material B beside A in two whole disks when either is not symmetric about the plane
    // of incidence (core/plot_directions.h): the one seam the disk's sampling and drawing read.
    const brdf* b = cam.display.compare;
    g.twoDisks = b != nullptr && !(b->isotropic() && cam.currentModel->isotropic());
    return g;
}

pVect plotIncidentDirection(const camera& cam) {
    return plotDirections::incident(plotGeometryOf(cam));
}

pVect lobeIncidentDirection(const camera& cam) {
    return plotDirections::lobeIncident(plotGeometryOf(cam));
}

pVect cutPlaneDirection(const camera& cam, int k) {
    return cutPlaneDirectionAt(cam, float(2 * k - 90));
}

pVect cutPlaneDirectionAt(const camera& cam, float angleDeg) {
    return plotDirections::cut(plotGeometryOf(cam), angleDeg);
}

float minimumTop(const camera& cam) {
    return cam.display.log ? logDisplay(1) : 1;
}

float displayedSample(const camera& cam, brdf& model, const pVect& L, const pVect& d) {
    return scaledValue(cam, model, L, d);
}

float sampleCutPlane(const camera& cam, float* tab) {
    return sampleCutPlane(cam, *cam.currentModel, tab);
}

float sampleCutPlane(const camera& cam, brdf& model, float* tab) {
    return sampleAlong(cam, model, cutPlaneSamples, cutPlaneDirection, 1.03, tab);
}

pVect cylinderDirection(const camera& cam, int i) {
    return cylinderDirectionAt(cam, float(i + 180));
}

pVect cylinderDirectionAt(const camera& cam, float azimuthDeg) {
    return plotDirections::cylinder(plotGeometryOf(cam), azimuthDeg);
}

float sampleCylinderPlane(const camera& cam, float* tab) {
    return sampleCylinderPlane(cam, *cam.currentModel, tab);
}

float sampleCylinderPlane(const camera& cam, brdf& model, float* tab) {
    return sampleAlong(cam, model, cylinderSamples, cylinderDirection, 1.05, tab);
}

int areaDiskColumns(const camera& cam) {
    return diskLayout::columns(plotGeometryOf(cam));
}

int areaDiskRows(const camera& cam) {
    return diskLayout::rows(plotGeometryOf(cam));
}

bool areaDiskCell(const camera& cam, int i, int j, diskCell& cell) {
    return areaDiskCellAt(cam, float(4 * i + 2), float(4 * j + 2), cell);
}

bool areaDiskCellAt(const camera& cam, float px, float py, diskCell& cell) {
    return diskLayout::cellAt(plotGeometryOf(cam), px, py, cell);
}

const std::vector<diskCell>& areaDiskCells(const camera& cam) {
    // The window's frame thread alone asks for these; a program with states on several threads
    // keeps the cells in its own session (core/session.h).
    static diskLayout::cellCache cells;
    return cells.cellsFor(plotGeometryOf(cam));
}

bool showsB(const camera& cam, const diskCell& cell) {
    return diskLayout::showsB(plotGeometryOf(cam), cell);
}

namespace {
// Fills values at every cell, those that show B (the lower half, or the right disk) with lower,
// the rest with upper.
float sampleDiskHalves(const camera& cam, brdf& upper, brdf& lower, std::vector<float>& values) {
    const std::vector<diskCell>& cells = areaDiskCells(cam);
    const pVect L = plotIncidentDirection(cam);
    const plotGeometry g = plotGeometryOf(cam);
    values.resize(cells.size());
    // Each material's cells, gathered into one batch of directions.
    thread_local std::vector<pVect> d;
    thread_local std::vector<float> v;
    thread_local std::vector<std::size_t> at;
    for (int half = 0; half < 2; ++half) {
        brdf& model = half == 0 ? upper : lower;
        if (half == 1 && &upper == &lower) break;
        d.clear();
        at.clear();
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const bool lowerCell = &upper != &lower && diskLayout::showsB(g, cells[k]);
            if (lowerCell != (half == 1)) continue;
            d.push_back(cells[k].d);
            at.push_back(k);
        }
        v.resize(d.size());
        displayedValues(cam, model, L, d.data(), d.size(), v.data());
        for (std::size_t i = 0; i < at.size(); ++i) values[at[i]] = v[i];
    }
    float maximum = 0;
    for (const float value : values)
        if (value > maximum) maximum = value;
    return maximum;
}
}  // namespace

float sampleAreaDisk(const camera& cam, std::vector<float>& values) {
    brdf& a = *cam.currentModel;
    return sampleDiskHalves(cam, a, cam.display.compare ? *cam.display.compare : a, values);
}

float sampleAreaDisk(const camera& cam, brdf& model, std::vector<float>& values) {
    return sampleDiskHalves(cam, model, model, values);
}

directionPair halfDiffPairOf(const camera& cam, double thetaHDeg, double thetaDDeg) {
    return halfDiffPair(thetaHDeg, thetaDDeg, cam.phiD, plotDirections::oneTurn(cam.incidentPhi));
}

float halfDiffSample(const camera& cam, brdf& model, const directionPair& p) {
    return displayValue(cam.display, halfDiffFr(model, p), cam.brdfScale, p.L, p.V);
}

namespace {
float sampleHalfDiffCurve(const camera& cam, brdf& model, bool alongThetaH, float* tab) {
    float m = minimumTop(cam);
    for (int k = 0; k < halfDiffSamples; ++k) {
        const directionPair p =
            alongThetaH ? halfDiffPairOf(cam, k, cam.thetaD) : halfDiffPairOf(cam, cam.thetaH, k);
        tab[k] = halfDiffSample(cam, model, p);
        m = pFloat::max(m, tab[k]);
    }
    overflowRecord::note(tab, halfDiffSamples);
    return static_cast<float>(m * 1.03);
}
}  // namespace

float sampleThetaHCurve(const camera& cam, brdf& model, float* tab) {
    return sampleHalfDiffCurve(cam, model, true, tab);
}

float sampleThetaDCurve(const camera& cam, brdf& model, float* tab) {
    return sampleHalfDiffCurve(cam, model, false, tab);
}

float sampleSlice(const camera& cam, brdf& model, std::vector<float>& values) {
    const int n = sliceCells;
    values.resize(static_cast<std::size_t>(n) * n);
    float largest = 0;
    for (int j = 0; j < n; ++j) {
        // In float, as sliceTable keeps its angle columns, so that the two agree to the bit.
        const float thetaD = static_cast<float>(90 * (j + 0.5) / n);
        for (int i = 0; i < n; ++i) {
            const float thetaH = static_cast<float>(sliceThetaHDeg(cam.sliceAxis, (i + 0.5) / n));
            const float v = halfDiffSample(cam, model, halfDiffPairOf(cam, thetaH, thetaD));
            values[static_cast<std::size_t>(j) * n + i] = v;
            if (v > largest) largest = v;
        }
    }
    overflowRecord::note(values.data(), values.size());
    return largest;
}
