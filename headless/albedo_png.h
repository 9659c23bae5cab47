#ifndef LOBESCOPE_HEADLESS_ALBEDO_PNG_H
#define LOBESCOPE_HEADLESS_ALBEDO_PNG_H

#include <string>
#include <vector>

#include "analysis/albedo.h"
#include "headless/image.h"

// The albedo plot (viewer/albedo_plot.h) drawn without a window system, as render draws the
// viewer's frames: the process's headless context of that size (headless/context.h), text with
// the same glyph tables (headless/glyphs.h). On failure: an empty picture (or no bytes) and a
// one-line reason in error.
rgbImage renderAlbedoPlot(const std::vector<albedoSample>& samples, const std::string& label,
                          int width, int height, double tolerance, std::string& error);
std::vector<unsigned char> albedoPlotPng(const std::vector<albedoSample>& samples,
                                         const std::string& label, int width, int height,
                                         double tolerance, std::string& error);

// The albedo over pairs of incident angle and light azimuth, rows as albedoGrid lays them out
// (analysis/albedo.h: samples[i * phi + j] at thetaLabels[i], phiLabels[j]), as a heat map in
// the same context: theta_i across and phi_i up, one cell per row in a colour of a map from
// dark blue through green to yellow over the finite values' range, a cell whose value is not
// finite in grey and one whose error estimate exceeds tolerance outlined in orange; the colour
// bar on the right with the range's ends written at them and rho = 1 marked in red when it lies
// within; the axes' end and middle values from the labels and their names; label at the top.
rgbImage renderAlbedoHeatMap(const std::vector<albedoSample>& samples,
                             const std::vector<std::string>& thetaLabels,
                             const std::vector<std::string>& phiLabels, const std::string& label,
                             int width, int height, double tolerance, std::string& error);
std::vector<unsigned char> albedoHeatMapPng(const std::vector<albedoSample>& samples,
                                            const std::vector<std::string>& thetaLabels,
                                            const std::vector<std::string>& phiLabels,
                                            const std::string& label, int width, int height,
                                            double tolerance, std::string& error);

// The heat map's colour of t in [0, 1] (clamped), red, green and blue in [0, 1].
void albedoHeatColour(double t, float rgb[3]);

#endif
