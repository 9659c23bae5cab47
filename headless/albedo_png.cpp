/*
 * Draws albedo samples with GL, either as a plot or as a heat map over two angles, and returns the
 * picture as pixels or as PNG bytes. Both renderers first obtain a context of the wanted size,
 * then swap in the glyph drawer for the time of the drawing, put the previous one back and read
 * the frame. The PNG functions wrap the renderers and encode what they return. Failure travels as
 * an empty result with the reason in error, so callers test the result before using it.
 */
#include "headless/albedo_png.h"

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
#include "viewer/albedo_plot.h"
#include "viewer/plot_frame.h"
#include "viewer/text.h"

namespace {

// Reads the frame the plot was drawn into, or says which GL error spoiled it.
rgbImage readPlot(int width, int height, const char* what, std::string& error) {
    // The error flag is queried after the read, so that a GL error raised by reading the frame
    // spoils the result just as one raised by drawing does.
    const rgbImage image = readFrame(width, height);
    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", glError);
        error = std::string("OpenGL reported error ") + code + " while drawing the " + what;
        return {};
    }
    return image;
}

}  // namespace

rgbImage renderAlbedoPlot(const std::vector<albedoSample>& samples, const std::string& label,
                          int width, int height, double tolerance, std::string& error) {
    // The context has to exist before the first GL call, and returning here leaves the character
    // drawer untouched.
    if (headlessContextOfSize(width, height, error) == nullptr) return {};
    const characterDrawer drawer = setCharacterDrawer(drawGlyph);
    gpuDrawAlbedoPlot(samples, label.c_str(), width, height, tolerance);
    setCharacterDrawer(drawer);
    return readPlot(width, height, "albedo plot", error);
}

std::vector<unsigned char> albedoPlotPng(const std::vector<albedoSample>& samples,
                                         const std::string& label, int width, int height,
                                         double tolerance, std::string& error) {
    const rgbImage image = renderAlbedoPlot(samples, label, width, height, tolerance, error);
    // An empty image means that rendering failed and error already holds the reason, so the
    // encoder is not run on it.
    if (image.rgb.empty()) return {};
    return encodePng(image, error);
}

// ---- the heat map ----

void albedoHeatColour(double t, float rgb[3]) {
    // Dark blue, blue, teal, green, yellow: brightness rises along the map, so that a grey
    // print still orders the values, and no step of it is red, which marks rho = 1.
    static const float stops[5][3] = {{0.15f, 0.05f, 0.35f},
                                      {0.2f, 0.3f, 0.6f},
                                      {0.1f, 0.55f, 0.55f},
                                      {0.35f, 0.75f, 0.3f},
                                      {1.0f, 0.9f, 0.1f}};
    // NaN and both infinities take the colour of 0, and other values are clamped to 0..1 before
    // being spread over the four intervals. For t = 0.6, u is 2.4, so k = 2 and f = 0.4: two
    // fifths of the way from teal to green. At t = 1, k is held at 3 with f = 1, which gives the
    // last stop without reading beyond the table.
    const double u = std::min(1.0, std::max(0.0, std::isfinite(t) ? t : 0.0)) * 4;
    const int k = std::min(3, static_cast<int>(u));
    const float f = static_cast<float>(u - k);
    for (int c = 0; c < 3; ++c) rgb[c] = stops[k][c] + f * (stops[k + 1][c] - stops[k][c]);
}

