// The companion program's picture of a state: its own headless context (one per window size,
// kept for the process), the viewer's fixed GL state set in it, one frame, the panel asked for,
// PNG bytes.

#include "headless/render_png.h"

#include <GL/gl.h>

#include <cstdio>

#include "headless/context.h"
#include "headless/png_codec.h"
#include "headless/render.h"

namespace {

panel panelOf(renderPanel p) {
    switch (p) {
        case renderPanel::left:
            return panel::left;
        case renderPanel::right:
            return panel::right;
        case renderPanel::both:
            break;
    }
    return panel::whole;
}

}  // namespace

rgbImage renderPanelFrame(camera& cam, renderPanel which, std::string& error) {
    headlessContext* context = headlessContextOfSize(cam.width, cam.height, error);
    if (context == nullptr) return {};
    // The state the viewer's window gets once, set again for every frame: the context may have
    // drawn for another camera of the same size.
    cam.gpuInit();
    rgbImage frame = renderFrame(cam);
    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", glError);
        error = std::string("OpenGL reported error ") + code + " while drawing the frame";
        return {};
    }
    if (which == renderPanel::both) return frame;  // moved, not copied
    return cropPanel(frame, panelOf(which));
}

std::vector<unsigned char> renderPng(camera& cam, renderPanel which, std::string& error) {
    const rgbImage picture = renderPanelFrame(cam, which, error);
    if (picture.rgb.empty()) return {};
    return encodePng(picture, error);
}
