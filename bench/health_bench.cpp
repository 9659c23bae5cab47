// The health report's figures for each model at its defaults, on every core: the view values
// (every fr call of the plots, the disk and the lobe at 101 incident angles), reciprocity over
// its 127,753 pairs, and the whole report (the albedo table included) that check prints.

#include <benchmark/benchmark.h>

#include "viewer/view_values.h"

namespace {

camera& viewer() {
    static camera* cam = new camera(1024, 512, camera::withoutGpu());
    return *cam;
}

brdf* modelOf(int k) {
    camera& c = viewer();
    brdf* models[] = {c.lambert, c.phong, c.cook, c.orenNayar};
    return models[k];
}

void viewValues(benchmark::State& state) {
    camera& cam = viewer();
    brdf& model = *modelOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(countViewValues(cam, model).evaluated);
}

void reciprocity(benchmark::State& state) {
    brdf& model = *modelOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(reciprocityError(model).largest);
}

void wholeReport(benchmark::State& state) {
    camera& cam = viewer();
    cam.currentModel = modelOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(checkHealth(cam).healthy());
}

// 0 Lambert, 1 Phong, 2 Cook-Torrance, 3 Oren-Nayar.
BENCHMARK(viewValues)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(reciprocity)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wholeReport)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
