// A model read from a file beside the built-in model it writes out: the Cook-Torrance example's
// fr against rCook's (target: at most 4 times), the default window drawn headless with each as
// the current model, plots and 3D view (target: within 1.5 times), and reading and checking the
// file (target: under 50 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "brdf/cook_torrance.h"
#include "brdf/model_file.h"
#include "direction_pairs.h"
#include "headless/context.h"
#include "headless/render.h"
#include "viewer/camera.h"

namespace {

const std::string cookFile = std::string(LOBESCOPE_MODELS_DIR) + "/cook-torrance.lbm";

fileModel& fileCook() {
    static fileModel* m = makeFileModel(loadModelFile(cookFile)).release();
    return *m;
}

void runFr(benchmark::State& state, brdf& model) {
    const auto& ps = benchPairs();
    const pVect n(0, 0, 1);
    for (auto _ : state)
        for (const dirPair& p : ps) benchmark::DoNotOptimize(model.fr(p.in, p.out, n));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ps.size()));
}

void BM_FrBuiltInCookTorrance(benchmark::State& state) {
    static rCook model;
    runFr(state, model);
}
BENCHMARK(BM_FrBuiltInCookTorrance);

void BM_FrFileCookTorrance(benchmark::State& state) {
    runFr(state, fileCook());
}
BENCHMARK(BM_FrFileCookTorrance);

void BM_LoadAndCheck(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(makeFileModel(loadModelFile(cookFile)));
}
BENCHMARK(BM_LoadAndCheck)->Unit(benchmark::kMillisecond);

// Arg 0: plots, 1: 3D view; range(1) 0: built-in, 1: the file.
void BM_DefaultWindow(benchmark::State& state) {
    std::string reason;
    if (headlessContextOfSize(1024, 512, reason) == nullptr) {
        state.SkipWithError(reason.c_str());
        return;
    }
    static camera* cam = new camera(1024, 512, camera::withoutGpu());
    cam->leftView = state.range(0) == 1;
    cam->currentModel = state.range(1) == 1 ? static_cast<brdf*>(&fileCook()) : cam->cook;
    cam->gpuInit();
    for (auto _ : state) benchmark::DoNotOptimize(renderFrame(*cam).rgb.data());
}
BENCHMARK(BM_DefaultWindow)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