namespace {

const float missingGrey[3] = {0.6f, 0.6f, 0.6f};
const float markOrange[3] = {1, 0.4f, 0};
const float unitRed[3] = {0.8f, 0, 0};

void rectangle(float x0, float y0, float x1, float y1) {
    // Counter-clockwise, as the plots' background.
    glBegin(GL_POLYGON);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// The half-pixel inset puts the line on pixel centres when the corners are whole pixels, so a
// one-pixel border lies inside the rectangle rather than across its edge.
void outline(float x0, float y0, float x1, float y1) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(x0 + 0.5f, y0 + 0.5f);
    glVertex2f(x1 - 0.5f, y0 + 0.5f);
    glVertex2f(x1 - 0.5f, y1 - 0.5f);
    glVertex2f(x0 + 0.5f, y1 - 0.5f);
    glEnd();
}

// Hands over a writable, null-terminated copy, since the string itself is const.
void text(float x, float y, const std::string& s) {
    std::vector<char> buffer(s.begin(), s.end());
    buffer.push_back('\0');
    gpuPlotText(x, y, buffer.data());
}

int widthOf(const std::string& s) {
    return textWidth(GLUT_BITMAP_HELVETICA_10, s.c_str());
}

// The indices an axis labels: the first, the last and, room permitting, the middle one.
std::vector<std::size_t> labelledIndices(std::size_t count) {
    // The small counts are handled apart because the general rule would underflow for 0 and repeat
    // an index for 1 or 2. The middle is rounded down: 7 values give 0, 3, 6 and 4 values give 0,
    // 1, 3.
    if (count == 0) return {};
    if (count == 1) return {0};
    if (count == 2) return {0, 1};
    return {0, (count - 1) / 2, count - 1};
}

// Expects one sample per pair of labels, with phi_i running fastest: with four phi_i values,
// sample 6 lies in column 6 / 4 = 1 and row 6 % 4 = 2. The caller checks the count.
void drawHeatMap(const std::vector<albedoSample>& samples,
                 const std::vector<std::string>& thetaLabels,
                 const std::vector<std::string>& phiLabels, const std::string& label, int width,
                 int height, double tolerance) {
    beginPixelPicture(width, height);

    // The map's frame leaves the left for phi_i's labels, the bottom for theta_i's, the top for
    // the label and the right for the colour bar and its values.
    const float x0 = 45, y0 = 40;
    const float barW = 14, barGap = 14, barText = 70;
    // A picture 600 wide and 400 high leaves a map of 457 by 320. The lower limit of 1 keeps the
    // sizes positive when the margins take up the whole picture.
    const float W = std::max(1.0f, width - x0 - barGap - barW - barText);
    const float H = std::max(1.0f, height - y0 - 40.0f);
    const std::size_t nTheta = thetaLabels.size(), nPhi = phiLabels.size();

    // Without a finite sample low stays above high, which makes any false and leaves the bar
    // without figures.
    double low = INFINITY, high = -INFINITY;
    for (const albedoSample& s : samples)
        if (std::isfinite(s.rho)) {
            low = std::min(low, s.rho);
            high = std::max(high, s.rho);
        }
    const bool any = low <= high;
    // Maps the finite range onto 0..1: from 0.2 to 0.8, a rho of 0.35 gives 0.25. When all finite
    // values are equal there is no range to divide by, and they take the middle colour.
    auto share = [&](double rho) { return high > low ? (rho - low) / (high - low) : 0.5; };

    // Cells: theta_i index across, phi_i index up, each cell as wide as its share.
    const float cw = W / float(std::max<std::size_t>(nTheta, 1));
    const float ch = H / float(std::max<std::size_t>(nPhi, 1));
    for (std::size_t k = 0; k < samples.size() && nPhi > 0; ++k) {
        const float cx = x0 + float(k / nPhi) * cw, cy = y0 + float(k % nPhi) * ch;
        float rgb[3];
        if (std::isfinite(samples[k].rho)) {
            albedoHeatColour(share(samples[k].rho), rgb);
        } else {
            std::copy(missingGrey, missingGrey + 3, rgb);
        }
        glColor3fv(rgb);
        rectangle(cx, cy, cx + cw, cy + ch);
    }
    bool marked = false;
    glColor3fv(markOrange);
    // A second pass, so that the fill of a neighbouring cell cannot cover an outline. An error
    // equal to the tolerance, or a NaN error, is not marked.
    for (std::size_t k = 0; k < samples.size() && nPhi > 0; ++k) {
        if (!std::isfinite(samples[k].rho) || !(samples[k].error > tolerance)) continue;
        const float cx = x0 + float(k / nPhi) * cw, cy = y0 + float(k % nPhi) * ch;
        outline(cx, cy, cx + cw, cy + ch);
        marked = true;
    }

    // The frame and the axes' values at the labelled cells' centres.
    glColor3f(0, 0, 0);
    // One unit outside the map, so that the frame does not hide the edges of the outer cells.
    outline(x0 - 1, y0 - 1, x0 + W + 1, y0 + H + 1);
    for (std::size_t i : labelledIndices(nTheta)) {
        const float x = x0 + (float(i) + 0.5f) * cw;
        glBegin(GL_LINES);
        glVertex2f(x, y0 - 1);
        glVertex2f(x, y0 - 5);
        glEnd();
        text(x - float(widthOf(thetaLabels[i])) / 2, y0 - 16, thetaLabels[i]);
    }
    for (std::size_t j : labelledIndices(nPhi)) {
        const float y = y0 + (float(j) + 0.5f) * ch;
        glBegin(GL_LINES);
        glVertex2f(x0 - 1, y);
        glVertex2f(x0 - 5, y);
        glEnd();
        // Right-aligned by its measured width, so that labels of different lengths all end just
        // left of their ticks.
        text(x0 - 7 - float(widthOf(phiLabels[j])), y - 3, phiLabels[j]);
    }
    const std::string thetaName = "theta_i (deg)", phiName = "phi_i (deg)";
    text(x0 + W / 2 - float(widthOf(thetaName)) / 2, y0 - 32, thetaName);
    text(4, y0 + H + 8, phiName);

    // The colour bar: the map from the lowest value at the bottom to the highest at the top.
    const float bx = x0 + W + barGap;
    constexpr int steps = 64;
    // Each band takes the colour at its middle, so the first shows 0.5 / 64 and not 0.
    // Neighbouring bands compute their common edge with the same expression and therefore leave no
    // gap.
    for (int k = 0; k < steps; ++k) {
        float rgb[3];
        albedoHeatColour((k + 0.5) / steps, rgb);
        glColor3fv(rgb);
        rectangle(bx, y0 + H * k / steps, bx + barW, y0 + H * (k + 1) / steps);
    }
    glColor3f(0, 0, 0);
    outline(bx - 1, y0 - 1, bx + barW + 1, y0 + H + 1);
    if (any) {
        text(bx + barW + 4, y0 - 3, figureText(low));
        text(bx + barW + 4, y0 + H - 7, figureText(high));
        // The mark is drawn only when 1 lies strictly inside the range. From 0.6 to 1.1 it sits at
        // 0.4 / 0.5 = 0.8 of the bar's height.
        if (high > low && low < 1 && 1 < high) {
            const float y1 = static_cast<float>(y0 + H * (1 - low) / (high - low));
            glColor3fv(unitRed);
            glBegin(GL_LINES);
            glVertex2f(bx - 3, y1);
            glVertex2f(bx + barW + 3, y1);
            glEnd();
            text(bx + barW + 4, y1 - 3, "rho = 1");
        }
    }
    glColor3f(0, 0, 0);
    text(bx - 4, y0 + H + 8, "albedo");

    text(x0 + 60, y0 + H + 8, label);
    // The legend appears only when at least one cell was outlined, in the colour of those
    // outlines.
    if (marked) {
        glColor3fv(markOrange);
        char line[96];
        std::snprintf(line, sizeof line, "outlined: error estimate above %g", tolerance);
        text(x0 + 60, y0 + H + 22, line);
    }

    endPixelPicture();
}

}  // namespace

