/*
 * Draws a sampler check's histogram as three heat maps side by side: the counted draws, the
 * expected counts and their normalised difference, with the chi-square figures written above. The
 * result passes through one panel routine, which takes a colour function per map, so geometry and
 * axes are the same in all three. Drawing happens in the process's headless context of the plot's
 * fixed size, with the glyph-table text routines installed meanwhile and the previous ones put
 * back before the pixels are read. An empty picture signals failure to the PNG wrapper.
 */
#include "headless/sampler_png.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "headless/context.h"
#include "headless/glyphs.h"
#include "headless/png_codec.h"
#include "math/number_text.h"
#include "viewer/plot_frame.h"
#include "viewer/text.h"

namespace {

// In pixels; the panels start at x = 64, 64 + 384 + 36 = 484 and 904.
constexpr int panelSide = 384, left = 64, gap = 36, bottom = 48;

void text(float x, float y, const std::string& s) {
    std::vector<char> buffer(s.begin(), s.end());
    buffer.push_back('\0');
    renderBitmapString(x, 0, y, GLUT_BITMAP_HELVETICA_12, buffer.data());
}

// A sequential scale from dark blue through green to yellow, t in [0, 1].
void sequential(double t, float rgb[3]) {
    static const float stops[5][3] = {{0.27f, 0.00f, 0.33f},
                                      {0.23f, 0.32f, 0.55f},
                                      {0.13f, 0.57f, 0.55f},
                                      {0.37f, 0.79f, 0.38f},
                                      {0.99f, 0.91f, 0.14f}};
    // Five stops make four segments. Capping k at 3 keeps k + 1 inside the table at t = 1, where f
    // becomes 1 and gives the last stop exactly; t = 0.6 becomes 2.4, so k = 2 and f = 0.4.
    t = std::clamp(t, 0.0, 1.0) * 4;
    const int k = std::min(3, int(t));
    const float f = float(t - k);
    for (int c = 0; c < 3; ++c) rgb[c] = stops[k][c] + f * (stops[k + 1][c] - stops[k][c]);
}

// Blue below 0, white at 0, red above, saturating at +-4.
void diverging(double z, float rgb[3]) {
    // For example z = 2 gives t = 0.5 and the light red (1, 0.5, 0.5); z = -4 or below gives pure
    // blue.
    const float t = float(std::clamp(z / 4, -1.0, 1.0));
    if (t >= 0) {
        rgb[0] = 1, rgb[1] = 1 - t, rgb[2] = 1 - t;
    } else {
        rgb[0] = 1 + t, rgb[1] = 1 + t, rgb[2] = 1;
    }
}

template <class Colour>
void drawPanel(int x0, const samplerCheckResult& r, Colour colour) {
    // Fractional cell sizes let any grid fill the panel exactly; both cell counts must be nonzero.
    const float cw = float(panelSide) / r.phiCells, ch = float(panelSide) / r.thetaCells;
    glBegin(GL_QUADS);
    for (int i = 0; i < r.thetaCells; ++i)
        for (int j = 0; j < r.phiCells; ++j) {
            float rgb[3];
            // Cells are stored row by row in phi, with row 0 at the bottom, where cos theta is -1.
            colour(std::size_t(i) * r.phiCells + j, rgb);
            glColor3fv(rgb);
            const float x = x0 + j * cw, y = bottom + i * ch;
            glVertex2f(x, y);
            glVertex2f(x + cw, y);
            glVertex2f(x + cw, y + ch);
            glVertex2f(x, y + ch);
        }
    glEnd();
    glColor3f(0, 0, 0);
    glBegin(GL_LINE_LOOP);
    // Half a unit outside the cells, so that the frame does not cover their edges.
    glVertex2f(x0 - 0.5f, bottom - 0.5f);
    glVertex2f(x0 + panelSide + 0.5f, bottom - 0.5f);
    glVertex2f(x0 + panelSide + 0.5f, bottom + panelSide + 0.5f);
    glVertex2f(x0 - 0.5f, bottom + panelSide + 0.5f);
    glEnd();
    // The horizon, cos theta = 0.
    glBegin(GL_LINES);
    glVertex2f(x0, bottom + panelSide / 2.0f);
    glVertex2f(x0 + panelSide, bottom + panelSide / 2.0f);
    glEnd();
    text(x0 - 4, bottom - 16, "0");
    text(x0 + panelSide / 2.0f - 10, bottom - 16, "180");
    text(x0 + panelSide - 16, bottom - 16, "360");
    text(x0 + panelSide / 2.0f - 40, bottom - 34, "phi_o (degrees)");
    text(x0 - 18, bottom - 4, "-1");
    text(x0 - 12, bottom + panelSide / 2.0f - 4, "0");
    text(x0 - 12, bottom + panelSide - 8, "1");
}

}  // namespace

