// The whole albedo table (0 to 90 degrees in steps of 1, 91 angles, at the default tolerance
// 1e-4, every core the process may use) for each model at its defaults and at its sharpest
// parameters, and the states of the numpy reference (bench/albedo_reference.py): Phong
// n = 10^4, Cook-Torrance at its defaults, m = 0.01 and m = 1, Oren-Nayar sigma = pi/2.
// bench/albedo_compare.sh runs it alternating with that reference, on all cores and on two.
// Two measured tables, integrated cell by cell (scripts/bench runs them on two cores as well):
// the synthetic Cook-Torrance file of the measured benchmarks, and random values with 5 % of
// the bins unmeasured (a kink at every cell centre, the hardest table for the rule).
#include <benchmark/benchmark.h>

#include <random>

#include "analysis/albedo.h"
#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/models/ashikhmin_shirley.h"
#include "brdf/models/blinn_phong.h"
#include "brdf/models/ggx.h"
#include "brdf/models/principled.h"
#include "brdf/models/ward.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"
#include "synthetic_measured.h"

namespace {

void table(benchmark::State& state, brdf& model) {
    for (auto _ : state) {
        std::vector<albedoSample> t = albedoTable(model, 0, 90, 1);
        benchmark::DoNotOptimize(t.data());
    }
}

void lambertDefault(benchmark::State& s) {
    rLambert m;
    table(s, m);
}
void phongDefault(benchmark::State& s) {
    rPhong m;
    table(s, m);
}
void phongSharp(benchmark::State& s) {
    rPhong m;
    m.n = 10000;
    table(s, m);
}
void phongReference(benchmark::State& s) {
    rPhong m;
    m.Kd = 1e-6f;
    m.Ks = 0.999f;
    m.n = 10000;
    table(s, m);
}
void cookRough(benchmark::State& s) {
    rCook m;
    m.m = 1;
    table(s, m);
}
void cookDefault(benchmark::State& s) {
    rCook m;
    table(s, m);
}
void cookSharp(benchmark::State& s) {
    rCook m;
    m.m = 0.01f;
    table(s, m);
}
// The sharpest lobes with all the reflectance in them, where the relative accuracy is hardest.
void phongAllSpecular(benchmark::State& s) {
    rPhong m;
    m.Kd = 1e-6f;
    m.Ks = 0.999999f;
    m.n = 20000;
    table(s, m);
}
void cookAllSpecular(benchmark::State& s) {
    rCook m;
    m.Kd = 1e-6f;
    m.sqrtFo = 0.999999f;
    m.m = 0.01f;
    table(s, m);
}
void orenDefault(benchmark::State& s) {
    rOrenNayar m;
    table(s, m);
}
void orenSharp(benchmark::State& s) {
    rOrenNayar m;
    m.sigma = 1.57079637f;
    table(s, m);
}

// The sharpest declared states of the five further models, all specular.
void ggxSharp(benchmark::State& s) {
    rGGX m;
    m.Kd = 0;
    m.F0 = 1;
    m.alpha_u = m.alpha_v = 0.001f;
    table(s, m);
}
void blinnPhongSharp(benchmark::State& s) {
    rBlinnPhong m;
    m.Kd = 0;
    m.Ks = 1;
    m.n = 1e6f;
    table(s, m);
}
void wardSharp(benchmark::State& s) {
    rWard m;
    m.Kd = 0;
    m.Ks = 1;
    m.alpha_x = m.alpha_y = 0.001f;
    table(s, m);
}
void ashikhminShirleySharp(benchmark::State& s) {
    rAshikhminShirley m;
    m.Rd = 0;
    m.Rs = 1;
    m.nu = m.nv = 1e6f;
    table(s, m);
}
void principledSharp(benchmark::State& s) {
    rPrincipled m;
    m.metallic = 1;
    m.roughness = 0;
    table(s, m);
}

std::shared_ptr<const merlTable> tableOf(const std::vector<unsigned char>& bytes) {
    return parseMerlBytes(bytes.data(), bytes.size(), "bench.binary").table;
}
void measuredCook(benchmark::State& s) {
    rMeasured m(tableOf(cookTorranceMerlBytes()));
    table(s, m);
}
void measuredRandom(benchmark::State& s) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> bin(merlWriter::bins);
    for (double& v : bin) v = u(rng) < 0.05 ? -1 : 1 + 2999 * u(rng);
    rMeasured m(tableOf(merlWriter::fileBytes(merlWriter::storedNumbers(
        [&](int ih, int id, int ip, int) { return bin[merlWriter::bin(ih, id, ip)]; }))));
    table(s, m);
}

}  // namespace

BENCHMARK(lambertDefault)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(phongDefault)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(phongSharp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(phongReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cookRough)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cookDefault)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cookSharp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(phongAllSpecular)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cookAllSpecular)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(orenDefault)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(orenSharp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ggxSharp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(blinnPhongSharp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wardSharp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ashikhminShirleySharp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(principledSharp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(measuredCook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(measuredRandom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
