// The sampler check lobescope-cli sampler runs, a million draws at one incident angle: for each
// built-in model that has a sampler, for a cos^1000 lobe about the mirror direction, the
// sharpest density the check must integrate, and for the samplers tabulated from fr (a model
// file's and a measured table's), whose cells the check takes from their exact integral, beside
// the same samplers with their cells integrated by the quadrature as before; the expected
// counts alone beside the whole check; every core beside one.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/sampler_check.h"
#include "analysis/sampling.h"
#include "analysis/tabulated_sampler.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/model_file.h"
#include "synthetic_measured.h"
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

// A sampler as it is but for its exact cell integral, which it hides: the check integrates its
// pdf by quadrature, as it did every sampler's before the tabulated ones had an integral.
class withoutIntegral : public brdfSampler {
  public:
    explicit withoutIntegral(std::shared_ptr<const brdfSampler> s) : s_(std::move(s)) {}
    directionDraw sample(const double wi[3], double u1, double u2) const override {
        return s_->sample(wi, u1, u2);
    }
    double pdf(const double wi[3], const double wo[3]) const override { return s_->pdf(wi, wo); }

  private:
    std::shared_ptr<const brdfSampler> s_;
};

// The model file models/ggx.lbm and the synthetic Cook-Torrance measured table, each with the
// sampler tabulated from it, made once.
struct tabulatedSubject {
    std::unique_ptr<brdf> model;
    std::shared_ptr<const brdfSampler> sampler;
};
const tabulatedSubject* tabulated(bool measured) {
    static const auto make = [](bool m) {
        auto t = std::make_unique<tabulatedSubject>();
        if (m) {
            const std::vector<unsigned char> bytes = cookTorranceMerlBytes();
            merlLoad r = parseMerlBytes(bytes.data(), bytes.size(), "cook-torrance.binary");
            if (!r) return std::unique_ptr<tabulatedSubject>();
            t->model = std::make_unique<rMeasured>(r.table);
        } else {
            const modelFileLoad load =
                loadModelFile(std::string(LOBESCOPE_MODELS_DIR) + "/ggx.lbm");
            if (!load) return std::unique_ptr<tabulatedSubject>();
            t->model = makeFileModel(load);
        }
        t->sampler = std::make_shared<tabulatedSampler>(*t->model);
        return t;
    };
    static const std::unique_ptr<tabulatedSubject> file = make(false), table = make(true);
    return measured ? table.get() : file.get();
}

// 0 Lambert, 1 Phong, 2 Cook-Torrance, 3 Oren-Nayar (their own samplers), 4 the cos^1000 lobe
// weighed with Lambert; 5 models/ggx.lbm and 7 the measured table, tabulated, their cells
// integrated exactly, and 6 and 8 the same integrated by quadrature.
struct subject {
    brdf* model;
    std::shared_ptr<const brdfSampler> sampler;
};
bool subjectOf(int k, subject& s) {
    if (k >= 5) {
        const tabulatedSubject* t = tabulated(k >= 7);
        if (!t) return false;
        s.model = t->model.get();
        s.sampler = k % 2 ? t->sampler : std::make_shared<withoutIntegral>(t->sampler);
        return true;
    }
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

// The 64 x 128 cells' integrals alone, on one thread, each as the check takes it (the exact
// integral where the sampler has one) to the check's tolerance at 10^6 draws for a cell of the
// mean share, 1e-3 sqrt(1 / (8192 10^6)).
void expectedCounts(benchmark::State& state) {
    subject s;
    if (!subjectOf(static_cast<int>(state.range(0)), s)) {
        state.SkipWithError("no sampler");
        return;
    }
    double wi[3];
    samplerLight(45, 180, wi);
    const double tolerance = 1e-3 * std::sqrt(1.0 / (8192 * 1e6));
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 128; ++j)
                sum += expectedCellShare(*s.sampler, wi, -1 + i / 32.0, -1 + (i + 1) / 32.0,
                                         j * sampling::twoPi / 128, (j + 1) * sampling::twoPi / 128,
                                         tolerance);
        benchmark::DoNotOptimize(sum);
    }
}

// Threads 0: every usable core; 1: one. The tabulated samplers by quadrature (6, 8) on every
// core alone: on one they take half a minute a run.
BENCHMARK(wholeCheck)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 7}, {0, 1}})
    ->Args({6, 0})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(expectedCounts)->DenseRange(0, 5)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
