#ifndef LOBESCOPE_HEADLESS_SAMPLER_PNG_H
#define LOBESCOPE_HEADLESS_SAMPLER_PNG_H

#include <string>
#include <vector>

#include "analysis/sampler_check.h"
#include "headless/image.h"

// The picture of a sampler check (analysis/sampler_check.h), drawn in the process's headless
// context as the albedo plot is: three panels over (phi_o across, cos theta_o up), the draws'
// histogram and the expected counts (the pdf integrated over each cell) on one colour scale, and
// their difference in standard deviations, (observed - expected) / sqrt(expected), from -4 blue
// to +4 red; cells pooled for being expected below 5 are grey there. label heads the picture.
// On failure: an empty picture (or no bytes) and a one-line reason in error.
constexpr int samplerPlotWidth = 1328, samplerPlotHeight = 540;
rgbImage renderSamplerPlot(const samplerCheckResult& result, const std::string& label,
                           std::string& error);
std::vector<unsigned char> samplerPlotPng(const samplerCheckResult& result,
                                          const std::string& label, std::string& error);

#endif
