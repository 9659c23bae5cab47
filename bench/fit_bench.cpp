// Fitting a three-parameter model (Cook-Torrance: Kd, Fo, m) to one channel of a whole measured
// file (1,458,000 bins, those above the surface used), the grid of starts and every refinement
// included: to the file made from Cook-Torrance itself, and to one made from Phong, which it
// cannot match. Floors: 5 s on 15 cores, 30 s on 2 (taskset -c 0,1). Also the target's table
// built from the file, and the peak resident memory of the process after the fits: the table
// is held once however many starts read it.
// Run with --benchmark_filter to take one; the figures are wall times, with the process's CPU
// time over all threads as cpu_s.
//
// refineCook: the solver alone on all bins of the Phong file from each of three fixed starts,
// the residual and Jacobian evaluations it asks for counted, to set beside scipy's
// least_squares on the same residuals and starts (bench/fit_scipy.py, which reads the bins and
// starts that `fit_bench --write-bins FILE` writes). fitRgb: a joint fit of the three channels.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "analysis/fit.h"
#include "analysis/fit_problem.h"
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

// The process's CPU time so far, every thread's, in seconds.
double processSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

int cores() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

fitSpec cookJob() {
    fitSpec job;
    job.decl = &rCook::declaration();
    job.make = [] { return std::unique_ptr<brdf>(new rCook()); };
    return job;
}

// Kd, Fo, m: the declared start and two others, each inside Cook-Torrance's box.
const double refineStarts[3][3] = {{0.6, 0.04, 0.09}, {0.2, 0.3, 0.5}, {0.05, 0.1, 0.03}};

void fitCook(benchmark::State& state, const merlTable& (*file)()) {
    const fitTarget target = fitTarget::fromTable(file(), merlChannel::red);
    const fitSpec job = cookJob();
    fitResult r;
    double cpu = 0;
    for (auto _ : state) {
        const double before = processSeconds();
        r = fitModel(target, job);
        cpu += processSeconds() - before;
        if (!r.ok()) state.SkipWithError("the fit failed");
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["bins"] = double(r.bins);
    state.counters["iterations"] = r.iterations;
    state.counters["starts"] = r.starts;
    state.counters["cos_relative"] = r.cos.relative;
    state.counters["cores"] = cores();
    state.counters["table_MB"] = double(target.size() * sizeof(fitBin)) / (1 << 20);
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();
}

void refineCook(benchmark::State& state) {
    const fitTarget target = fitTarget::fromTable(phongFile(), merlChannel::red);
    const fitSpec job = cookJob();
    fitVariables vars;
    const std::size_t n = job.decl->params.size();
    std::vector<float> starts;
    for (const paramDecl& p : job.decl->params) starts.push_back(p.start);
    vars.build(*job.decl, std::vector<bool>(n, false), starts,
               std::vector<fitVariables::origin>(n));
    const fitResiduals residuals(target, job, vars, fitMetric::cos);
    const double* start = refineStarts[state.range(0)];
    fitRefinement r;
    double cpu = 0;
    for (auto _ : state) {
        const double before = processSeconds();
        r = fitRefine(residuals, vars, std::vector<double>(start, start + 3));
        cpu += processSeconds() - before;
        if (!r.usable) state.SkipWithError("the solver failed");
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["nfev"] = r.residualEvaluations;
    state.counters["njev"] = r.jacobianEvaluations;
    state.counters["iterations"] = r.iterations;
    state.counters["cost"] = r.cost;
    state.counters["Kd"] = r.x[0];
    state.counters["Fo"] = r.x[1];
    state.counters["m"] = r.x[2];
    state.counters["cores"] = cores();
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();
}

void fitRgb(benchmark::State& state) {
    const fitSpec job = cookJob();
    fitResult r;
    double cpu = 0;
    for (auto _ : state) {
        const double before = processSeconds();
        r = fitModelRgb(cookFile(), job);
        cpu += processSeconds() - before;
        if (!r.ok()) state.SkipWithError("the fit failed");
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["iterations"] = r.iterations;
    state.counters["cos_relative"] = r.cos.relative;
    state.counters["cores"] = cores();
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();
}

// The bins refineCook fits and its starts, for bench/fit_scipy.py: a little-endian uint64 count,
// then per bin eight float32 (l toward the light x, y, z; out x, y, z; the target in 1/sr; the
// cell's measure), then the three starts as 3 x 3 float64.
int writeBins(const char* path) {
    const fitTarget target = fitTarget::fromTable(phongFile(), merlChannel::red);
    FILE* out = std::fopen(path, "wb");
    if (!out) return std::perror(path), 1;
    const unsigned long long count = target.size();
    bool ok = std::fwrite(&count, sizeof count, 1, out) == 1;
    for (const fitBin& b : target.bins()) {
        const float row[8] = {b.in.x,  b.in.y,  b.in.z,   b.out.x,
                              b.out.y, b.out.z, b.target, b.weight};
        ok = ok && std::fwrite(row, sizeof row, 1, out) == 1;
    }
    ok = ok && std::fwrite(refineStarts, sizeof refineStarts, 1, out) == 1;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) return std::fprintf(stderr, "cannot write %s\n", path), 1;
    return 0;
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
BENCHMARK(refineCook)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(fitRgb)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(targetTable)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-bins") == 0) return writeBins(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
