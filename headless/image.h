#ifndef LOBESCOPE_HEADLESS_IMAGE_H
#define LOBESCOPE_HEADLESS_IMAGE_H

#include <cstddef>
#include <vector>

// A picture as a PNG holds it: rows from the top down, 3 bytes (red, green, blue) a pixel,
// no padding between rows.
struct rgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at(int x, int y) const {  // y counted from the top
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// Reads the current read buffer of the current context, width x height from its lower left
// corner, turning GL's bottom-up rows into top-down ones.
rgbImage readFrame(int width, int height);

// The window's left half (the 3D view or the two plots), x in [0, width / 2) as the frame lays
// it out, or its right half (the area disk and the information), the rest: with an odd width
// the right half has the one column more.
enum class panel { whole, left, right };
rgbImage cropPanel(const rgbImage& image, panel which);

#endif