rgbImage renderSamplerPlot(const samplerCheckResult& r, const std::string& label,
                           std::string& error) {
    const int width = samplerPlotWidth, height = samplerPlotHeight;
    // Besides matching sizes, refusing an empty histogram rules out a zero cell count, by which
    // drawPanel would divide.
    if (r.counts.size() != std::size_t(r.thetaCells) * r.phiCells || r.counts.empty() ||
        r.expected.size() != r.counts.size()) {
        error = "the check holds no histogram";
        return {};
    }
    // Comes before the text routines are swapped, so this early return has nothing to restore.
    if (headlessContextOfSize(width, height, error) == nullptr) return {};
    const characterDrawer drawer = setCharacterDrawer(drawGlyph);
    const characterMeasure measure = setCharacterMeasure(glyphWidth);
    beginPixelPicture(width, height);

    // One maximum over both histograms, so that equal colours in the first two panels mean equal
    // counts.
    double top = 0;
    for (std::size_t c = 0; c < r.counts.size(); ++c)
        top = std::max({top, r.counts[c], r.expected[c]});
    // With every cell zero this avoids 0 / 0 and paints the lowest colour.
    if (!(top > 0)) top = 1;
    const int x1 = left, x2 = left + panelSide + gap, x3 = left + 2 * (panelSide + gap);
    drawPanel(x1, r, [&](std::size_t c, float rgb[3]) { sequential(r.counts[c] / top, rgb); });
    drawPanel(x2, r, [&](std::size_t c, float rgb[3]) { sequential(r.expected[c] / top, rgb); });
    drawPanel(x3, r, [&](std::size_t c, float rgb[3]) {
        // Grey marks cells with too few expected draws for the ratio to mean much, and keeps a
        // zero expectation out of the divisor. Otherwise 120 draws against 100 expected give 20 /
        // 10 = 2.
        if (r.expected[c] < 5) {
            rgb[0] = rgb[1] = rgb[2] = 0.6f;
            return;
        }
        diverging((r.counts[c] - r.expected[c]) / std::sqrt(r.expected[c]), rgb);
    });
    glColor3f(0, 0, 0);
    const float titleY = bottom + panelSide + 10;
    text(x1, titleY, "draws in each cell (0 to " + figureText(top) + ")");
    text(x2, titleY, "expected: N x pdf integrated over the cell");
    text(x3, titleY, "(draws - expected) / sqrt(expected), -4 to 4");
    text(4, bottom + panelSide / 2.0f + 40, "cos");
    text(4, bottom + panelSide / 2.0f + 26, "theta_o");
    const chiSquareFigure& f = r.chiSquare;
    text(left, height - 22, label);
    text(left, height - 42,
         "chi2 " + figureText(f.statistic) + " over " + std::to_string(f.dof) +
             " degrees of freedom, p-value " + figureText(f.pValue) +
             (r.chiSquarePasses ? " (pass)" : " (fail)") + "   pdf over the sphere " +
             figureText(r.sphereIntegral) + "   efficiency " + figureText(r.efficiency));

    endPixelPicture();
    setCharacterDrawer(drawer);
    setCharacterMeasure(measure);
    const rgbImage image = readFrame(width, height);
    // Checked after reading back, so an error from either the drawing or the read discards the
    // picture.
    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", glError);
        error = std::string("OpenGL reported error ") + code + " while drawing the sampler plot";
        return {};
    }
    return image;
}

std::vector<unsigned char> samplerPlotPng(const samplerCheckResult& r, const std::string& label,
                                          std::string& error) {
    const rgbImage image = renderSamplerPlot(r, label, error);
    // The reason is already in error here.
    if (image.rgb.empty()) return {};
    return encodePng(image, error);
}
