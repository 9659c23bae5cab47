// Time per evaluation of each model's fr, through the model interface as the views call it,
// beside a plain C implementation of the same formulas with the same float and double steps.

#include <benchmark/benchmark.h>

#include <vector>

#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"
#include "math/pfloat.h"
#include "reference_models.h"

namespace {

struct dirPair {
    pVect in, out;
};

// Light from 0 to 89 degrees in the plane of azimuth 180, views over the upper hemisphere:
// the mix of mirror, retro and off-plane pairs that a frame evaluates.
const std::vector<dirPair>& pairs() {
    static const std::vector<dirPair> all = [] {
        std::vector<dirPair> v;
        const pVect origin(0, 0, 0);
        for (int ti : {0, 15, 30, 45, 60, 75, 89}) {
            pVect L;
            L.setSphereVertex(pFloat::degRad(float(ti)), pFloat::degRad(180), origin, 1);
            for (int to = 0; to < 90; to += 8) {
                for (int po = 0; po < 360; po += 30) {
                    pVect V;
                    V.setSphereVertex(pFloat::degRad(float(to)), pFloat::degRad(float(po)), origin,
                                      1);
                    v.push_back({L, -V});
                }
            }
        }
        return v;
    }();
    return all;
}

refDir ref(const pVect& p) {
    return {p.x, p.y, p.z};
}

void runModel(benchmark::State& state, brdf* model) {
    const auto& ps = pairs();
    const pVect n(0, 0, 1);
    for (auto _ : state) {
        for (const dirPair& p : ps) benchmark::DoNotOptimize(model->fr(p.in, p.out, n));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ps.size()));
}

template <class F>
void runReference(benchmark::State& state, F f) {
    const auto& ps = pairs();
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
