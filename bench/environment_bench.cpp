// The environment-lit sphere: a 512 x 512 picture of the unit sphere under the built-in sky at
// 64 samples a pixel, for GGX at its defaults and for a full-size measured table, on every core.
// Beside the two-strategy estimator, the material's sampler alone and cosine-weighted draws
// alone at the same count; the noise is the mean relative standard error over the pixels whose
// value (green) is above 1e-6, and "equal noise" is the count each plain estimator would need
// to reach the two-strategy noise (noise falls as 1 / sqrt(samples)), with the time that takes.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "analysis/environment_map.h"
#include "brdf/fr_batch.h"
#include "brdf/merl_file.h"
#include "core/environment_render.h"
#include "core/material.h"
#include "synthetic_measured.h"

namespace {

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double meanRelativeError(const environmentAccumulator& acc) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t p = 0; p < acc.size(); ++p) {
        const pixelEstimate e = acc.at(p);
        if (e.mean.g > 1e-6) {
            sum += e.error.g / e.mean.g;
            ++n;
        }
    }
    return n ? sum / n : 0;
}

void run(const char* label, const material& m, std::shared_ptr<const environmentMap> sky,
         const sphereFrames& sphere) {
    auto t0 = std::chrono::steady_clock::now();
    m.sampler();  // made once per material, before any picture
    std::printf("%s: sampler made in %.3f s\n", label, seconds(t0));
    const std::size_t samples = 64;
    struct strategy {
        const char* name;
        bool map, material;
    };
    double misNoise = 0, misTime = 0;
    for (const strategy& s :
         {strategy{"material + map (MIS)", true, true},
          strategy{"material sampler only", false, true}, strategy{"cosine only", false, false}}) {
        environmentOptions o;
        o.sampleMap = s.map;
        o.sampleMaterial = s.material;
        environmentAccumulator acc(m, sky, sphere.frames, o, sphere.pixels);
        t0 = std::chrono::steady_clock::now();
        acc.addSamples(samples);
        const double t = seconds(t0), noise = meanRelativeError(acc);
        if (s.map) {
            misNoise = noise;
            misTime = t;
            std::printf("  %-22s %zu spp: %.3f s, noise %.4f\n", s.name, samples, t, noise);
        } else {
            const double ratio = (noise / misNoise) * (noise / misNoise);
            std::printf(
                "  %-22s %zu spp: %.3f s, noise %.4f; equal noise: %.0f spp, %.1f s "
                "(%.0f x the MIS time)\n",
                s.name, samples, t, noise, samples * ratio, t * ratio, t * ratio / misTime);
        }
    }
}

}  // namespace

int main() {
    std::printf("environment-lit sphere, 512 x 512, built-in sky, %d threads\n", frBatchThreads());
    const environmentLoad sky = loadEnvironment("default");
    const sphereFrames sphere = sphereFramesFor(512, 512);
    std::printf("%zu pixels on the sphere\n", sphere.frames.size());
    material ggx;
    if (makeModel("ggx", {}, ggx)) return 1;
    run("ggx (defaults)", ggx, sky.map, sphere);
    const std::vector<unsigned char> bytes = cookTorranceMerlBytes();
    const merlLoad table = parseMerlBytes(bytes.data(), bytes.size(), "cook-torrance.binary");
    if (!table) return 1;
    run("measured (full-size table, RGB)",
        makeMeasured(table.table, merlChannel::lum, merlLookup::linear, "cook-torrance.binary"),
        sky.map, sphere);
    return 0;
}
