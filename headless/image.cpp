/*
 * Copies a drawn frame out of OpenGL and cuts panels from it. readFrame packs the pixels tightly
 * and flips them, so cropPanel can copy a run of bytes from each row; both return pictures that
 * own their pixels.
 */
#include "headless/image.h"

#include <GL/gl.h>

#include <cstring>

rgbImage readFrame(int width, int height) {
    rgbImage image;
    image.width = width;
    image.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    image.rgb.resize(row * height);
    glFinish();
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // GL's default alignment of 4 would pad rows: at width 5, each 15-byte row would take 16,
    // shifting the rows after it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    glPopClientAttrib();
    // GL's rows run bottom up: swapped in place, top and bottom, through one row of room.
    std::vector<unsigned char> spare(row);
    for (int y = 0, z = height - 1; y < z; ++y, --z) {
        unsigned char* top = &image.rgb[row * y];
        unsigned char* bottom = &image.rgb[row * z];
        std::memcpy(spare.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, spare.data(), row);
    }
    return image;
}

rgbImage cropPanel(const rgbImage& image, panel which) {
    if (which == panel::whole) return image;
    const int half = image.width / 2;
    const int first = which == panel::left ? 0 : half;
    rgbImage out;
    // Width 101 gives half = 50: left takes columns 0 to 49, right the 51 from column 50.
    out.width = which == panel::left ? half : image.width - half;
    out.height = image.height;
    const std::size_t row = static_cast<std::size_t>(out.width) * 3;
    out.rgb.resize(row * image.height);
    for (int y = 0; y < image.height; ++y) std::memcpy(&out.rgb[row * y], image.at(first, y), row);
    return out;
}
