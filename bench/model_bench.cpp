// Time per evaluation of each model's fr, through the model interface as the views call it,
// beside a plain C implementation of the same formulas with the same float and double steps.

#include <benchmark/benchmark.h>

#include <vector>

#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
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

BENCHMARK(frLambert);
BENCHMARK(referenceLambert);
BENCHMARK(frPhong);
BENCHMARK(referencePhong);
BENCHMARK(frCookTorrance);
BENCHMARK(referenceCookTorrance);
BENCHMARK(frOrenNayar);
BENCHMARK(referenceOrenNayar);

}  // namespace

BENCHMARK_MAIN();
