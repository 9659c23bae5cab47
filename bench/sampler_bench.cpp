// The sampler check lobescope-cli sampler runs, a million draws at one incident angle: for each
// built-in model that has a sampler, and for a cos^1000 lobe about the mirror direction, the
// sharpest density the check must integrate; the expected counts' quadrature alone beside the
// whole check; every core beside one.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "analysis/sampler_check.h"
#include "analysis/sampling.h"
#include "viewer/camera.h"

namespace {

camera& viewer() {
    static camera* cam = new camera(1024, 512, camera::withoutGpu());
    return *cam;
}

// A cos^n lobe about the mirror direction of the light, over the whole sphere.
class lobeSampler : public brdfSampler {
  public:
    explicit lobeSampler(double n) : n_(n) {}
    directionDraw sample(const double wi[3], double u1, double u2) const override {
        const double r[3] = {-wi[0], -wi[1], wi[2]};
        const double c = std::pow(1 - u1, 1 / (n_ + 1)), s = std::sqrt(std::fmax(0.0, 1 - c * c));
        // A frame about r: t normal to r and to +y (r is never +-y here), b = r x t.
        double t[3] = {r[2], 0, -r[0]};
        const double l = std::sqrt(t[0] * t[0] + t[2] * t[2]);
        t[0] /= l, t[2] /= l;
        const double b[3] = {r[1] * t[2], r[2] * t[0] - r[0] * t[2], -r[1] * t[0]};
        const double x = s * std::cos(sampling::twoPi * u2), y = s * std::sin(sampling::twoPi * u2);
        directionDraw d;
        for (int k = 0; k < 3; ++k) d.wo[k] = x * t[k] + y * b[k] + c * r[k];
        d.pdf = pdf(wi, d.wo);
        return d;
    }
    double pdf(const double wi[3], const double wo[3]) const override {
        const double c = -wi[0] * wo[0] - wi[1] * wo[1] + wi[2] * wo[2];
        return c > 0 ? (n_ + 1) / sampling::twoPi * std::pow(c, n_) : 0;
    }

  private:
    double n_;
};

// 0 Lambert, 1 Phong, 2 Cook-Torrance, 3 Oren-Nayar (their own samplers), 4 the cos^1000 lobe
// weighed with Lambert.
struct subject {
    brdf* model;
    std::shared_ptr<const brdfSampler> sampler;
};
bool subjectOf(int k, subject& s) {
    camera& c = viewer();
    brdf* models[] = {c.lambert, c.phong, c.cook, c.orenNayar, c.lambert};
    s.model = models[k];
    if (k == 4) {
        s.sampler = std::make_shared<lobeSampler>(1000);
        return true;
    }
    try {
        s.sampler = samplerFor(*s.model);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void wholeCheck(benchmark::State& state) {
    subject s;
    if (!subjectOf(static_cast<int>(state.range(0)), s)) {
        state.SkipWithError("no sampler");
        return;
    }
    double wi[3];
    samplerLight(45, 180, wi);
    samplerCheckOptions o;
    o.threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(checkSampler(*s.sampler, *s.model, wi, o).albedo);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(o.samples));
}

// The 64 x 128 cells' integrals alone, on one thread.
void expectedCounts(benchmark::State& state) {
    subject s;
    if (!subjectOf(static_cast<int>(state.range(0)), s)) {
        state.SkipWithError("no sampler");
        return;
    }
    double wi[3];
    samplerLight(45, 180, wi);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 128; ++j)
                sum += integratePdfCell(*s.sampler, wi, -1 + i / 32.0, -1 + (i + 1) / 32.0,
                                        j * sampling::twoPi / 128, (j + 1) * sampling::twoPi / 128);
        benchmark::DoNotOptimize(sum);
    }
}

// Threads 0: every usable core; 1: one.
BENCHMARK(wholeCheck)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(expectedCounts)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
