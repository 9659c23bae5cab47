#ifndef LOBESCOPE_HEADLESS_PNG_CODEC_H
#define LOBESCOPE_HEADLESS_PNG_CODEC_H

#include <cstddef>
#include <string>
#include <vector>

#include "headless/image.h"

// The bytes of a PNG file of the picture: 8-bit RGB, not interlaced. Empty, with a one-line
// reason, if libpng fails (an empty picture, or no memory).
std::vector<unsigned char> encodePng(const rgbImage& image, std::string& reason);

// Reads a PNG file of the kind encodePng writes back into a picture, for checking what was
// written. Any other pixel format (grey, palette, alpha, 16 bits) is refused rather than
// converted; libpng's simplified reader would still correct a file that declares a gamma other
// than sRGB's, which encodePng's files never do. False, with a one-line reason, on failure.
bool decodePng(const unsigned char* data, std::size_t size, rgbImage& image, std::string& reason);

#endif
