// The environment-lit sphere: a 512 x 512 picture of the unit sphere under the built-in sky at
// 64 samples a pixel, for GGX at its defaults and for a full-size measured table, on every core.
// Beside the two-strategy estimator, the material's sampler alone and cosine-weighted draws
// alone at the same count. The stated noise is the mean relative standard error over the pixels
// whose value (green) is above 1e-6; the true noise is measured against a reference (run());
// "equal noise" is the count each plain estimator would need to reach the two-strategy true
// noise (noise falls as 1 / sqrt(samples)), with the time that takes.

#include <chrono>
#include <cmath>
#include <cstdint>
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

// Each estimator's true error, beside the error it states: the root mean square of
// (estimate - reference) / reference over every 50th pixel whose reference is above 1e-6, the
// reference being the two-strategy estimate of those pixels at 4096 samples (a pixel's samples
// are keyed by its index, so its 64-sample value is the same in the whole picture and here).
// A single strategy that seldom finds the sun states a small error and misses the sun: only
// the reference shows it.
void run(const char* label, const material& m, std::shared_ptr<const environmentMap> sky,
         const sphereFrames& sphere) {
    auto t0 = std::chrono::steady_clock::now();
    m.sampler();  // made once per material, before any picture
    std::printf("%s: sampler made in %.3f s\n", label, seconds(t0));
    std::vector<surfaceFrame> subset;
    std::vector<std::uint64_t> subsetIds;
    std::vector<std::size_t> subsetAt;
    for (std::size_t p = 0; p < sphere.frames.size(); p += 50) {
        subset.push_back(sphere.frames[p]);
        subsetIds.push_back(sphere.pixels[p]);
        subsetAt.push_back(p);
    }
    environmentAccumulator reference(m, sky, subset, {}, subsetIds);
    t0 = std::chrono::steady_clock::now();
    reference.addSamples(4096);
    std::printf("  reference: %zu pixels at 4096 spp in %.1f s\n", subset.size(), seconds(t0));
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
        const double t = seconds(t0), stated = meanRelativeError(acc);
        double sq = 0;
        std::size_t n = 0;
        for (std::size_t k = 0; k < subset.size(); ++k) {
            const double ref = reference.at(k).mean.g;
            if (ref <= 1e-6) continue;
            const double d = (acc.at(subsetAt[k]).mean.g - ref) / ref;
            sq += d * d;
            ++n;
        }
        const double noise = std::sqrt(sq / double(n));
        std::printf("  %-22s %zu spp: %.3f s, stated noise %.4f, true noise %.4f", s.name, samples,
                    t, stated, noise);
        if (s.map) {
            misNoise = noise;
            misTime = t;
            std::printf("\n");
        } else {
            const double ratio = (noise / misNoise) * (noise / misNoise);
            std::printf("; equal noise: %.0f spp, %.1f s (%.1f x the MIS time)\n", samples * ratio,
                        t * ratio, t * ratio / misTime);
        }
    }
}

}  // namespace

int main() {
    std::printf("environment-lit sphere, 512 x 512, built-in sky, %d threads\n", frBatchThreads());
    const environmentLoad sky = loadEnvironment("default");
    // The sphere view's own frames, as render and view take them.
    const sphereFrames sphere = sphereViewFrames(512);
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
