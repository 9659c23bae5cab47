#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "viewer/camera.h"
#include "viewer/plot_frame.h"
#include "viewer/sampling.h"

namespace {

// The half disk of outgoing directions in the cut plane: its centre (the surface point) and
// radius, in the left half's pixels.
struct polarLayout {
    float cx, cy, R;
};

polarLayout polarLayoutOf(const camera& cam) {
    const float W = cam.width / 2, H = cam.height;
    float R = W / 2 - 40 < H - 110 ? W / 2 - 40 : H - 110;
    if (R < 8) R = 8;
    const float cy = (H - R) / 2 > 40 ? (H - R) / 2 : 40;
    return {W / 2, cy, R};
}

// The point at radius r and signed polar angle a (degrees, positive to the right, away from
// the light at cut 0), formed in double.
void vertexAt(const polarLayout& l, double r, double aDeg) {
    const double a = aDeg * brdfConst::pi / 180;
    glVertex2f(static_cast<float>(l.cx + r * std::sin(a)),
               static_cast<float>(l.cy + r * std::cos(a)));
}

void drawDirection(const polarLayout& l, double aDeg) {
    glBegin(GL_LINES);
    vertexAt(l, 0, aDeg);
    vertexAt(l, l.R, aDeg);
    glEnd();
}

const float curveColour[3] = {0, 0, 1};

void drawCurve(const polarLayout& l, const float* tab, float top) {
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k < cutPlaneSamples; ++k) vertexAt(l, tab[k] / top * l.R, 2 * k - 90);
    glEnd();
}

}  // namespace

void camera::gpuDrawPolarPlot() {
    static float tab[cutPlaneSamples];
    static float tabB[cutPlaneSamples];
    const polarLayout l = polarLayoutOf(*this);
    plotMaterials curves = {tab, tabB, cutPlaneSamples, 0};
    samplePlotMaterials(*this, sampleCutPlane, curves);

    // Rings at a quarter of the top apart, spokes every 30 degrees, the horizon.
    glColor3f(0.75f, 0.75f, 0.75f);
    for (int ring = 1; ring <= 4; ++ring) {
        glBegin(GL_LINE_STRIP);
        for (int a = -90; a <= 90; a += 3) vertexAt(l, l.R * ring / 4, a);
        glEnd();
    }
    for (int a = -60; a <= 60; a += 30) drawDirection(l, a);
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    vertexAt(l, l.R, -90);
    vertexAt(l, l.R, 90);
    glEnd();
    char text[64];
    // Under the horizon, below where each ring meets it on the mirror's side: room no
    // direction takes.
    for (int ring = 1; ring <= 4; ++ring)
        gpuPlotText(l.cx + l.R * ring / 4 - 12, l.cy - 14,
                    formatShownValue(text, sizeof text, curves.top * ring / 4, display));
    for (int a = -90; a <= 90; a += 30) {
        const double r = l.R + 10, rad = a * brdfConst::pi / 180;
        gpuPlotText(static_cast<float>(l.cx + r * std::sin(rad)) - 8,
                    // The horizon's labels just above its line, the others centred.
                    static_cast<float>(l.cy + r * std::cos(rad)) + (a == -90 || a == 90 ? 4 : -3),
                    formatTickLabel(text, sizeof text, a));
    }
    std::snprintf(text, sizeof text, "cut plane %g deg., fr against theta_o",
                  double(cutPlaneAngle));
    gpuPlotText(25, height - 20, text);
    char unit[64];
    valueUnitText(unit, sizeof unit, display);
    gpuPlotText(25, height - 34, unit);

    // The light on its side of the normal and its mirror on the other, as the 3D view colours
    // them; in the plane itself at cut 0, their polar angles otherwise.
    glLineWidth(2);
    glColor3f(0.9f, 0.75f, 0);
    drawDirection(l, -incidentTheta);
    glColor3f(1, 0, 0);
    drawDirection(l, incidentTheta);
    glLineWidth(1);

    glColor3f(curveColour[0], curveColour[1], curveColour[2]);
    drawCurve(l, tab, curves.top);
    if (display.compare) {
        glColor3f(compareColour[0], compareColour[1], compareColour[2]);
        drawCurve(l, tabB, curves.top);
        const plotFrame legendAt = plotFrameOf(*this);
        gpuDrawPlotLegend(legendAt, *this, curveColour);
    }
}
