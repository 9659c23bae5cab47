/*
 * Lays out and draws what the plots share: a frame in panel units, its axes, one or two curves and
 * a legend. A caller takes the rectangle from plotFrameOf, then lets samplePlotMaterials fill the
 * sample arrays and set the common top. That has to come before the value axis and the curves,
 * since both scale by that top. Colour passes through OpenGL's current colour, so a helper that
 * sets none draws in whatever was set last. beginPixelPicture and endPixelPicture instead bracket
 * a picture in pixel coordinates.
 */
#include "viewer/plot_frame.h"

#include <GL/glut.h>

#include <cstdio>

#include "math/pfloat.h"
#include "viewer/text.h"

// A 1024 x 512 window gives W = 472 and H = 462, so the frame runs from x 25 to 497 and y 29 to
// 491. An odd width loses its half pixel in the integer division.
plotFrame plotFrameOf(const camera& cam) {
    const int W = cam.width / 2 - 40;
    const int H = cam.height - 50;
    return {25, 29, float(W), float(H)};
}

// Nothing is clamped: a value above top lands above the frame. top divides, so it must not be
// zero.
float plotValueY(const plotFrame& frame, float v, float top) {
    return frame.y0 + v * frame.H / top;
}

// The product with the float W comes before the division, so no integer division truncates. With
// offset 0, span 90 and W = 472, angle 30 stands at 25 + 30 * 472 / 90, about 182.3.
float angleAxisX(const plotFrame& frame, const angleAxis& axis, int a) {
    return frame.x0 + (a + axis.offset) * frame.W / axis.span;
}

int valueFractions(float (&fractions)[maxValueFractions]) {
    int n = 0;
    // The bound on n keeps the writes inside the array whatever the rounding of the steps does.
    for (float f = 0.1f; double(f) <= 1.1 && n < maxValueFractions;
         f = static_cast<float>(double(f) + 0.1)) {
        fractions[n++] = f;
    }
    return n;
}

char* formatValueLabel(char* buf, std::size_t size, float f, float top) {
    const float value = f * top;
    std::snprintf(buf, size, "%.1f", double(value));
    return buf;
}

char* formatTickLabel(char* buf, std::size_t size, int a) {
    std::snprintf(buf, size, "%2d", a);
    return buf;
}

void gpuPlotText(float x, float y, char* text) {
    // renderBitmapString measures y down from a reference height; taking y itself as that height
    // and measuring nothing down puts the raster at (x, y) with no rounding on the way.
    renderBitmapString(x, 0, y, GLUT_BITMAP_HELVETICA_10, text);
}

void gpuDrawPlotBackground(const plotFrame& frame) {
    glColor3f(0.8f, 0.8f, 0.8f);
    // Counter-clockwise, or the panel's back-face culling would drop it.
    glBegin(GL_POLYGON);
    glVertex2f(frame.x0, frame.y0);
    glVertex2f(frame.x0 + frame.W, frame.y0);
    glVertex2f(frame.x0 + frame.W, frame.y0 + frame.H);
    glVertex2f(frame.x0, frame.y0 + frame.H);
    glEnd();
}

void gpuDrawAngleAxis(const plotFrame& frame, const angleAxis& axis) {
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    glVertex2f(frame.x0 - 2, frame.y0);
    glVertex2f(frame.x0 + frame.W + 2, frame.y0);
    // step must be positive, or neither loop over the angles would end.
    for (int a = axis.first; a <= axis.last; a += axis.step) {
        const float x = angleAxisX(frame, axis, a);
        glVertex2f(x, frame.y0 - 2);
        glVertex2f(x, frame.y0 + 4);
    }
    glEnd();

    char unit[] = "deg.";
    gpuPlotText(frame.x0 + frame.W - 20, frame.y0 + 7, unit);
    char text[16];
    // A second pass over the same angles, because OpenGL does not allow a raster position to be
    // set between glBegin and glEnd.
    for (int a = axis.first; a <= axis.last; a += axis.step) {
        const float x = angleAxisX(frame, axis, a) + axis.labelShift(a) - 10;
        gpuPlotText(x, 7, formatTickLabel(text, sizeof text, a));
    }
}

