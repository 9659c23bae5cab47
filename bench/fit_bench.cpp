// Fitting a three-parameter model (Cook-Torrance: Kd, Fo, m) to one channel of a whole measured
// file (1,458,000 bins, those above the surface used), the grid of starts and every refinement
// included: to the file made from Cook-Torrance itself, and to one made from Phong, which it
// cannot match. Floors: 5 s on 15 cores, 30 s on 2 (taskset -c 0,1). Also the target's table
// built from the file, and the peak resident memory of the process after the fits: the table
// is held once however many starts read it.
// Run with --benchmark_filter to take one; the figures are wall times.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <memory>

#include "analysis/fit.h"
#include "brdf/cook_torrance.h"
#include "brdf/phong.h"
#include "support/merl_writer.h"
#include "synthetic_measured.h"

namespace {

std::shared_ptr<const merlTable> tableOf(const std::vector<unsigned char>& bytes) {
    const merlLoad load = parseMerlBytes(bytes.data(), bytes.size(), "bench.binary");
    return load.table;
}

const merlTable& cookFile() {
    static const std::shared_ptr<const merlTable> t = tableOf(cookTorranceMerlBytes());
    return *t;
}

// Phong at Kd 0.3, Ks 0.2, n 80 in every channel, every bin above the surface measured.
const merlTable& phongFile() {
    static const std::shared_ptr<const merlTable> t = [] {
        rPhong phong;
        phong.Kd = 0.3f;
        phong.Ks = 0.2f;
        phong.n = 80;
        const pVect n(0, 0, 1);
        return tableOf(
            merlWriter::fileBytes(merlWriter::storedFromBrdf([&](int ih, int id, int ip, int) {
                const merlWriter::dirPair p =
                    merlWriter::pairAt(merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id),
                                       merlWriter::phiDCentre(ip));
                if (p.in.z < 0 || p.out.z > 0) return -1.0;
                return double(phong.fr(p.in, p.out, n));
            })));
    }();
    return *t;
}

double peakResidentMegabytes() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024;
}

void fitCook(benchmark::State& state, const merlTable& (*file)()) {
    const fitTarget target = fitTarget::fromTable(file(), merlChannel::red);
    fitSpec job;
    job.decl = &rCook::declaration();
    job.make = [] { return std::unique_ptr<brdf>(new rCook()); };
    fitResult r;
    for (auto _ : state) {
        r = fitModel(target, job);
        if (!r.ok()) state.SkipWithError("the fit failed");
    }
    state.counters["bins"] = double(r.bins);
    state.counters["iterations"] = r.iterations;
    state.counters["starts"] = r.starts;
    state.counters["cos_relative"] = r.cos.relative;
    cpu_set_t cores;
    sched_getaffinity(0, sizeof cores, &cores);
    state.counters["cores"] = CPU_COUNT(&cores);
    state.counters["table_MB"] = double(target.size() * sizeof(fitBin)) / (1 << 20);
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();
}

void targetTable(benchmark::State& state) {
    for (auto _ : state) {
        const fitTarget target = fitTarget::fromTable(cookFile(), merlChannel::red);
        benchmark::DoNotOptimize(target.bins().data());
    }
}

}  // namespace

BENCHMARK_CAPTURE(fitCook, own_file, cookFile)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(fitCook, phong_file, phongFile)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(targetTable)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
