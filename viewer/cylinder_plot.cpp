#include <GL/gl.h>

#include "viewer/camera.h"
#include "viewer/plot_frame.h"
#include "viewer/sampling.h"

namespace {

// Negative labels start further left for the minus sign; the three-digit ones above 90 need
// less shift to the right than the short ones.
int azimuthLabelShift(int a) {
    if (a < 0) return -3;
    return a <= 90 ? 3 : 0;
}

// Azimuth from -180 to 180 across the frame, a tick every 30 degrees.
const angleAxis azimuthAxis = {-180, 180, 30, 180, 360, azimuthLabelShift};

// Sample i at azimuth i + 180, one degree apart.
float sampleX(const plotFrame& frame, int i) {
    return frame.x0 + i * frame.W / 360;
}

const float curveColour[3] = {0, 0.7f, 0};

}  // namespace

void camera::gpuDrawBrdfCylinderPlane() {
    // Written and read back within one drawing; kept for the life of the process.
    static float tab[370];
    static float tabB[370];
    const plotFrame frame = plotFrameOf(*this);

    // No separator here: the cut-plane plot above draws the line between the two panels.
    gpuDrawPlotBackground(frame);
    gpuDrawAngleAxis(frame, azimuthAxis);
    plotMaterials curves = {tab, tabB, cylinderSamples, 0};
    samplePlotMaterials(*this, sampleCylinderPlane, curves);
    gpuDrawValueAxis(frame, curves.top, display);

    // The two halves of the cut plane, in that plot's curve colour. With the light at azimuth
    // 180 they stand at sample k and k + 180, k being the cut angle folded into [0, 180).
    glColor3f(0, 0, 1);
    const int k = cutPlaneAngle >= 0 ? static_cast<int>(cutPlaneAngle)
                                     : static_cast<int>(cutPlaneAngle + 180);
    gpuDrawPlotMarker(frame, frame.x0 + k * frame.W / 360);
    gpuDrawPlotMarker(frame, frame.x0 + (k + 180) * frame.W / 360);

    // Open: it ends one degree short of the right edge, the last sample not joined to the first.
    gpuDrawPlotMaterials(frame, *this, curves, sampleX, curveColour);
}
