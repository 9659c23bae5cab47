#include "headless/context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ' ';
        if (starts && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

// EGL has one initialisation per display and the surfaceless display is the same for every
// context of the process, so it is terminated only when the last one goes.
EGLDisplay display = EGL_NO_DISPLAY;
int liveSurfaces = 0;

EGLDisplay openDisplay(std::string& reason) {
    if (display != EGL_NO_DISPLAY) return display;
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(client, "EGL_MESA_platform_surfaceless")) {
        reason = "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return EGL_NO_DISPLAY;
    }
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        reason = "EGL lacks eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || eglInitialize(d, &major, &minor) != EGL_TRUE) {
        reason = "EGL could not initialise its surfaceless display";
        return EGL_NO_DISPLAY;
    }
    display = d;
    return display;
}

// Exactly the buffers of the viewer's window: freeglut asks GLX for RGB with at least one
// depth bit and gets 8 bits a colour, no alpha and the deepest depth buffer, 32 bits, without
// stencil. The depth precision decides which of two nearly coincident fragments passes the
// less-or-equal test, so it must be the same. (Asking eglChooseConfig for minimum sizes would
// put deeper colour first; the match is picked by hand.)
bool chooseConfig(EGLDisplay d, EGLConfig& chosen) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_NONE};
    EGLint n = 0;
    if (eglChooseConfig(d, wanted, nullptr, 0, &n) != EGL_TRUE || n < 1) return false;
    std::vector<EGLConfig> configs(static_cast<size_t>(n));
    if (eglChooseConfig(d, wanted, configs.data(), n, &n) != EGL_TRUE) return false;
    const EGLint exact[][2] = {{EGL_RED_SIZE, 8},   {EGL_GREEN_SIZE, 8},  {EGL_BLUE_SIZE, 8},
                               {EGL_ALPHA_SIZE, 0}, {EGL_DEPTH_SIZE, 32}, {EGL_STENCIL_SIZE, 0},
                               {EGL_SAMPLES, 0}};
    for (EGLint i = 0; i < n; ++i) {
        bool match = true;
        for (const auto& [attribute, value] : exact) {
            EGLint v = -1;
            match = match && eglGetConfigAttrib(d, configs[i], attribute, &v) && v == value;
        }
        if (match) {
            chosen = configs[i];
            return true;
        }
    }
    return false;
}

}  // namespace

headlessContext::headlessContext(int width, int height) : width_(width), height_(height) {}

std::unique_ptr<headlessContext> headlessContext::create(int width, int height,
                                                         std::string& reason) {
    if (width < 1 || height < 1) {
        reason = "a headless context needs a size of at least 1 x 1, not " + std::to_string(width) +
                 " x " + std::to_string(height);
        return nullptr;
    }
    EGLDisplay d = openDisplay(reason);
    if (d == EGL_NO_DISPLAY) return nullptr;
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        reason = "EGL offers no desktop OpenGL";
        return nullptr;
    }
    EGLConfig config = nullptr;
    if (!chooseConfig(d, config)) {
        reason = "EGL has no configuration of 8-bit RGB without alpha and a 32-bit depth buffer";
        return nullptr;
    }

    int maxW = 0, maxH = 0;
    if (!headlessDrawingLimit(maxW, maxH, reason)) return nullptr;
    if (width > maxW || height > maxH) {
        reason = "a headless picture is at most " + std::to_string(maxW) + " x " +
                 std::to_string(maxH) + " pixels, not " + std::to_string(width) + " x " +
                 std::to_string(height);
        return nullptr;
    }

    std::unique_ptr<headlessContext> c(new headlessContext(width, height));
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    c->surface_ = eglCreatePbufferSurface(d, config, size);
    if (c->surface_ == EGL_NO_SURFACE) {
        reason = "EGL could not create a " + std::to_string(width) + " x " +
                 std::to_string(height) + " drawing surface";
        return nullptr;
    }
    ++liveSurfaces;
    // No version asked for: the highest compatibility profile, in which the fixed-function
    // drawing of the views works unchanged.
    c->context_ = eglCreateContext(d, config, EGL_NO_CONTEXT, nullptr);
    if (c->context_ == EGL_NO_CONTEXT) {
        reason = "EGL could not create an OpenGL context";
        return nullptr;
    }
    if (!c->makeCurrent()) {
        reason = "EGL could not make the new context current";
        return nullptr;
    }
    return c;
}

bool headlessContext::makeCurrent() {
    return eglMakeCurrent(display, surface_, surface_, context_) == EGL_TRUE;
}

void headlessContext::release() {
    if (context_ != EGL_NO_CONTEXT && eglGetCurrentContext() == context_)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

headlessContext::~headlessContext() {
    release();
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display, context_);
    if (surface_ == EGL_NO_SURFACE) return;
    eglDestroySurface(display, surface_);
    if (--liveSurfaces == 0) {
        eglTerminate(display);
        display = EGL_NO_DISPLAY;
    }
}

bool headlessDrawingLimit(int& maxWidth, int& maxHeight, std::string& reason) {
    static int width = 0, height = 0;
    if (width == 0) {
        EGLDisplay d = openDisplay(reason);
        if (d == EGL_NO_DISPLAY) return false;
        EGLConfig config = nullptr;
        if (!chooseConfig(d, config)) {
            reason =
                "EGL has no configuration of 8-bit RGB without alpha and a 32-bit depth buffer";
            return false;
        }
        EGLint w = 0, h = 0;
        if (eglGetConfigAttrib(d, config, EGL_MAX_PBUFFER_WIDTH, &w) != EGL_TRUE ||
            eglGetConfigAttrib(d, config, EGL_MAX_PBUFFER_HEIGHT, &h) != EGL_TRUE) {
            reason = "EGL does not tell the largest drawing surface";
            return false;
        }
        width = w;
        height = h;
    }
    maxWidth = width;
    maxHeight = height;
    return true;
}

headlessContext* headlessContextOfSize(int width, int height, std::string& reason) {
    // Never destroyed: the contexts end with the process, and EGL is never terminated, because
    // terminating it unloads Mesa's driver and strands the few blocks the driver keeps to
    // the end, which a leak checker then reports without a name to tell them by.
    static auto& contexts = *new std::map<std::pair<int, int>, std::unique_ptr<headlessContext>>;
    std::unique_ptr<headlessContext>& c = contexts[{width, height}];
    if (c) {
        if (c->makeCurrent()) return c.get();
        reason = "EGL could not make the " + std::to_string(width) + " x " +
                 std::to_string(height) + " context current again";
        return nullptr;
    }
    c = headlessContext::create(width, height, reason);
    return c.get();
}

void releaseHeadlessContext() {
    if (display != EGL_NO_DISPLAY)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
