#include <GL/gl.h>

#include "viewer/camera.h"
#include "viewer/plot_frame.h"
#include "viewer/sampling.h"

namespace {

// The labels of negative angles start further left to make room for the minus sign.
int polarLabelShift(int a) {
    return a < 0 ? -3 : 5;
}

// Signed polar angle from -90 to 90 across the frame, a tick every 10 degrees.
const angleAxis polarAxis = {-90, 90, 10, 90, 180, polarLabelShift};

// Sample k at signed polar angle 2k - 90; its x is formed in double and only then rounded.
float sampleX(const plotFrame& frame, int k) {
    const int i = 2 * k - 90;
    return static_cast<float>(double(frame.x0) + double(i + 90) * double(frame.W) / 180.0);
}

const float curveColour[3] = {0, 0, 1};

}  // namespace

void camera::gpuDrawBrdfCutPlane() {
    // Written and read back within one drawing; kept for the life of the process.
    static float tab[100];
    static float tabB[100];
    const plotFrame frame = plotFrameOf(*this);

    // The line along the panel's bottom edge that parts this plot from the one below.
    glColor3f(0, 0, 0);
    glBegin(GL_LINE_LOOP);
    glVertex2f(1, 1);
    glVertex2f(width / 2, 1);
    glEnd();

    gpuDrawPlotBackground(frame);
    gpuDrawAngleAxis(frame, polarAxis);
    plotMaterials curves = {tab, tabB, cutPlaneSamples, 0};
    samplePlotMaterials(*this, sampleCutPlane, curves);
    gpuDrawValueAxis(frame, curves.top, display);

    // Where the cone of the cylinder-plane plot meets this cut: at plus and minus its polar
    // angle, in that plot's curve colour.
    glColor3f(0, 0.7f, 0);
    const float middle = frame.x0 + frame.W / 2;
    gpuDrawPlotMarker(frame, middle + cylPlaneAngle * frame.W / 180);
    gpuDrawPlotMarker(frame, middle - cylPlaneAngle * frame.W / 180);

    gpuDrawPlotMaterials(frame, *this, curves, sampleX, curveColour);
}
