#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "brdf/measured.h"
#include "core/environment_render.h"
#include "core/material.h"
#include "core/sphere_image.h"
#include "core/views.h"
#include "viewer/camera.h"
#include "viewer/plot_frame.h"

namespace {

// One material's tone-mapped radiance (side * side * channels, rows from the bottom) into the
// left half's RGB bytes, its square's lower left corner at (x0, y0).
void placeImage(const std::vector<float>& radiance, int channels, int side, int x0, int y0, int W,
                std::vector<std::uint8_t>& rgb) {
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

// One material's sphere under the point light into the left half's RGB bytes, its square's
// lower left corner at (x0, y0). A scalar model is grey, a measured table's channels its colours.
void placeSphere(brdf& model, const pVect& light, float gain, int side, int x0, int y0, int W,
                 std::vector<float>& radiance, std::vector<std::uint8_t>& rgb) {
    const spherePointLight point(light);
    const int channels = sphereRadiance(model, point, side, gain, true, radiance);
    placeImage(radiance, channels, side, x0, y0, W, rgb);
}

// The parameter values a model holds, as text: a key press that changes one is a new state.
std::string heldParams(brdf& model) {
    std::string s;
    if (const modelParams* decl = model.params())
        for (const paramDecl& p : decl->params) s += std::to_string(p.get(model)) + " ";
    return s;
}

// The camera's model as a material for the estimator, not owning it: the sums are started
// again whenever the model changes, and the camera outlives them.
material materialOf(brdf* model) {
    const bool measured = dynamic_cast<const rMeasured*>(model) != nullptr;
    return material::wrap(std::shared_ptr<brdf>(model, [](brdf*) {}),
                          measured ? material::source::measured : material::source::model, "");
}

}  // namespace

// What the sums were taken for, and the sums of A's sphere and B's.
struct environmentProgress {
    brdf *a = nullptr, *b = nullptr;
    std::string aParams, bParams;
    const environmentMap* map = nullptr;
    float rotate = 0;
    int side = 0;
    std::uint64_t seed = 0;
    std::unique_ptr<environmentSphere> sphereA, sphereB;
    double roundSeconds = 0;  // the last round's time a sample, for the next round's size

    bool same(const camera& c, int s) const {
        return a == c.currentModel && b == c.display.compare && map == c.environment.get() &&
               rotate == c.envRotate && side == s && seed == c.seed &&
               aParams == heldParams(*c.currentModel) &&
               bParams == (b ? heldParams(*b) : std::string());
    }
};

namespace {

// The sums for the camera's state, kept or started again, then taken further: all of spp at
// once for a picture, or one round toward it in a window, sized to take some 40 ms.
environmentProgress& refineEnvironment(camera& cam, int side) {
    std::shared_ptr<environmentProgress>& p = cam.envProgress;
    if (!p || !p->same(cam, side)) {
        p = std::make_shared<environmentProgress>();
        p->a = cam.currentModel;
        p->b = cam.display.compare;
        p->aParams = heldParams(*cam.currentModel);
        p->bParams = p->b ? heldParams(*p->b) : std::string();
        p->map = cam.environment.get();
        p->rotate = cam.envRotate;
        p->side = side;
        p->seed = cam.seed;
        const auto turned = turnedMap(cam.environment, cam.envRotate);
        p->sphereA = std::make_unique<environmentSphere>(materialOf(p->a), turned, side, cam.seed);
        if (p->b)
            p->sphereB =
                std::make_unique<environmentSphere>(materialOf(p->b), turned, side, cam.seed);
    }
    const std::size_t done = p->sphereA->samples(), goal = std::size_t(cam.spp);
    if (done >= goal) return *p;
    std::size_t round = goal - done;
    if (cam.refineByRounds) {
        const double budget = 0.04;
        round = p->roundSeconds > 0 ? std::size_t(budget / p->roundSeconds) : 1;
        round = std::max<std::size_t>(1, std::min(round, goal - done));
    }
    const auto start = std::chrono::steady_clock::now();
    p->sphereA->addSamples(round);
    if (p->sphereB) p->sphereB->addSamples(round);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    p->roundSeconds = took.count() / double(round);
    return *p;
}

// The environment's name as the caption shows it: a file by its last component.
std::string shownEnvironment(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

bool camera::environmentRefining() const {
    return environment && leftHalfView() == leftHalf::sphere &&
           (!envProgress || envProgress->sphereA->samples() < std::size_t(spp) ||
            !envProgress->same(*this, envProgress->side));
}

std::size_t camera::environmentSamples() const {
    return envProgress ? envProgress->sphereA->samples() : 0;
}

double camera::environmentNoise() const {
    if (!envProgress) return 0;
    const double a = envProgress->sphereA->noise();
    if (!envProgress->sphereB) return a;
    return (a + envProgress->sphereB->noise()) / 2;
}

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
    if (environment) {
        const environmentProgress& p = refineEnvironment(*this, side);
        p.sphereA->rgbImage(gain, radiance);
        placeImage(radiance, 3, side, (cellW - side) / 2, y0, W, rgb);
        if (two) {
            p.sphereB->rgbImage(gain, radiance);
            placeImage(radiance, 3, side, cellW + (cellW - side) / 2, y0, W, rgb);
        }
    } else {
        placeSphere(*currentModel, light, gain, side, (cellW - side) / 2, y0, W, radiance, rgb);
        if (two)
            placeSphere(*display.compare, light, gain, side, cellW + (cellW - side) / 2, y0, W,
                        radiance, rgb);
    }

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

    char text[200];
    glColor3f(0, 0, 0);
    if (environment)
        std::snprintf(text, sizeof text,
                      "sphere, environment %s, turned %g, %zu/%d samples, noise %.3g, "
                      "exposure %g EV, sRGB",
                      shownEnvironment(environmentName).c_str(), double(envRotate),
                      environmentSamples(), spp, environmentNoise(), double(exposure));
    else
        std::snprintf(text, sizeof text, "sphere, point light, exposure %g EV, sRGB",
                      double(exposure));
    gpuPlotText(25, float(H - 20), text);
    if (two) {
        gpuPlotText(float(cellW / 2 - 4), float(y0 > 4 ? y0 - 12 : 4), const_cast<char*>("A"));
        gpuPlotText(float(cellW + cellW / 2 - 4), float(y0 > 4 ? y0 - 12 : 4),
                    const_cast<char*>("B"));
    }
}