// Decade k has the display value k / logDecades, so display value 1 is logDecades decades above
// the floor. float(k) keeps the division from truncating.
float logDecadeY(const plotFrame& frame, int k, float top) {
    return plotValueY(frame, float(k) / logDecades, top);
}

void gpuDrawValueAxis(const plotFrame& frame, float top) {
    gpuDrawValueAxis(frame, top, displayOptions());
}

namespace {
void drawLogValueAxis(const plotFrame& frame, float top, char* unit) {
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    glVertex2f(frame.x0, frame.y0 - 2);
    glVertex2f(frame.x0, frame.y0 + frame.H + 2);
    // The loop ends because the height grows with k until it passes the frame's top edge, which
    // needs a positive, finite top.
    for (int k = 0; logDecadeY(frame, k, top) <= frame.y0 + frame.H; ++k) {
        const float y = logDecadeY(frame, k, top);
        glVertex2f(frame.x0 - 2, y);
        glVertex2f(frame.x0 + 2, y);
    }
    glEnd();

    gpuPlotText(frame.x0 + 2, frame.y0 + frame.H - 20, unit);
    // The floor itself is stated in the unit text; its label would run into the angle axis's.
    char text[16];
    for (int k = 1; logDecadeY(frame, k, top) <= frame.y0 + frame.H; ++k) {
        decadeLabel(text, sizeof text, k);
        gpuPlotText(frame.x0 - 23, logDecadeY(frame, k, top) - 7, text);
    }
}
}  // namespace

void gpuDrawValueAxis(const plotFrame& frame, float top, const displayOptions& o) {
    char unit[64];
    valueUnitText(unit, sizeof unit, o);
    if (o.log) {
        drawLogValueAxis(frame, top, unit);
        return;
    }
    gpuDrawLinearValueAxis(frame, top, unit);
}

void gpuDrawLinearValueAxis(const plotFrame& frame, float top, const char* unitText) {
    char unit[64];
    // gpuPlotText takes a writable char*, hence the copy; a text longer than 63 characters is cut.
    std::snprintf(unit, sizeof unit, "%s", unitText);
    float fractions[maxValueFractions];
    const int n = valueFractions(fractions);

    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    glVertex2f(frame.x0, frame.y0 - 2);
    glVertex2f(frame.x0, frame.y0 + frame.H + 2);
    for (int k = 0; k < n; ++k) {
        // Ticks stay at fixed fractions of the height and only their labels follow top: with top =
        // 2 the tick at 0.5 is halfway up and reads 1.0.
        const float y = frame.y0 + fractions[k] * frame.H;
        glVertex2f(frame.x0 - 2, y);
        glVertex2f(frame.x0 + 2, y);
    }
    glEnd();

    gpuPlotText(frame.x0 + 2, frame.y0 + frame.H - 20, unit);
    // Room for any float printed in full, should a model return a huge value.
    char text[64];
    for (int k = 0; k < n; ++k) {
        const float y = frame.y0 + fractions[k] * frame.H - 7;
        gpuPlotText(frame.x0 - 20, y, formatValueLabel(text, sizeof text, fractions[k], top));
    }
}

void gpuDrawPlotMarker(const plotFrame& frame, float x) {
    glBegin(GL_LINE_STRIP);
    glVertex2f(x, frame.y0);
    glVertex2f(x, frame.y0 + frame.H);
    glEnd();
}

void gpuDrawPlotCurve(const plotFrame& frame, const float* tab, int count, float top,
                      float (*x)(const plotFrame& frame, int k)) {
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k < count; ++k) glVertex2f(x(frame, k), plotValueY(frame, tab[k], top));
    glEnd();
}

