/*
 * Draws a material's slice over theta_h and theta_d as a square of flat coloured cells, with
 * labelled axes and a colour bar beside it. camera::gpuDrawSlice works out the layout once and
 * hands it to the axes and the bar, so all three line up. It samples the current material, and the
 * compared one if set, before drawing. The larger of their two maxima scales both the cell colours
 * and the bar's labels.
 */
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "viewer/camera.h"
#include "viewer/plot_frame.h"
#include "viewer/sampling.h"

namespace {

// The image's square and the colour bar beside it, in the left half's pixels.
struct sliceLayout {
    // Pixels, y upward: (x0, y0) is the square's lower left corner, and the bar shares its y0 and
    // height.
    float x0, y0, size;
    float barX, barW;
};

sliceLayout sliceLayoutOf(const camera& cam) {
    const float W = cam.width / 2, H = cam.height;
    // The largest square that leaves room around it: 45 pixels left, below and above, and 85 right
    // for the gap, bar and labels. With W = H = 500 the size is min(370, 410) = 370, and the bar
    // spans x = 430 to 442.
    float size = W - 130 < H - 90 ? W - 130 : H - 90;
    // Keeps the size positive in a very small window, where the subtractions above could go below
    // zero.
    if (size < 8) size = 8;
    return {45, 45, size, 45 + size + 15, 12};
}

void quad(float x0, float y0, float x1, float y1) {
    // Counter-clockwise, or the panel's back-face culling would drop it.
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
}

void drawAxes(const camera& cam, const sliceLayout& l) {
    char text[64];
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    for (int a = 0; a <= 90; a += 10) {
        // On the square-root axis 10 degrees falls at a third of the width and 40 at two thirds.
        const double u = cam.sliceAxis == thetaHAxis::linear ? a / 90.0 : std::sqrt(a / 90.0);
        const float x = static_cast<float>(l.x0 + u * l.size);
        glVertex2f(x, l.y0 - 4);
        glVertex2f(x, l.y0);
        const float y = l.y0 + a * l.size / 90;
        glVertex2f(l.x0 - 4, y);
        glVertex2f(l.x0, y);
    }
    glEnd();
    for (int a = 0; a <= 90; a += 10) {
        const double u = cam.sliceAxis == thetaHAxis::linear ? a / 90.0 : std::sqrt(a / 90.0);
        // On the square-root axis the first ticks crowd together: 0 and 10 are labelled, 20
        // and 30 only on the linear one.
        if (cam.sliceAxis == thetaHAxis::linear || (a != 20 && a != 30))
            gpuPlotText(static_cast<float>(l.x0 + u * l.size) - 5, l.y0 - 16,
                        formatTickLabel(text, sizeof text, a));
        gpuPlotText(l.x0 - 22, l.y0 + a * l.size / 90 - 3, formatTickLabel(text, sizeof text, a));
    }
    std::snprintf(text, sizeof text, "theta_h, deg., %s",
                  cam.sliceAxis == thetaHAxis::linear ? "linear" : "sqrt spacing");
    gpuPlotText(l.x0 + l.size / 2 - 60, l.y0 - 32, text);
    std::snprintf(text, sizeof text, "theta_d (up) x theta_h, phi_d %g", double(cam.phiD));
    gpuPlotText(l.x0, l.y0 + l.size + 24, text);
    char unit[64];
    valueUnitText(unit, sizeof unit, cam.display);
    gpuPlotText(l.x0, l.y0 + l.size + 10, unit);
}

void drawColourBar(const camera& cam, const sliceLayout& l, float top) {
    constexpr int strips = 64;
    float rgb[3];
    glBegin(GL_QUADS);
    for (int k = 0; k < strips; ++k) {
        // Each strip takes the colour at its middle, so the first is at 1/128 and the last at
        // 127/128.
        sliceColour(cam.sliceColours, (k + 0.5f) / strips, rgb);
        glColor3f(rgb[0], rgb[1], rgb[2]);
        quad(l.barX, l.y0 + k * l.size / strips, l.barX + l.barW, l.y0 + (k + 1) * l.size / strips);
    }
    glEnd();
    glColor3f(0, 0, 0);
    char text[32];
    for (int k = 0; k <= 4; ++k) {
        const float f = k / 4.0f;
        // Multiplying by top undoes the image's division by it: with top = 2 the labels stand for
        // 0, 0.5, 1, 1.5 and 2.
        gpuPlotText(l.barX + l.barW + 3, l.y0 + f * l.size - 3,
                    formatShownValue(text, sizeof text, f * top, cam.display));
    }
}

}  // namespace

void camera::gpuDrawSlice() {
    static std::vector<float> a, b;
    const sliceLayout l = sliceLayoutOf(*this);
    float top = sampleSlice(*this, *currentModel, a);
    // One top for both materials, so that equal colours mean equal values across the diagonal.
    if (display.compare) {
        const float topB = sampleSlice(*this, *display.compare, b);
        if (topB > top) top = topB;
    }
    // Nothing above 0 (a black material, or all under the horizon): one colour, the lowest.
    if (!(top > 0)) top = 1;

    const int n = sliceCells;
    const float cell = l.size / n;
    float rgb[3];
    glBegin(GL_QUADS);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // With a material B the diagonal parts them: A above it and on it (the upper left),
            // B below.
            const std::vector<float>& shown = display.compare && j < i ? b : a;
            // Row j, column i, in the order sampleSlice fills: theta_d grows upward with j,
            // theta_h rightward with i.
            sliceColour(sliceColours, shown[static_cast<std::size_t>(j) * n + i] / top, rgb);
            glColor3f(rgb[0], rgb[1], rgb[2]);
            quad(l.x0 + i * cell, l.y0 + j * cell, l.x0 + (i + 1) * cell, l.y0 + (j + 1) * cell);
        }
    }
    glEnd();
    if (display.compare) {
        glColor3f(1, 1, 1);
        glBegin(GL_LINES);
        glVertex2f(l.x0, l.y0);
        glVertex2f(l.x0 + l.size, l.y0 + l.size);
        glEnd();
        char letter[2] = "A";
        glColor3f(0, 0, 1);
        gpuPlotText(l.x0 + 4, l.y0 + l.size - 14, letter);
        letter[0] = 'B';
        glColor3f(compareColour[0], compareColour[1], compareColour[2]);
        gpuPlotText(l.x0 + l.size - 12, l.y0 + 4, letter);
    }
    drawAxes(*this, l);
    drawColourBar(*this, l, top);
}
