#ifndef LOBESCOPE_VIEWER_PLOT_FRAME_H
#define LOBESCOPE_VIEWER_PLOT_FRAME_H

#include <cstddef>

#include "viewer/camera.h"

// What the cut-plane and cylinder-plane plots share: the frame, its grey background, the
// horizontal angle axis, the vertical value axis with its labels, and the unit texts. All
// positions are panel units (x from 0 to width / 2, y from 0 to height) and are formed in
// single precision unless a comment says otherwise.

// The frame rectangle: lower left corner (x0, y0), width W and height H.
struct plotFrame {
    float x0, y0, W, H;
};
// 25, 29, width / 2 - 40, height - 50: integer arithmetic on the window size, then float.
plotFrame plotFrameOf(const camera& cam);

// Where a value stands: y0 + v * H / top, top being the value the frame's top edge stands for.
float plotValueY(const plotFrame& frame, float v, float top);

// A horizontal axis over angles in degrees: ticks and labels at first, first + step, ... last,
// the angle a placed at x0 + (a + offset) * W / span. A label starts at x(a) + d - 10 with d
// from labelShift, so that the digits sit roughly centred under their tick.
struct angleAxis {
    int first, last, step;
    int offset;
    int span;
    int (*labelShift)(int a);
};
float angleAxisX(const plotFrame& frame, const angleAxis& axis, int a);

// The fractions of the frame height that carry the value ticks and labels: a float that starts
// at 0.1 and grows by 0.1, each sum formed in double and stored as float, while it is at most
// 1.1 in double. The float steps leave the tenth fraction slightly above 1 and the eleventh
// slightly above 1.1, so there are ten. Returns how many were written.
constexpr int maxValueFractions = 16;
int valueFractions(float (&fractions)[maxValueFractions]);

// "%.1f" of the float product f * top: a label shows what the float arithmetic gives, which
// can differ in the last digit from the exact product.
char* formatValueLabel(char* buf, std::size_t size, float f, float top);
// "%2d": 0 prints with one leading space.
char* formatTickLabel(char* buf, std::size_t size, int a);

// The height of decade k above the log display's floor, for a top in display values.
float logDecadeY(const plotFrame& frame, int k, float top);

// Drawing. Texts take the current colour, black once an axis has been drawn.
// A picture of its own in pixel coordinates: the viewport the whole width x height, cleared to
// white, no depth test, lighting or culling, and both matrices pushed with an orthographic
// projection of the pixels; endPixelPicture() pops them again.
void beginPixelPicture(int width, int height);
void endPixelPicture();
void gpuPlotText(float x, float y, char* text);  // at the raster position (x, y)
void gpuDrawPlotBackground(const plotFrame& frame);
// The axis line, its ticks, the unit "deg." and the tick labels, in black.
void gpuDrawAngleAxis(const plotFrame& frame, const angleAxis& axis);
// The axis line, its ticks, the unit "1/sr" and the value labels for a top value, in black.
void gpuDrawValueAxis(const plotFrame& frame, float top);
// The same for the display options: the unit says the weight, and with log on the ticks and
// labels stand at the decades from the floor up to the top.
void gpuDrawValueAxis(const plotFrame& frame, float top, const displayOptions& o);
// The linear axis alone with any unit text (a dimensionless quantity, say), in black.
void gpuDrawLinearValueAxis(const plotFrame& frame, float top, const char* unit);
// The curve of tab's count values, sample k at x(k), in the current colour.
void gpuDrawPlotCurve(const plotFrame& frame, const float* tab, int count, float top,
                      float (*x)(const plotFrame& frame, int k));
// Material A's and B's legend lines in the frame's upper left corner, A in colourA and B in
// compareColour. Draws nothing without a material B.
void gpuDrawPlotLegend(const plotFrame& frame, camera& cam, const float colourA[3]);

// What a plot shows of its materials, the one path both plots take whatever the display
// options: the samples of the current material A in a and, when the camera has a material B,
// B's in b, on one value scale.
struct plotMaterials {
    float* a;
    float* b;   // written only with a material B
    int count;  // samples of each
    float top;  // the larger of the two tops
};
// Fills m.a (and m.b) with sample and sets m.top.
void samplePlotMaterials(const camera& cam, float (*sample)(const camera&, brdf&, float*),
                         plotMaterials& m);
// A's curve in colourA; with a material B, B's over it in compareColour and the legend.
void gpuDrawPlotMaterials(const plotFrame& frame, camera& cam, const plotMaterials& m,
                          float (*x)(const plotFrame& frame, int k), const float colourA[3]);
// A vertical line over the frame's height at x, in the current colour.
void gpuDrawPlotMarker(const plotFrame& frame, float x);

// The value a shown value v stands for, as a label: "%.3g" of v itself, or with log on of the
// value logDisplay maps to v (the slice's colour bar and the polar plot's rings).
char* formatShownValue(char* buf, std::size_t size, float v, const displayOptions& o);

// The slice's colour for t from 0 (lowest) to 1: grey from black to white, or viridis (dark
// blue through green to yellow), linear between nine of its colours; t outside [0, 1] (or NaN,
// as 0) is held at the ends.
void sliceColour(colourMap map, float t, float rgb[3]);

#endif