void gpuDrawPlotLegend(const plotFrame& frame, camera& cam, const float colourA[3]) {
    if (cam.display.compare == nullptr) return;
    // Room for two parameter lines and a label.
    char text[1200];
    // Below the unit text; panel units are half pixels upward, so a line is 24 of them.
    const float x = frame.x0 + 8;
    const float y = frame.y0 + frame.H - 44;
    // Panel units across are pixels: a line longer than the frame (a model of many parameters)
    // is cut with "..." inside its right edge.
    const int room = static_cast<int>(frame.x0 + frame.W - 4 - x);
    wrappedText line;
    glColor3f(colourA[0], colourA[1], colourA[2]);
    legendLine(text, sizeof text, 'A', cam.display.currentLabel, *cam.currentModel);
    wrapText(text, GLUT_BITMAP_HELVETICA_10, room, 1, line);
    gpuPlotText(x, y, line.lines[0]);
    glColor3f(compareColour[0], compareColour[1], compareColour[2]);
    // text and line are used again for B, so A's legend line has to be drawn before this.
    legendLine(text, sizeof text, 'B', cam.display.compareLabel, *cam.display.compare);
    wrapText(text, GLUT_BITMAP_HELVETICA_10, room, 1, line);
    gpuPlotText(x, y - 24, line.lines[0]);
}

void samplePlotMaterials(const camera& cam, float (*sample)(const camera&, brdf&, float*),
                         plotMaterials& m) {
    // sample is not told m.count, so the caller must pair it with arrays and a count of the size
    // it fills.
    m.top = sample(cam, *cam.currentModel, m.a);
    // One scale for both keeps the curves comparable: tops of 0.4 and 1.2 give 1.2, and A then
    // peaks at a third of the height.
    if (cam.display.compare) m.top = pFloat::max(m.top, sample(cam, *cam.display.compare, m.b));
}

void gpuDrawPlotMaterials(const plotFrame& frame, camera& cam, const plotMaterials& m,
                          float (*x)(const plotFrame& frame, int k), const float colourA[3]) {
    glColor3f(colourA[0], colourA[1], colourA[2]);
    gpuDrawPlotCurve(frame, m.a, m.count, m.top, x);
    // m.b is read under the same condition that filled it, so the material B must not change
    // between sampling and drawing.
    if (cam.display.compare == nullptr) return;
    glColor3f(compareColour[0], compareColour[1], compareColour[2]);
    gpuDrawPlotCurve(frame, m.b, m.count, m.top, x);
    gpuDrawPlotLegend(frame, cam, colourA);
}

char* formatShownValue(char* buf, std::size_t size, float v, const displayOptions& o) {
    // Three significant digits: 0.12345 prints as 0.123 and 1234.5 as 1.23e+03.
    std::snprintf(buf, size, "%.3g", o.log ? logValueOf(v) : double(v));
    return buf;
}

void sliceColour(colourMap map, float t, float rgb[3]) {
    // NaN fails t > 0 and becomes 0, so the conversion to an index below always gets a number in
    // range.
    const float u = t > 0 ? (t < 1 ? t : 1) : 0;
    if (map == colourMap::grey) {
        rgb[0] = rgb[1] = rgb[2] = u;
        return;
    }
    // Viridis at 0, 1/8, ..., 1.
    static const float anchors[9][3] = {
        {0.267004f, 0.004874f, 0.329415f}, {0.282623f, 0.140926f, 0.457517f},
        {0.229739f, 0.322361f, 0.545706f}, {0.172719f, 0.448791f, 0.557885f},
        {0.127568f, 0.566949f, 0.550556f}, {0.157851f, 0.683765f, 0.501686f},
        {0.369214f, 0.788888f, 0.382914f}, {0.678489f, 0.863742f, 0.189503f},
        {0.993248f, 0.906157f, 0.143936f}};
    const float x = u * 8;
    // Capped at 7 so that anchors[k + 1] exists: t = 1 gives x = 8, k = 7, f = 1, exactly the last
    // colour. t = 0.3 gives x = 2.4, so k = 2 and a blend four tenths of the way to anchor 3.
    const int k = x >= 8 ? 7 : static_cast<int>(x);
    const float f = x - k;
    for (int c = 0; c < 3; ++c) rgb[c] = anchors[k][c] + f * (anchors[k + 1][c] - anchors[k][c]);
}

// Call with the modelview matrix current or not, but pair each call with endPixelPicture, which
// restores the two matrices only; the viewport and the disabled states stay as set here.
void beginPixelPicture(int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel both ways, unlike the panels, whose units are stretched to the
    // viewport.
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endPixelPicture() {
    // glPopMatrix acts on the current mode, so the drawing in between must leave modelview
    // selected, as beginPixelPicture did.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
