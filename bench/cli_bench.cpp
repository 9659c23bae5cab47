// The companion program as its users run it: one whole `lobescope-cli render` process from
// start to a written PNG of the default state, and a 91-step `render --sweep
// incident=0:90:1`, both forked and executed as from a shell, with DISPLAY unset. The sweep's
// counter frame_ms is its wall time per picture; headless_bench has the frame and the PNG
// encoding it is compared with.
//
// Usage: [LOBESCOPE_CLI=path] cli_bench [Google Benchmark options]   (by default the binary
// built beside it)

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A fresh directory for the pictures, removed at exit.
const std::string& outputDirectory() {
    static const std::string dir = [] {
        char name[] = "/tmp/lobescope-cli-bench-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made ? made : "");
    }();
    return dir;
}

// Runs the program with args; its exit status, or -1 if it could not run.
int runCli(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    const char* other = std::getenv("LOBESCOPE_CLI");
    std::string program = other != nullptr && *other != '\0' ? other : LOBESCOPE_CLI_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The wall time per run in milliseconds.
double runOrSkip(benchmark::State& state, const std::vector<std::string>& args) {
    if (outputDirectory().empty()) {
        state.SkipWithError("cannot make a temporary directory");
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int status = runCli(args);
        if (status != 0) {
            state.SkipWithError(
                ("lobescope-cli exited with status " + std::to_string(status)).c_str());
            return 0;
        }
    }
    const std::chrono::duration<double, std::milli> total =
        std::chrono::steady_clock::now() - start;
    return total.count() / static_cast<double>(state.iterations());
}

void BM_RenderProcess(benchmark::State& state) {
    runOrSkip(state, {"render", "-o", outputDirectory() + "/default.png"});
}
BENCHMARK(BM_RenderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int sweepSteps = 91;

void BM_SweepProcess(benchmark::State& state) {
    const double ms =
        runOrSkip(state, {"render", "--sweep", "incident=0:90:1", "-o", outputDirectory()});
    state.counters["frame_ms"] = ms / sweepSteps;
}
BENCHMARK(BM_SweepProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!outputDirectory().empty()) {
        const std::string remove = "rm -rf '" + outputDirectory() + "'";
        if (std::system(remove.c_str()) != 0) return 1;
    }
    return 0;
}
