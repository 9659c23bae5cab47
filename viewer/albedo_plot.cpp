/*
 * Draws a table of directional albedo samples as a plot, in immediate-mode GL. The frame and the
 * value axis's top are worked out first, since every later position is derived from them.
 * Background, axes, the unit line, the curve and the uncertainty marks then follow in that order,
 * so later layers lie over earlier ones. The text comes last because its second line depends on
 * whether any mark was drawn.
 */
#include "viewer/albedo_plot.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>

namespace {

int albedoLabelShift(int) {
    return 5;
}

// Incident angle from 0 to 90 across the frame, whatever part of it was computed.
const angleAxis incidentAxis = {0, 90, 10, 0, 90, albedoLabelShift};

const float curveColour[3] = {0, 0, 1};
const float unitLineColour[3] = {0.8f, 0, 0};
const float markColour[3] = {1, 0.4f, 0};
constexpr float markHalf = 3.5f;

// Draws each run of consecutive finite samples as its own line strip. The flag open records
// whether a glBegin still awaits its glEnd, so a non-finite value closes the strip exactly once
// and an empty table issues no GL pair at all.
void drawCurve(const plotFrame& frame, const std::vector<albedoSample>& samples, float top) {
    glColor3f(curveColour[0], curveColour[1], curveColour[2]);
    bool open = false;
    for (const albedoSample& s : samples) {
        if (!std::isfinite(s.rho)) {
            if (open) glEnd();
            open = false;
            continue;
        }
        if (!open) glBegin(GL_LINE_STRIP);
        open = true;
        glVertex2f(albedoAngleX(frame, s.thetaDeg),
                   plotValueY(frame, static_cast<float>(s.rho), top));
    }
    if (open) glEnd();
    // A table of one angle is a point.
    if (samples.size() == 1 && std::isfinite(samples[0].rho)) {
        glPointSize(3);
        glBegin(GL_POINTS);
        glVertex2f(albedoAngleX(frame, samples[0].thetaDeg),
                   plotValueY(frame, static_cast<float>(samples[0].rho), top));
        glEnd();
        // Point size is GL state that outlasts this call, so it goes back to GL's default of 1.
        glPointSize(1);
    }
}

// A hollow square about each row whose error estimate exceeds the tolerance. Returns whether
// any was drawn.
bool markUncertainRows(const plotFrame& frame, const std::vector<albedoSample>& samples, float top,
                       double tolerance) {
    bool any = false;
    glColor3f(markColour[0], markColour[1], markColour[2]);
    for (const albedoSample& s : samples) {
        // Rows without a finite rho have no place on the plot. An error equal to the tolerance is
        // not marked.
        if (!std::isfinite(s.rho) || !(s.error > tolerance)) continue;
        const float x = albedoAngleX(frame, s.thetaDeg);
        const float y = plotValueY(frame, static_cast<float>(s.rho), top);
        glBegin(GL_LINE_LOOP);
        glVertex2f(x - markHalf, y - markHalf);
        glVertex2f(x + markHalf, y - markHalf);
        glVertex2f(x + markHalf, y + markHalf);
        glVertex2f(x - markHalf, y + markHalf);
        glEnd();
        any = true;
    }
    return any;
}

}  // namespace

plotFrame albedoPlotFrame(int width, int height) {
    return {25, 29, float(width - 40), float(height - 50)};
}

// The search starts from 0, so an empty table, or one with no finite positive rho, gives 2.
float albedoPlotTop(const std::vector<albedoSample>& samples) {
    double largest = 0;
    for (const albedoSample& s : samples)
        if (std::isfinite(s.rho) && s.rho > largest) largest = s.rho;
    // A largest rho of 1.9 gives 2.09 and so a top of 3; 1.0 gives 1.1, rounded up to 2.
    const double top = std::ceil(1.1 * largest);
    return static_cast<float>(top > 2 ? top : 2);
}

float albedoUnitLineY(const plotFrame& frame, float top) {
    return plotValueY(frame, 1, top);
}

// With a width of 1024 the frame's W is 984, so 45 degrees stands at 25 + 45 * 984 / 90 = 517.
float albedoAngleX(const plotFrame& frame, float thetaDeg) {
    return frame.x0 + thetaDeg * frame.W / 90;
}

void gpuDrawAlbedoPlot(const std::vector<albedoSample>& samples, const char* label, int width,
                       int height, double tolerance) {
    beginPixelPicture(width, height);

    const plotFrame frame = albedoPlotFrame(width, height);
    const float top = albedoPlotTop(samples);
    gpuDrawPlotBackground(frame);
    gpuDrawAngleAxis(frame, incidentAxis);
    gpuDrawLinearValueAxis(frame, top, "albedo");

    const float y1 = albedoUnitLineY(frame, top);
    glColor3f(unitLineColour[0], unitLineColour[1], unitLineColour[2]);
    glBegin(GL_LINES);
    glVertex2f(frame.x0, y1);
    glVertex2f(frame.x0 + frame.W, y1);
    glEnd();
    char unitText[] = "rho = 1";
    // At the left end: glossy albedos cross the line toward grazing, at the right.
    gpuPlotText(frame.x0 + 8, y1 + 4, unitText);

    drawCurve(frame, samples, top);
    const bool marked = markUncertainRows(frame, samples, top, tolerance);

    // The curve and the marks leave their own colours current, so black is set again for the
    // label.
    glColor3f(0, 0, 0);
    char text[600];
    // A label longer than 599 characters is cut to fit.
    std::snprintf(text, sizeof text, "%s", label);
    gpuPlotText(frame.x0 + 8, frame.y0 + frame.H - 36, text);
    if (marked) {
        glColor3f(markColour[0], markColour[1], markColour[2]);
        std::snprintf(text, sizeof text, "marked: error estimate above %g", tolerance);
        gpuPlotText(frame.x0 + 8, frame.y0 + frame.H - 52, text);
    }

    endPixelPicture();
}
