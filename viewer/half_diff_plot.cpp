#include <GL/gl.h>

#include <cstdio>

#include "brdf/measured.h"
#include "viewer/camera.h"
#include "viewer/plot_frame.h"
#include "viewer/sampling.h"

namespace {

int labelShift(int) {
    return 5;
}

// theta_h or theta_d from 0 to 90 across the frame, a tick every 10 degrees.
const angleAxis thetaAxis = {0, 90, 10, 0, 90, labelShift};

// Sample k at k degrees.
float sampleX(const plotFrame& frame, int k) {
    return frame.x0 + k * frame.W / 90;
}

const float curveColour[3] = {0, 0, 1};

// A measured table holds its values at its bins' centres and the lookup only interpolates
// between them: a point at every centre along the curve shows where the data are.
void drawBinCentres(const camera& cam, brdf& model, const plotFrame& frame, float top,
                    bool alongThetaH) {
    if (dynamic_cast<rMeasured*>(&model) == nullptr) return;
    glPointSize(3);
    glBegin(GL_POINTS);
    for (int i = 0; i < 90; ++i) {
        const double at = alongThetaH ? measuredThetaHCentreDeg(i) : measuredThetaDCentreDeg(i);
        const directionPair p =
            alongThetaH ? halfDiffPairOf(cam, at, cam.thetaD) : halfDiffPairOf(cam, cam.thetaH, at);
        const float v = halfDiffSample(cam, model, p);
        glVertex2f(static_cast<float>(frame.x0 + at * frame.W / 90), plotValueY(frame, v, top));
    }
    glEnd();
    glPointSize(1);
}

void drawCurves(camera& cam, bool alongThetaH) {
    static float tab[halfDiffSamples];
    static float tabB[halfDiffSamples];
    const plotFrame frame = plotFrameOf(cam);
    gpuDrawPlotBackground(frame);
    gpuDrawAngleAxis(frame, thetaAxis);
    plotMaterials curves = {tab, tabB, halfDiffSamples, 0};
    samplePlotMaterials(cam, alongThetaH ? sampleThetaHCurve : sampleThetaDCurve, curves);
    gpuDrawValueAxis(frame, curves.top, cam.display);

    // What the curve runs along and what it is held at, in the frame's upper right corner.
    char caption[96];
    if (alongThetaH) {
        std::snprintf(caption, sizeof caption, "along theta_h, theta_d %g, phi_d %g",
                      double(cam.thetaD), double(cam.phiD));
    } else {
        std::snprintf(caption, sizeof caption, "along theta_d, theta_h %g, phi_d %g",
                      double(cam.thetaH), double(cam.phiD));
    }
    glColor3f(0, 0, 0);
    gpuPlotText(frame.x0 + frame.W - 170, frame.y0 + frame.H - 20, caption);

    gpuDrawPlotMaterials(frame, cam, curves, sampleX, curveColour);
    glColor3f(curveColour[0], curveColour[1], curveColour[2]);
    drawBinCentres(cam, *cam.currentModel, frame, curves.top, alongThetaH);
    if (cam.display.compare) {
        glColor3f(compareColour[0], compareColour[1], compareColour[2]);
        drawBinCentres(cam, *cam.display.compare, frame, curves.top, alongThetaH);
    }
}

}  // namespace

void camera::gpuDrawHalfDiffPlots() {
    const int halfW = width / 2;
    const int halfH = height / 2;
    glViewport(0, halfH, halfW, halfH);
    gpuBeginView2D();
    // The line along the panel's bottom edge that parts this plot from the one below.
    glColor3f(0, 0, 0);
    glBegin(GL_LINE_LOOP);
    glVertex2f(1, 1);
    glVertex2f(width / 2, 1);
    glEnd();
    drawCurves(*this, true);
    gpuEndView2D();
    glViewport(0, 0, halfW, halfH);
    gpuBeginView2D();
    drawCurves(*this, false);
    gpuEndView2D();
}
