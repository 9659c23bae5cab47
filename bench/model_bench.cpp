// Time per evaluation of each model's fr, through the model interface as the views call it,
// beside a plain C implementation of the same formulas with the same float and double steps.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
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

// Copies the three components into the plain struct the reference formulas take, so no vector
// class enters their arithmetic.
refDir ref(const pVect& p) {
    return {p.x, p.y, p.z};
}

// One benchmark iteration is a full pass over the shared pairs, so the reported time is for the
// whole set and the item rate gives the cost of one evaluation.
void runModel(benchmark::State& state, brdf* model) {
    const auto& ps = benchPairs();
    const pVect n(0, 0, 1);
    for (auto _ : state) {
        // The result is handed to DoNotOptimize because an unused value would let the compiler
        // drop the call being timed.
        for (const dirPair& p : ps) benchmark::DoNotOptimize(model->fr(p.in, p.out, n));
    }
    // Both factors are widened to 64 bits before they are multiplied, so long runs do not overflow
    // a narrower product.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ps.size()));
}

// Same pairs, normal and item count as runModel, which keeps the two rates comparable. F is each
// lambda's own type, so its body can be inlined here. The conversions through ref are inside the
// timed loop.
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

// The literals here and in the reference functions below have to equal the defaults of the model
// each is paired with; if a default changes, the two timings no longer describe the same surface.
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
    // Static storage lets the lambda read the array without capturing it.
    static const float p[8] = {0.8f, 0, 0.5f, 0.5f, 0, 0, 1, 0};
    runReference(s, [](refDir in, refDir out, refDir n) { return refPrincipled(p, in, out, n); });
}

// 10^6 pairs over the whole upper hemisphere for light and viewer alike, every azimuth, from a
// fixed sequence: an anisotropic model is exercised away from the plane of incidence too.
const std::vector<dirPair>& millionPairs() {
    // Built once, on the first call; later calls return the same vector.
    static const std::vector<dirPair> all = [] {
        std::vector<dirPair> v;
        v.reserve(1000000);
        uint64_t state = 20261231;
        const auto next = [&state] {
            // Unsigned arithmetic wraps modulo 2^64, so the sequence is well defined and repeats
            // from run to run.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Keeps the top 53 bits and divides by 2^53, which a double holds exactly: the result
            // is at least 0 and at most (2^53 - 1) / 2^53, so below 1.
            return double(state >> 11) / 9007199254740992.0;
        };
        const auto upper = [&next] {
            // A uniform height with a uniform azimuth spreads directions evenly over solid angle.
            // The height takes the first number and the azimuth the second; a height of 0.6 gives
            // a radius of 0.8.
            const double z = next(), phi = 2 * M_PI * next(), r = std::sqrt(1 - z * z);
            return pVect(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z));
        };
        while (v.size() < 1000000) {
            const pVect in = upper();
            pVect V = upper();
            // The second direction is stored negated, so its z is zero or below while the first
            // one's is zero or above.
            v.push_back({in, -V});
        }
        return v;
    }();
    return all;
}

// Times a single pass with a monotonic clock. The caller supplies finished pairs, so generating
// them is not counted.
double secondsOver(brdf& model, const std::vector<dirPair>& ps) {
    const pVect n(0, 0, 1);
    const auto began = std::chrono::steady_clock::now();
    for (const dirPair& p : ps) benchmark::DoNotOptimize(model.fr(p.in, p.out, n));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// ggx at alpha_u != alpha_v against ggx at equal roughnesses, 10^6 pairs each, on this thread,
// alternating so that both see the same machine: the counter anisotropic/isotropic is the ratio
// of their times (the anisotropic path's weighted sums against the isotropic one's).
void frGgxAnisotropicVsIsotropic(benchmark::State& s) {
    // Fetched before the loop to keep the first call's construction out of the measurement.
    const auto& ps = millionPairs();
    rGGX isotropic, anisotropic;
    anisotropic.alpha_u = 0.05f;
    anisotropic.alpha_v = 0.3f;
    double tIso = 0, tAniso = 0;
    for (auto _ : s) {
        tIso += secondsOver(isotropic, ps);
        tAniso += secondsOver(anisotropic, ps);
    }
    // A ratio of summed times, not a mean of ratios: 2 s against 3 s gives 1.5 however the
    // iterations split them.
    s.counters["anisotropic/isotropic"] = tAniso / tIso;
    // Total seconds over total evaluations, in nanoseconds: 0.02 s for one iteration of 10^6 pairs
    // is 20 ns.
    s.counters["isotropic ns/pair"] = 1e9 * tIso / (double(s.iterations()) * double(ps.size()));
    s.counters["anisotropic ns/pair"] = 1e9 * tAniso / (double(s.iterations()) * double(ps.size()));
    // Doubled because each iteration evaluates the set once per model.
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(2 * ps.size()));
}

BENCHMARK(frGgxAnisotropicVsIsotropic)->Unit(benchmark::kMillisecond);
// Each model is registered just before its reference, so the two results print next to each other.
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
