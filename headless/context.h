#ifndef LOBESCOPE_HEADLESS_CONTEXT_H
#define LOBESCOPE_HEADLESS_CONTEXT_H

#include <memory>
#include <string>

// An OpenGL context without any window system: EGL on Mesa's surfaceless platform, drawing
// into a pbuffer of a fixed size. Its buffers are those the viewer's GLUT window gets (RGB,
// double-buffered, depth) under a 24-bit X server: 8 bits for each of red, green and blue, no
// alpha, a 32-bit depth buffer, no stencil. A pbuffer rather than a framebuffer object, because
// Mesa rasterises into window-system buffers with y running down and into framebuffer objects
// with y running up, and the two round edges and interpolate colours differently: only a
// window-system buffer gives the window's pixels. Its back buffer is the one drawn and read.
class headlessContext {
  public:
    // Creates a width x height context and makes it current on the calling thread. On failure
    // returns null and a one-line reason, and never exits.
    static std::unique_ptr<headlessContext> create(int width, int height, std::string& reason);
    ~headlessContext();
    headlessContext(const headlessContext&) = delete;
    headlessContext& operator=(const headlessContext&) = delete;

    // Makes this context current on the calling thread again (the viewport starts over the
    // whole buffer, as a window's does). False if EGL refuses.
    bool makeCurrent();
    // Leaves no EGL context current on the calling thread (another API's context, such as a
    // GLX window's, can only be made current once this one is released).
    void release();

    int width() const { return width_; }
    int height() const { return height_; }

  private:
    headlessContext(int width, int height);

    int width_, height_;
    // The EGLSurface and EGLContext, pointers in EGL's own headers.
    void* surface_ = nullptr;
    void* context_ = nullptr;
};

// The process's context of a size: created on first use and kept until the process ends, made
// current on every call, so that a sweep of many frames of one size draws them all in one
// context. Null, with a one-line reason, if it cannot be created (a later call tries again).
headlessContext* headlessContextOfSize(int width, int height, std::string& reason);

// The largest picture a headless context of this machine draws, EGL's largest pbuffer for the
// configuration the contexts use: asked once (opening the display that the first context then
// uses), kept for the process. False with a reason when EGL cannot say.
bool headlessDrawingLimit(int& maxWidth, int& maxHeight, std::string& reason);

// Leaves no headless context current on the calling thread, so that a window's GLX context can
// be made current in it again.
void releaseHeadlessContext();

#endif
