// Importance sampling of GGX at its defaults through sampleRows: 2^21 rows a batch, each a draw of
// the visible-normal and cosine mixture and the weight from the float model, on every core the
// process may use; items per second are samples per second, of wall time. Once under one light
// (60 degrees) and once with a light of its own in every row. Floor: 50 million samples a second
// on 15 cores; scripts/bench runs it again on two (taskset -c 0,1).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/sampling.h"
#include "brdf/models/ggx.h"

namespace {

constexpr std::size_t rows = std::size_t(1) << 21;

std::vector<double> uniforms(std::size_t n, std::uint64_t seed) {
    std::vector<double> u(n);
    std::uint64_t x = seed;
    for (double& v : u) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        v = double(x >> 11) * 0x1p-53;
    }
    return u;
}

void run(benchmark::State& state, const std::vector<double>& wi, std::size_t wiStride) {
    rGGX model;
    const auto sampler = samplerFor(model);
    const std::vector<double> u = uniforms(2 * rows, 7);
    std::vector<double> wo(3 * rows), weight(rows), pdf(rows);
    for (auto _ : state) {
        sampleRows(*sampler, model, wi.data(), wiStride, u.data(), rows, wo.data(), weight.data(),
                   pdf.data());
        benchmark::DoNotOptimize(weight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows));
}

void ggxOneLight(benchmark::State& state) {
    const double t = 60 * 3.141592653589793 / 180;
    run(state, {std::sin(t), 0, std::cos(t)}, 0);
}

// Lights uniform over the upper hemisphere, one a row.
void ggxLightPerRow(benchmark::State& state) {
    const std::vector<double> v = uniforms(2 * rows, 11);
    std::vector<double> wi(3 * rows);
    for (std::size_t k = 0; k < rows; ++k) {
        const double z = v[2 * k], r = std::sqrt(1 - z * z), phi = 6.283185307179586 * v[2 * k + 1];
        wi[3 * k] = r * std::cos(phi);
        wi[3 * k + 1] = r * std::sin(phi);
        wi[3 * k + 2] = z;
    }
    run(state, wi, 3);
}

}  // namespace

BENCHMARK(ggxOneLight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ggxLightPerRow)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
