#ifndef LOBESCOPE_VIEWER_ALBEDO_PLOT_H
#define LOBESCOPE_VIEWER_ALBEDO_PLOT_H

#include <vector>

#include "analysis/albedo.h"
#include "viewer/plot_frame.h"

// The directional albedo rho(theta_i) (analysis/albedo.h) as a plot in the look of the viewer's
// plots: the grey frame, the angle axis from 0 to 90 degrees with a tick every 10, the value
// axis with its ten labelled ticks, the line rho = 1 in red (above it a model reflects more
// than it receives), the curve in blue and a label in the upper left corner.
//
// The plot fills a viewport of width x height pixels in which a panel unit is one pixel (the
// viewer's plots count half pixels upward; here both axes count whole ones, so the same
// offsets leave the labels more room). Only GL: the caller makes the context current.

// 25, 29, width - 40, height - 50, as the viewer's frame within its panel.
plotFrame albedoPlotFrame(int width, int height);

// The value the frame's top stands for: the smallest whole number at least 1.1 times the
// largest finite rho, and at least 2. Whole numbers make the axis labels (tenths of the top,
// printed to one decimal) exact, and the floor keeps rho = 1 at most half way up.
float albedoPlotTop(const std::vector<albedoSample>& samples);

// Where rho = 1 stands: plotValueY(frame, 1, top), in pixels from the bottom.
float albedoUnitLineY(const plotFrame& frame, float top);
// Where theta_i stands: x0 + theta * W / 90.
float albedoAngleX(const plotFrame& frame, float thetaDeg);

// Clears the viewport to white and draws the plot. Non-finite values break the curve. A row
// whose error estimate exceeds tolerance is marked by a hollow orange (255, 102, 0) square of 7
// pixels about its point, and a line under the label says so. Leaves depth test, lighting and face
// culling off and both matrices as they were.
void gpuDrawAlbedoPlot(const std::vector<albedoSample>& samples, const char* label, int width,
                       int height, double tolerance = albedoToleranceDefault);

#endif
