// The sampler tabulated from fr: for each material its build time on every core, the tables'
// size and the peak memory the build takes, then draws per second on every core, the sampler
// alone and with each draw's weight (fr at the drawn direction), and last the check
// lobescope-cli sampler runs (10^6 draws at 45 degrees, on every core). Prints one line each.
//
//   tabulated_sampler_bench [DRAWS [CASE]]
//
// DRAWS per thread (default 2000000); CASE the one material to measure, 0 the measured table and
// 1 to 6 the model files below (default all). One material a process gives its own peak: a run
// of all of them counts what earlier ones left in the allocator's pools.

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/sampler_check.h"
#include "analysis/sampling.h"
#include "analysis/tabulated_sampler.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/model_file.h"
#include "core/material.h"
#include "support/merl_writer.h"
#include "synthetic_measured.h"

namespace {

using clockType = std::chrono::steady_clock;

double seconds(clockType::time_point a, clockType::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The process's resident peak in bytes since the last reset (VmHWM).
long peakBytes() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long kb = 0;
    while (in >> key) {
        if (key == "VmHWM:") {
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}
long residentBytes() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * 4096;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

int cores() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

void bench(const std::string& name, brdf& model, std::size_t perThread) {
    const long before = residentBytes();
    resetPeak();
    const auto t0 = clockType::now();
    const tabulatedSampler sampler(model);
    const auto t1 = clockType::now();
    const long peak = peakBytes() - before;
    const double wi[3] = {0.5, 0.1, std::sqrt(1 - 0.26)};
    std::atomic<double> sink{0};

    const int threads = cores();
    // One thread alone, the floor the others multiply when the cores are free.
    const auto t6 = clockType::now();
    {
        std::uint64_t x = 3;
        double acc = 0;
        for (std::size_t k = 0; k < perThread; ++k) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            const double u1 = double(x >> 11) * 0x1p-53;
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            const double u2 = double(x >> 11) * 0x1p-53;
            acc += sampler.sample(wi, u1, u2).pdf;
        }
        sink = sink + acc;
    }
    const auto t7 = clockType::now();
    const auto t2 = clockType::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            std::uint64_t x = 0x9E3779B97F4A7C15ull * (t + 1);
            double acc = 0;
            for (std::size_t k = 0; k < perThread; ++k) {
                x = x * 6364136223846793005ull + 1442695040888963407ull;
                const double u1 = double(x >> 11) * 0x1p-53;
                x = x * 6364136223846793005ull + 1442695040888963407ull;
                const double u2 = double(x >> 11) * 0x1p-53;
                acc += sampler.sample(wi, u1, u2).pdf;
            }
            sink = sink + acc;
        });
    for (std::thread& th : pool) th.join();
    const auto t3 = clockType::now();

    // With the weights: sampleRows shares the rows out as the model allows.
    const std::size_t n = perThread * std::size_t(threads);
    std::vector<double> u(2 * n), wo(3 * n), weight(n), pdf(n);
    std::uint64_t x = 7;
    for (double& v : u) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        v = double(x >> 11) * 0x1p-53;
    }
    const auto t4 = clockType::now();
    sampleRows(sampler, model, wi, 0, u.data(), n, wo.data(), weight.data(), pdf.data());
    const auto t5 = clockType::now();

    double light[3];
    samplerLight(45, 180, light);
    const auto t8 = clockType::now();
    const samplerCheckResult check = checkSampler(sampler, model, light);
    const auto t9 = clockType::now();

    std::printf(
        "%-24s build %6.3f s  cells %8zu  tables %6.1f MB  build peak %6.1f MB  "
        "draws %5.2f M/s on 1 thread, %6.1f M/s on %d, weighted %6.1f M/s  check %5.3f s (p %.2g, "
        "%s)\n",
        name.c_str(), seconds(t0, t1), sampler.cells(), sampler.bytes() / 1e6, peak / 1e6,
        perThread / seconds(t6, t7) / 1e6, n / seconds(t2, t3) / 1e6, threads,
        n / seconds(t4, t5) / 1e6, seconds(t8, t9), check.chiSquare.pValue,
        check.passes() ? "pass" : "fail");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t perThread = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000000;
    const long only = argc > 2 ? std::strtol(argv[2], nullptr, 10) : -1;
    if (perThread == 0 || only < -1 || only > 6) {
        std::fprintf(stderr, "usage: tabulated_sampler_bench [DRAWS >= 1 [CASE in 0..6]]\n");
        return 2;
    }
    if (only <= 0) {
        const std::vector<unsigned char> bytes = cookTorranceMerlBytes();
        merlLoad r = parseMerlBytes(bytes.data(), bytes.size(), "cook-torrance.binary");
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            return 1;
        }
        rMeasured measured(r.table);
        bench("measured (Cook-Torrance)", measured, perThread);
    }
    const std::string dir = LOBESCOPE_MODELS_DIR;
    struct fileCase {
        std::string file;
        std::vector<namedValue> params;
        std::string label;
    };
    const std::vector<fileCase> files = {
        {"ggx.lbm", {}, "ggx.lbm"},
        {"ggx.lbm", {{"alpha", 0.01}}, "ggx.lbm alpha 0.01"},
        {"cook-torrance.lbm", {}, "cook-torrance.lbm"},
        {"retro.lbm", {}, "retro.lbm"},
        {"ggx-anisotropic.lbm", {}, "ggx-anisotropic.lbm"},
        {"ggx-anisotropic.lbm", {{"alpha_u", 0.02}, {"alpha_v", 0.2}}, "ggx-aniso 0.02/0.2"},
    };
    for (std::size_t c = 0; c < files.size(); ++c) {
        const fileCase& f = files[c];
        if (only >= 0 && long(c) + 1 != only) continue;
        const modelFileLoad load = loadModelFile(dir + "/" + f.file);
        if (!load) {
            std::fprintf(stderr, "%s\n", load.error.c_str());
            return 1;
        }
        std::unique_ptr<fileModel> m = makeFileModel(load);
        if (setModelParams(*m, f.params)) {
            std::fprintf(stderr, "%s: bad parameters\n", f.label.c_str());
            return 1;
        }
        bench(f.label, *m, perThread);
    }
    return 0;
}
