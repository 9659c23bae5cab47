#ifndef LOBESCOPE_TESTS_GL_FIXTURE_H
#define LOBESCOPE_TESTS_GL_FIXTURE_H

// Support for the tests that draw: every test binary in this folder opens one real GLUT window
// (1024 x 512 at (200, 30), titled "Lobescope", RGB, double-buffered, depth) before its tests
// run, and fails at once when there is no display.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gltest {

struct Vertex {
    float x, y, z;     // window coordinates
    float r, g, b, a;  // colour
};

// One item of the GL feedback buffer. Line loops and strips arrive as separate segments (this
// Mesa sends no line-reset tokens, so a new loop shows only where a segment does not start at
// the last one's end), polygons after clipping and back-face culling (and split into
// triangles), and every bitmap character as a bitmap with its raster position.
struct Primitive {
    enum Kind { point, line, lineReset, polygon, bitmap, drawPixel, copyPixel, passThrough };
    Kind kind;
    std::vector<Vertex> v;
};

// Runs draw in feedback mode (GL_3D_COLOR) and returns what reached the rasteriser.
std::vector<Primitive> capture(const std::function<void()>& draw);

// Counts the primitives of one kind.
size_t count(const std::vector<Primitive>& prims, Primitive::Kind kind);

// Texts drawn by renderBitmapString while draw runs, with their raster positions.
struct Text {
    float x, y;
    std::string text;
};
std::vector<Text> captureTexts(const std::function<void()>& draw);

// Expects no GL error, the matrix mode at modelview and both matrix stacks at depth 1.
void expectGlClean(const char* where);

// Reads the RGB of one pixel (window coordinates, origin lower left) as the window shows it
// after the last swap.
struct Rgb {
    int r, g, b;
};
Rgb frontPixel(int x, int y);
// The whole window as it shows, row by row from the bottom, 3 bytes a pixel.
std::vector<unsigned char> frontBuffer();
// The same for the current window of another size.
std::vector<unsigned char> frontBuffer(int width, int height);

// Runs f with the current window's GL context released from this thread, so that a context
// of another API (an EGL one) can be made current in it, then makes the window's current again.
void withoutWindowContext(const std::function<void()>& f);

// A picture of the whole window, row by row from the bottom, 3 bytes a pixel.
struct Picture {
    std::vector<unsigned char> rgb = std::vector<unsigned char>(1024 * 512 * 3);
    Rgb at(int x, int y) const {
        const unsigned char* p = &rgb[3 * (y * 1024 + x)];
        return {p[0], p[1], p[2]};
    }
};
// Runs draw on a cleared window and returns the finished frame as it shows once swapped in,
// read from the back buffer just before the swap, which then follows.
Picture drawAndShow(const std::function<void()>& draw);

}  // namespace gltest

#endif
