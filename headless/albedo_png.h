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

#endif
