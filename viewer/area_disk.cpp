#include <GL/glut.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "math/pfloat.h"
#include "viewer/camera.h"
#include "viewer/drawing_path.h"
#include "viewer/sampling.h"
#include "viewer/text.h"

// The right panel: the outgoing hemisphere in the equal-area projection, shaded by the displayed
// value (display.h: fr * brdfScale unless the display options say otherwise; with a material B
// its values fill the lower half, or a whole disk of its own right of A's when either material
// is not symmetric about the plane of incidence: core/plot_directions.h), with its value bar,
// polar-angle circles, rim, axes, direction markers and the traces of the two left plots. One unit
// of the panel is one pixel.

namespace {

// A direction at polar angle theta lies 2 sin(theta / 2) unit lengths from the centre; the
// sine is taken in double and rounded, the product stays float.
int polarRadius(float unit, float thetaDeg) {
    const float half = pFloat::degRad(thetaDeg) / 2;
    return static_cast<int>((2 * unit) * static_cast<float>(std::sin(double(half))));
}

void drawLabel(float x, float h, char* text) {
    renderBitmapString(x, 10, h, GLUT_BITMAP_HELVETICA_10, text);
}

// The border between the two halves of the window, along the panel's left edge.
void drawBorder(int H) {
    glColor3f(0, 0, 0);
    glBegin(GL_LINE_LOOP);
    glVertex2f(1, 0);
    glVertex2f(1, H);
    glEnd();
}

// Ramp from black to the grey of the largest value. Its corners run counter-clockwise so that
// it survives back-face culling; the outline's first corner sits one pixel above the bar.
void drawScaleBar(int W, int H, float maximum) {
    glBegin(GL_POLYGON);
    glColor3f(0, 0, 0);
    glVertex2f(70, H - 10);
    glVertex2f(70, H - 30);
    glColor3f(maximum, maximum, maximum);
    glVertex2f(W - 70, H - 30);
    glVertex2f(W - 70, H - 10);
    glEnd();
    glColor3f(0, 0, 0);
    glBegin(GL_LINE_LOOP);
    glVertex2f(70, H - 9);
    glVertex2f(70, H - 30);
    glVertex2f(W - 70, H - 30);
    glVertex2f(W - 70, H - 10);
    glEnd();
}

// One disk's place in panel pixels (core/plot_directions.h diskLayout), with the panel's size.
struct diskFrame {
    int W, H, cx, cy;
    float S;   // the unit length across
    int span;  // the width 0.4 of which is the cut plane trace's half length
    diskLayout::place at;
    int disk;  // 0: the one disk or A's, 1: B's
};

diskFrame frameOf(const camera& cam, int n) {
    const plotGeometry g = plotGeometryOf(cam);
    const diskLayout::place p = diskLayout::placeOf(g, n);
    const int W = cam.width / 2;
    const int H = cam.height;
    // The one disk's trace reaches 0.4 W, each of two 0.4 of its half panel.
    return {W, H, p.cx, p.cy, p.Sx, p.fixed ? W : W / 2, p, n};
}

// One 4-pixel point per cell inside the disk; returns the largest value met, from 0.
// Colours are not clamped here: GL clamps them, so values of 1 and more show white while the
// maximum (and its label) keeps the true value.
float drawShadedDisk(const camera& cam) {
    // Kept for the life of the process, so that a frame allocates nothing once the window
    // size is known.
    static std::vector<float> values;
    const float maximum = sampleAreaDisk(cam, values);
    const std::vector<diskCell>& cells = areaDiskCells(cam);
    glPointSize(4);
    currentDrawingPath().diskCells(cells.data(), values.data(), cells.size());
    return maximum;
}

void drawScaleLabels(const camera& cam, const diskFrame& f, float maximum, char* label,
                     std::size_t size) {
    if (cam.display.log) {
        // The grey is log-mapped: black stands for the floor, the maximum for the value it maps.
        std::snprintf(label, size, "min=1e-3 (floor)");
        drawLabel(70, f.H - 30, label);
        std::snprintf(label, size, "max=%.3g", logValueOf(maximum));
        drawLabel(f.W - 120, f.H - 30, label);
        return;
    }
    // No minimum is tracked: the bar's black end always stands for 0.
    std::snprintf(label, size, "min=%2.2f", 0.0);
    drawLabel(70, f.H - 30, label);
    std::snprintf(label, size, "max=%2.2f", double(maximum));
    drawLabel(f.W - 120, f.H - 30, label);
}

// With a material B, the letters of the two halves left of the disk: A above the axis in black,
// B below it in B's colour; with two disks, each letter above its disk.
void drawHalfMarks(const camera& cam, const diskFrame& f, char* label, std::size_t size) {
    if (cam.display.compare == nullptr) return;
    const auto letter = [&](bool b, float x, float y) {
        if (b)
            glColor3f(compareColour[0], compareColour[1], compareColour[2]);
        else
            glColor3f(0, 0, 0);
        std::snprintf(label, size, b ? "B" : "A");
        drawLabel(x, y, label);
    };
    if (f.at.fixed) {
        letter(false, 30, f.cy + 100);
        letter(true, 30, f.cy - 80);
        return;
    }
    letter(f.disk == 1, f.cx - 3, f.at.y(450) + 8);
}

// The circles of 20, 45 and 60 degrees, each labelled 10 pixels below its lowest point, then
// the horizon drawn thick: sqrt(2) unit lengths, with a second ring just outside. The label
// heights are those of the 512-pixel panel. A half-size disk of two keeps the labels of 0, 45
// and 90 only: at half the spacing, the 20's would fall on the cone's label and the 60's
// within a line of the 90's.
void drawAngleCircles(camera& cam, const diskFrame& f, char* label, std::size_t size) {
    glColor3f(1, 1, 1);
    glLineWidth(1);
    std::snprintf(label, size, "0");
    drawLabel(f.cx + 2, f.at.y(256), label);
    const struct {
        int degrees;
        float h;
    } circles[] = {{20, 212}, {45, 159}, {60, 128}};
    for (const auto& c : circles) {
        cam.gpuDrawCircle(f.cx, f.cy, polarRadius(f.S, float(c.degrees)));
        if (!f.at.fixed && c.degrees != 45) continue;
        std::snprintf(label, size, "%d", c.degrees);
        drawLabel(f.cx + 2, f.at.y(c.h), label);
    }
    std::snprintf(label, size, "90");
    drawLabel(f.cx + 2, f.at.y(90), label);

    const double rim = f.S * 1.4142135623730951;
    glLineWidth(5);
    cam.gpuDrawCircle(f.cx, f.cy, static_cast<int>(rim));
    cam.gpuDrawCircle(f.cx, f.cy, static_cast<int>(rim + 2));
    glLineWidth(1);
}

// Fixed ends, whatever the panel's size, for the one disk; each of two has them scaled to it.
void drawAxes(const diskFrame& f) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(f.cx, f.at.y(60));
    glVertex2f(f.cx, f.at.y(450));
    glEnd();
    glBegin(GL_LINE_LOOP);
    glVertex2f(f.at.x(60), f.cy);
    glVertex2f(f.at.x(450), f.cy);
    glEnd();
}

