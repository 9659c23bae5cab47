/*
 * Turns what a draw callback produces into plain data that tests can compare: feedback primitives,
 * recorded strings or pixels. The capturing functions take the callback, switch some global state
 * on, run it and switch that state off again, so they work on whichever GL context is current and
 * must not be nested. Pixels come either from the X server, after a swap, or from the back buffer
 * just before one. main opens the window first, because everything here needs a current context.
 */
#include "gl_fixture.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "support/plain_window.h"
#include "viewer/text.h"

namespace gltest {

namespace {

// Polygons are absent because their vertex count is in the buffer itself; they fall to 0 here, as
// pass-through does, and capture reads the count.
size_t verticesOf(GLfloat token) {
    switch (static_cast<int>(token)) {
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            return 1;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            return 2;
        default:
            return 0;
    }
}

Primitive::Kind kindOf(GLfloat token) {
    switch (static_cast<int>(token)) {
        case GL_POINT_TOKEN:
            return Primitive::point;
        case GL_LINE_TOKEN:
            return Primitive::line;
        case GL_LINE_RESET_TOKEN:
            return Primitive::lineReset;
        case GL_POLYGON_TOKEN:
            return Primitive::polygon;
        case GL_BITMAP_TOKEN:
            return Primitive::bitmap;
        case GL_DRAW_PIXEL_TOKEN:
            return Primitive::drawPixel;
        case GL_COPY_PIXEL_TOKEN:
            return Primitive::copyPixel;
        default:
            return Primitive::passThrough;
    }
}

// Non-null only while captureTexts runs; it points at that call's local vector, since the observer
// has no parameter to carry it.
std::vector<Text>* recordedTexts = nullptr;

void recordText(float x, float y, const char* text) {
    if (recordedTexts) recordedTexts->push_back({x, y, text});
}

}  // namespace

std::vector<Primitive> capture(const std::function<void()>& draw) {
    // Room for the largest lobe drawn twice with every vertex in colour.
    static std::vector<GLfloat> buffer(1 << 24);
    // The buffer has to be set before feedback mode is entered; GL rejects the call once in it.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative value on overflow,
    // in which case the loop below does not run and the result is empty.
    const GLint n = glRenderMode(GL_RENDER);
    EXPECT_GE(n, 0) << "feedback buffer overflow";
    std::vector<Primitive> prims;
    const auto vertexAt = [&](GLint i) {
        return Vertex{buffer[i],     buffer[i + 1], buffer[i + 2], buffer[i + 3],
                      buffer[i + 4], buffer[i + 5], buffer[i + 6]};
    };
    // Each record is a token, a count for polygons only, then 7 floats a vertex: a line takes 1 +
    // 14 = 15 floats, a triangle 1 + 1 + 21 = 23. A wrong step would read every later token from
    // the wrong place.
    for (GLint i = 0; i < n;) {
        const GLfloat token = buffer[i++];
        Primitive p{kindOf(token), {}};
        if (p.kind == Primitive::passThrough) {
            // Skips the single value that follows a pass-through token.
            ++i;
        } else {
            const size_t nv =
                p.kind == Primitive::polygon ? static_cast<size_t>(buffer[i++]) : verticesOf(token);
            for (size_t k = 0; k < nv; ++k, i += 7) p.v.push_back(vertexAt(i));
        }
        prims.push_back(std::move(p));
    }
    return prims;
}

size_t count(const std::vector<Primitive>& prims, Primitive::Kind kind) {
    size_t c = 0;
    for (const auto& p : prims) c += p.kind == kind;
    return c;
}

std::vector<Text> captureTexts(const std::function<void()>& draw) {
    std::vector<Text> texts;
    recordedTexts = &texts;
    setTextObserver(recordText);
    draw();
    setTextObserver(nullptr);
    recordedTexts = nullptr;
    return texts;
}

void expectGlClean(const char* where) {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << where;
    GLint mode = 0, modelview = 0, projection = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
    EXPECT_EQ(mode, GL_MODELVIEW) << where;
    EXPECT_EQ(modelview, 1) << where;
    EXPECT_EQ(projection, 1) << where;
}

// Read from the X server rather than with glReadPixels on GL_FRONT: llvmpipe keeps no front
// buffer of its own to read (it reads black), and the server's copy is what a user sees.
std::vector<unsigned char> frontBuffer() {
    return frontBuffer(1024, 512);
}

std::vector<unsigned char> frontBuffer(int width, int height) {
    glFinish();
    Display* dpy = glXGetCurrentDisplay();
    const GLXDrawable win = glXGetCurrentDrawable();
    // Waits until the server has handled the requests sent so far, so the image includes them.
    XSync(dpy, False);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3, 0);
    XImage* image = XGetImage(dpy, win, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        ADD_FAILURE() << "XGetImage failed";
        return pixels;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // X counts rows from the top and the result from the bottom: with height 512, y = 0
            // reads X row 511.
            const unsigned long p = XGetPixel(image, x, height - 1 - y);
            unsigned char* out = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            // The shifts fit pixels laid out as 0xRRGGBB: 0x336699 gives 0x33, 0x66 and 0x99.
            out[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(p & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return pixels;
}

Picture drawAndShow(const std::function<void()>& draw) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    glFinish();
    Picture pic;
    // Must come before the swap, which leaves the back buffer's contents undefined.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1024, 512, GL_RGB, GL_UNSIGNED_BYTE, pic.rgb.data());
    glutSwapBuffers();
    return pic;
}

void withoutWindowContext(const std::function<void()>& f) {
    // Saved before the release, after which these queries would return null.
    Display* dpy = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    const GLXContext context = glXGetCurrentContext();
    glXMakeCurrent(dpy, None, nullptr);
    f();
    glXMakeCurrent(dpy, drawable, context);
}

Rgb frontPixel(int x, int y) {
    const std::vector<unsigned char> all = frontBuffer();
    // Three bytes a pixel, 1024 pixels a row: (2, 1) starts at byte 3078.
    const unsigned char* p = &all[(y * 1024 + x) * 3];
    return {p[0], p[1], p[2]};
}

}  // namespace gltest

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr,
                     "no X display (DISPLAY is unset): these tests draw in a real window\n");
        return 1;
    }
    glutInit(&argc, argv);
    openPlainWindow(1024, 512);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
