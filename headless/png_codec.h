#ifndef LOBESCOPE_HEADLESS_PNG_CODEC_H
#define LOBESCOPE_HEADLESS_PNG_CODEC_H

#include <cstddef>
#include <string>
#include <vector>

#include "headless/image.h"

// A text chunk: a keyword of 1 to 79 printable Latin-1 characters, and its text.
struct pngText {
    std::string key, text;
};

// The bytes of a PNG file of the picture: 8-bit RGB, not interlaced, with the texts as
// uncompressed tEXt chunks before the pixels (so that a reader finds them without decoding
// the image). Empty, with a one-line reason, if libpng fails (an empty picture, a keyword it
// refuses, or no memory).
std::vector<unsigned char> encodePng(const rgbImage& image, std::string& reason,
                                     const std::vector<pngText>& texts = {});

// The text chunks (tEXt, zTXt and iTXt) a PNG file in memory carries before its pixels, in
// file order. False, with a one-line reason, when it is not a readable PNG.
bool readPngText(const unsigned char* data, std::size_t size, std::vector<pngText>& texts,
                 std::string& reason);

// Reads a PNG file of the kind encodePng writes back into a picture, for checking what was
// written. Any other pixel format (grey, palette, alpha, 16 bits) is refused rather than
// converted; libpng's simplified reader would still correct a file that declares a gamma other
// than sRGB's, which encodePng's files never do. False, with a one-line reason, on failure.
bool decodePng(const unsigned char* data, std::size_t size, rgbImage& image, std::string& reason);

#endif
