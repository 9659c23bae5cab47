// Time per evaluation of each model's fr, through the model interface as the views call it,
// beside a plain C implementation of the same formulas with the same float and double steps.

#include <benchmark/benchmark.h>

#include <vector>

#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/models/ashikhmin_shirley.h"
#include "brdf/models/blinn_phong.h"
#include "brdf/models/ggx.h"
#include "brdf/models/principled.h"
#include "brdf/models/ward.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"
#include "direction_pairs.h"
#include "math/pfloat.h"
#include "reference_models.h"

namespace {

refDir ref(const pVect& p) {
    return {p.x, p.y, p.z};
}

void runModel(benchmark::State& state, brdf* model) {
    const auto& ps = benchPairs();
    const pVect n(0, 0, 1);
    for (auto _ : state) {
        for (const dirPair& p : ps) benchmark::DoNotOptimize(model->fr(p.in, p.out, n));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ps.size()));
}

template <class F>
void runReference(benchmark::State& state, F f) {
    const auto& ps = benchPairs();
    for (auto _ : state) {
        for (const dirPair& p : ps) {
            benchmark::DoNotOptimize(f(ref(p.in), ref(p.out), refDir{0, 0, 1}));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ps.size()));
}

void frLambert(benchmark::State& s) {
    runModel(s, new rLambert());
}
void frPhong(benchmark::State& s) {
    runModel(s, new rPhong());
}
void frCookTorrance(benchmark::State& s) {
    runModel(s, new rCook());
}
void frOrenNayar(benchmark::State& s) {
    runModel(s, new rOrenNayar());
}

void referenceLambert(benchmark::State& s) {
    runReference(s, [](refDir in, refDir out, refDir n) { return refLambert(0.6f, in, out, n); });
}
void referencePhong(benchmark::State& s) {
    runReference(
        s, [](refDir in, refDir out, refDir n) { return refPhong(0.6f, 0.07f, 50, in, out, n); });
}
void referenceCookTorrance(benchmark::State& s) {
    runReference(
        s, [](refDir in, refDir out, refDir n) { return refCook(0.6f, 0.2f, 0.09f, in, out, n); });
}
void referenceOrenNayar(benchmark::State& s) {
    runReference(
        s, [](refDir in, refDir out, refDir n) { return refOrenNayar(0.6f, 1.0f, in, out, n); });
}

void frGgx(benchmark::State& s) {
    runModel(s, new rGGX());
}
void frBlinnPhong(benchmark::State& s) {
    runModel(s, new rBlinnPhong());
}
void frWard(benchmark::State& s) {
    runModel(s, new rWard());
}
void frAshikhminShirley(benchmark::State& s) {
    runModel(s, new rAshikhminShirley());
}
void frPrincipled(benchmark::State& s) {
    runModel(s, new rPrincipled());
}

void referenceGgx(benchmark::State& s) {
    runReference(
        s, [](refDir in, refDir out, refDir n) { return refGgx(0.6f, 0.04f, 0.1f, in, out, n); });
}
void referenceBlinnPhong(benchmark::State& s) {
    runReference(s, [](refDir in, refDir out, refDir n) {
        return refBlinnPhong(0.6f, 0.07f, 50, in, out, n);
    });
}
void referenceWard(benchmark::State& s) {
    runReference(
        s, [](refDir in, refDir out, refDir n) { return refWard(0.6f, 0.07f, 0.15f, in, out, n); });
}
void referenceAshikhminShirley(benchmark::State& s) {
    runReference(s, [](refDir in, refDir out, refDir n) {
        return refAshikhminShirley(0.6f, 0.04f, 100, in, out, n);
    });
}
void referencePrincipled(benchmark::State& s) {
    static const float p[8] = {0.8f, 0, 0.5f, 0.5f, 0, 0, 1, 0};
    runReference(s, [](refDir in, refDir out, refDir n) { return refPrincipled(p, in, out, n); });
}

BENCHMARK(frLambert);
BENCHMARK(referenceLambert);
BENCHMARK(frPhong);
BENCHMARK(referencePhong);
BENCHMARK(frCookTorrance);
BENCHMARK(referenceCookTorrance);
BENCHMARK(frOrenNayar);
BENCHMARK(referenceOrenNayar);
BENCHMARK(frGgx);
BENCHMARK(referenceGgx);
BENCHMARK(frBlinnPhong);
BENCHMARK(referenceBlinnPhong);
BENCHMARK(frWard);
BENCHMARK(referenceWard);
BENCHMARK(frAshikhminShirley);
BENCHMARK(referenceAshikhminShirley);
BENCHMARK(frPrincipled);
BENCHMARK(referencePrincipled);

}  // namespace

BENCHMARK_MAIN();
