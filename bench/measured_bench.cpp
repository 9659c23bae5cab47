// The measured model: reading a full-size file, and fr beside Cook-Torrance's fr over the same
// direction pairs as model_bench. The file (synthetic_measured.h) is written to a temporary
// directory once.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "brdf/cook_torrance.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "direction_pairs.h"
#include "math/pfloat.h"
#include "support/merl_writer.h"
#include "synthetic_measured.h"

namespace {

// dir is declared before path because members are built in declaration order and path asks dir for
// its name. The constructor body runs last, so writeFile has been called before a caller can read
// path.
struct benchFile {
    merlWriter::tempDir dir;
    std::string path = dir.file("cook-torrance.binary");
    benchFile() { merlWriter::writeFile(path, cookTorranceMerlBytes()); }
};

// The static is built at the first call. Both users call this ahead of their timed loops, so
// making and writing the file is not measured.
const benchFile& file() {
    static const benchFile f;
    return f;
}

void loadFile(benchmark::State& state) {
    const std::string& path = file().path;
    for (auto _ : state) {
        const merlLoad r = loadMerlFile(path);
        if (!r) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.table.get());
    }
}

// One iteration is a pass over the whole pair list, so the time reported is per pass; the item
// count set after the loop gives the rate per single evaluation.
void runModel(benchmark::State& state, brdf& model) {
    const auto& ps = benchPairs();
    const pVect n(0, 0, 1);
    for (auto _ : state) {
        for (const dirPair& p : ps) benchmark::DoNotOptimize(model.fr(p.in, p.out, n));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ps.size()));
}

void frCookTorrance(benchmark::State& state) {
    rCook cook;
    runModel(state, cook);
}

void frMeasured(benchmark::State& state, merlChannel channel, merlLookup lookup) {
    // Loaded ahead of the loop so that only fr is timed; r stays in scope for as long as model
    // uses its table.
    const merlLoad r = loadMerlFile(file().path);
    if (!r) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    rMeasured model(r.table, channel, lookup);
    runModel(state, model);
}

BENCHMARK(loadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(frCookTorrance);
BENCHMARK_CAPTURE(frMeasured, lum_linear, merlChannel::lum, merlLookup::linear);
BENCHMARK_CAPTURE(frMeasured, red_linear, merlChannel::red, merlLookup::linear);
BENCHMARK_CAPTURE(frMeasured, lum_nearest, merlChannel::lum, merlLookup::nearest);

}  // namespace

BENCHMARK_MAIN();