// The light's marker (yellow) at its azimuth, the mirror direction's (red) opposite it: light
// from azimuth 180 lies left of the centre. The yellow marker comes second so that it covers
// the red one at normal incidence.
void drawMarkers(const camera& cam, const diskFrame& f) {
    const float half = pFloat::degRad(cam.incidentTheta) / 2;
    const float offset = 2 * f.S * static_cast<float>(std::sin(double(half)));
    double c = 0, s = 0;
    plotDirections::azimuthCosSin(cam.incidentPhi, c, s);
    const float dx = offset * static_cast<float>(c), dy = offset * static_cast<float>(s);
    glPointSize(5);
    glBegin(GL_POINTS);
    glColor3f(1, 0, 0);
    glVertex2f(f.cx - dx, f.cy - dy);
    glColor3f(1, 1, 0);
    glVertex2f(f.cx + dx, f.cy + dy);
    glEnd();
}

// The cut plane seen from above: a diameter at cutPlaneAngle from the mirror side of the plane
// of incidence (+x with the light at azimuth 180), labelled beyond its first end.
void drawCutPlaneTrace(const camera& cam, const diskFrame& f, char* label, std::size_t size) {
    const float mirror = static_cast<float>(plotDirections::oneTurn(double(cam.incidentPhi) + 180));
    const float a = pFloat::degRad(cam.cutPlaneAngle + mirror);
    const float dx = static_cast<float>(std::cos(double(a))) * f.span * 0.4f;
    const float dy = static_cast<float>(std::sin(double(a))) * f.span * 0.4f;
    glColor3f(0, 0, 1);
    glBegin(GL_LINE_STRIP);
    glVertex2f(f.cx + dx, f.cy + dy);
    glVertex2f(f.cx - dx, f.cy - dy);
    glEnd();
    std::snprintf(label, size, "%2.0f", double(cam.cutPlaneAngle));
    drawLabel(f.cx + dx + 3, f.cy + dy + 10, label);
}

// The cone of the cylinder plot: the circle of its polar angle.
void drawCylinderCircle(camera& cam, const diskFrame& f, char* label, std::size_t size) {
    glColor3f(0, 0.7f, 0);
    cam.gpuDrawCircle(f.cx, f.cy, polarRadius(f.S, cam.cylPlaneAngle));
    std::snprintf(label, size, "%2.0f", double(cam.cylPlaneAngle));
    drawLabel(f.cx + 2, f.cy - 20, label);
}

}  // namespace

// Later layers cover earlier ones: everything lies in z = 0 under the less-or-equal depth test.
void camera::gpuDrawBrdfAreaDisk() {
    const diskFrame panel = frameOf(*this, 0);
    char label[50];
    drawBorder(panel.H);
    const float maximum = drawShadedDisk(*this);
    drawScaleBar(panel.W, panel.H, maximum);
    drawScaleLabels(*this, panel, maximum, label, sizeof label);
    const int disks = diskLayout::count(plotGeometryOf(*this));
    for (int n = 0; n < disks; ++n) {
        const diskFrame f = frameOf(*this, n);
        drawAngleCircles(*this, f, label, sizeof label);
        drawAxes(f);
        drawMarkers(*this, f);
        drawCutPlaneTrace(*this, f, label, sizeof label);
        drawCylinderCircle(*this, f, label, sizeof label);
        drawHalfMarks(*this, f, label, sizeof label);
    }
}

void camera::gpuDrawCircle(int x, int y, int radius) {
    // The step is rounded to float once and every angle is a float multiple of it; each vertex
    // is then formed in double and rounded to float, never to whole pixels.
    const float step = static_cast<float>(6.283185307179586 / 100);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 100; ++i) {
        const float angle = float(i) * step;
        glVertex2f(static_cast<float>(x + radius * std::cos(double(angle))),
                   static_cast<float>(y + radius * std::sin(double(angle))));
    }
    glEnd();
}