rgbImage renderAlbedoHeatMap(const std::vector<albedoSample>& samples,
                             const std::vector<std::string>& thetaLabels,
                             const std::vector<std::string>& phiLabels, const std::string& label,
                             int width, int height, double tolerance, std::string& error) {
    // Cells are placed by index alone, so a wrong count would put values under the wrong labels.
    // No samples with an empty label list passes, and gives a frame without cells.
    if (samples.size() != thetaLabels.size() * phiLabels.size()) {
        error = "the heat map needs a row for every pair of its labels";
        return {};
    }
    if (headlessContextOfSize(width, height, error) == nullptr) return {};
    const characterDrawer drawer = setCharacterDrawer(drawGlyph);
    // Labels are centred and right-aligned by measured width, so the measure is swapped along with
    // the drawer to match the glyphs put on the picture.
    const characterMeasure measure = setCharacterMeasure(glyphWidth);
    drawHeatMap(samples, thetaLabels, phiLabels, label, width, height, tolerance);
    setCharacterMeasure(measure);
    setCharacterDrawer(drawer);
    return readPlot(width, height, "albedo heat map", error);
}

std::vector<unsigned char> albedoHeatMapPng(const std::vector<albedoSample>& samples,
                                            const std::vector<std::string>& thetaLabels,
                                            const std::vector<std::string>& phiLabels,
                                            const std::string& label, int width, int height,
                                            double tolerance, std::string& error) {
    const rgbImage image = renderAlbedoHeatMap(samples, thetaLabels, phiLabels, label, width,
                                               height, tolerance, error);
    if (image.rgb.empty()) return {};
    return encodePng(image, error);
}
