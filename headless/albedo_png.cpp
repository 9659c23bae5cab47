/*
 * Makes the context current, draws the plot into it and reads the pixels back; the PNG form
 * encodes that picture, and an empty one stops it before the encoder.
 */
#include "headless/albedo_png.h"

#include <GL/gl.h>

#include <cstdio>

#include "headless/context.h"
#include "headless/glyphs.h"
#include "headless/png_codec.h"
#include "viewer/albedo_plot.h"
#include "viewer/text.h"

rgbImage renderAlbedoPlot(const std::vector<albedoSample>& samples, const std::string& label,
                          int width, int height, double tolerance, std::string& error) {
    if (headlessContextOfSize(width, height, error) == nullptr) return {};
    const characterDrawer drawer = setCharacterDrawer(drawGlyph);
    gpuDrawAlbedoPlot(samples, label.c_str(), width, height, tolerance);
    // Put back before the error check below can return early, so that later text drawing does not
    // stay on drawGlyph.
    setCharacterDrawer(drawer);
    const rgbImage image = readFrame(width, height);
    // Asked after the read-back, so an error still pending from either the drawing or the reading
    // discards the picture.
    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", glError);
        error = std::string("OpenGL reported error ") + code + " while drawing the albedo plot";
        return {};
    }
    return image;
}

std::vector<unsigned char> albedoPlotPng(const std::vector<albedoSample>& samples,
                                         const std::string& label, int width, int height,
                                         double tolerance, std::string& error) {
    const rgbImage image = renderAlbedoPlot(samples, label, width, height, tolerance, error);
    // The reason is already in error, set by the failed drawing.
    if (image.rgb.empty()) return {};
    return encodePng(image, error);
}
