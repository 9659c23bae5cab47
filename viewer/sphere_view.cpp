#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/sphere_image.h"
#include "core/views.h"
#include "viewer/camera.h"
#include "viewer/plot_frame.h"

namespace {

// One material's sphere tone-mapped into the left half's RGB bytes, its square's lower left
// corner at (x0, y0). A scalar model is grey, a measured table's channels its colours.
void placeSphere(brdf& model, const pVect& light, float gain, int side, int x0, int y0, int W,
                 std::vector<float>& radiance, std::vector<std::uint8_t>& rgb) {
    const spherePointLight point(light);
    const int channels = sphereRadiance(model, point, side, gain, true, radiance);
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            double px, py;
            if (!spherePixel(i, j, side, px, py)) continue;
            const float* v = &radiance[(std::size_t(j) * side + i) * channels];
            std::uint8_t* out = &rgb[(std::size_t(y0 + j) * W + x0 + i) * 3];
            for (int c = 0; c < 3; ++c) out[c] = srgbByte(v[channels == 3 ? c : 0]);
        }
    }
}

}  // namespace

void camera::gpuDrawSphere() {
    static std::vector<float> radiance;
    static std::vector<std::uint8_t> rgb;
    const int W = width / 2, H = height;
    const bool two = display.compare != nullptr;
    const int side = sphereViewSide(W, H, two);
    const int cellW = two ? W / 2 : W;
    // The panel's own white around the spheres.
    rgb.assign(std::size_t(W) * H * 3, 255);
    const pVect light = sphereLightDirection(incidentTheta, incidentPhi);
    const float gain = static_cast<float>(std::exp2(double(exposure)));
    const int y0 = (H - side) / 2;
    placeSphere(*currentModel, light, gain, side, (cellW - side) / 2, y0, W, radiance, rgb);
    if (two)
        placeSphere(*display.compare, light, gain, side, cellW + (cellW - side) / 2, y0, W,
                    radiance, rgb);

    // One textured quad over the whole left half, texel for pixel.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, W, H, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);  // counter-clockwise: the panel culls back faces
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(float(W), 0);
    glTexCoord2f(1, 1);
    glVertex2f(float(W), float(H));
    glTexCoord2f(0, 1);
    glVertex2f(0, float(H));
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);

    char text[80];
    glColor3f(0, 0, 0);
    std::snprintf(text, sizeof text, "sphere, point light, exposure %g EV, sRGB", double(exposure));
    gpuPlotText(25, float(H - 20), text);
    if (two) {
        gpuPlotText(float(cellW / 2 - 4), float(y0 > 4 ? y0 - 12 : 4), const_cast<char*>("A"));
        gpuPlotText(float(cellW + cellW / 2 - 4), float(y0 > 4 ? y0 - 12 : 4),
                    const_cast<char*>("B"));
    }
}
