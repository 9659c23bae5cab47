// The picture drawn without a window system: one headless frame (drawn and read back), the
// 40,960-triangle Cook-Torrance lobe through either drawing path, the PNG
// encoding of a 1024 x 512 frame, the whole renderPng of one picture, a sweep's time per
// picture (91 frames of incident 0 to 90 drawn here, encoded and written by the workers as
// `render --sweep` does), and for reference the same frame in a GLUT window (when there is a
// display; skipped otherwise).
//
// Usage: headless_bench [Google Benchmark options]

#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "brdf/registry.h"
#include "cli/output_file.h"
#include "headless/context.h"
#include "headless/picture_queue.h"
#include "headless/png_codec.h"
#include "headless/render.h"
#include "headless/render_png.h"
#include "support/plain_window.h"
#include "viewer/allocator.h"
#include "viewer/camera.h"

namespace {

// The viewer's start state in the plots (0) or the 3D view (1), as the benchmark's argument.
camera& cameraFor(benchmark::State& state) {
    static camera* cam = new camera(1024, 512, camera::withoutGpu());
    cam->leftView = state.range(0) == 1;
    return *cam;
}

headlessContext* contextOrSkip(benchmark::State& state) {
    std::string reason;
    headlessContext* c = headlessContextOfSize(1024, 512, reason);
    if (c == nullptr) state.SkipWithError(reason.c_str());
    return c;
}

// Drawing and reading back, in a context kept from one frame to the next as in a sweep.
void BM_HeadlessFrame(benchmark::State& state) {
    if (contextOrSkip(state) == nullptr) return;
    camera& cam = cameraFor(state);
    cam.gpuInit();
    for (auto _ : state) benchmark::DoNotOptimize(renderFrame(cam).rgb.data());
}
BENCHMARK(BM_HeadlessFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The point-lit sphere view as a drag of the light shows it: a 1024 x 512 window, its left half
// one 512 x 512 sphere of Phong (0) or GGX (1), the light's incidence changed before every
// frame, each frame computed (the sphere's radiance, the disk's values), uploaded, drawn and
// read back.
void BM_HeadlessSphereDrag(benchmark::State& state) {
    if (contextOrSkip(state) == nullptr) return;
    static camera* cam = new camera(1024, 512, camera::withoutGpu());
    static brdf* ggx = [] {
        brdf* m = nullptr;
        for (const offeredModel& o : libraryModels().models())
            if (o.params->name == "ggx") m = o.make().release();
        return m;
    }();
    cam->leftView = false;
    cam->planeView = leftHalf::sphere;
    cam->currentModel = state.range(0) == 1 ? ggx : cam->phong;
    cam->gpuInit();
    int step = 0;
    for (auto _ : state) {
        cam->incidentTheta = float(10 + (step++ % 60));
        benchmark::DoNotOptimize(renderFrame(*cam).rgb.data());
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessSphereDrag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Cook-Torrance lobe of m = 1 and Kd = 1 at scale 3.14, 40,960 triangles, drawn headless
// and read back through the viewer's drawing path (0) and the companion's arrays (1).
void BM_HeadlessLobeFrame(benchmark::State& state) {
    if (contextOrSkip(state) == nullptr) return;
    static camera* cam = new camera(1024, 512, camera::withoutGpu());
    cam->leftView = true;
    cam->currentModel = cam->cook;
    cam->cook->m = 1;
    cam->cook->Kd = 1;
    cam->brdfScale = 3.14f;
    cam->gpuInit();
    const drawingPath& path = state.range(0) == 1 ? arrayPath : immediatePath;
    for (auto _ : state) benchmark::DoNotOptimize(renderFrame(*cam, path).rgb.data());
}
BENCHMARK(BM_HeadlessLobeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
    if (contextOrSkip(state) == nullptr) return;
    camera& cam = cameraFor(state);
    cam.gpuInit();
    const rgbImage frame = renderFrame(cam);
    std::string reason;
    size_t bytes = 0;
    for (auto _ : state) bytes = encodePng(frame, reason).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Everything between a state and its PNG bytes.
void BM_RenderPng(benchmark::State& state) {
    camera& cam = cameraFor(state);
    std::string reason;
    for (auto _ : state) {
        if (renderPng(cam, renderPanel::both, reason).empty()) {
            state.SkipWithError(reason.c_str());
            return;
        }
    }
}
BENCHMARK(BM_RenderPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One sweep per iteration, as render_command.cpp runs it, into a temporary directory;
// frame_ms is the wall time per picture.
void BM_SweepFrame(benchmark::State& state) {
    constexpr int steps = 91;
    static std::vector<camera*> cams;
    for (int k = static_cast<int>(cams.size()); k < steps; ++k) {
        cams.push_back(new camera(1024, 512, camera::withoutGpu()));
        cams.back()->incidentTheta = static_cast<float>(k);
    }
    char name[] = "/tmp/lobescope-sweep-bench-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    const std::string dir = name;
    auto write = [&](std::size_t k, const rgbImage& picture, std::string& error) {
        const std::vector<unsigned char> png = encodePng(picture, error);
        const std::string path = dir + "/incident-" + std::to_string(k) + ".png";
        return !png.empty() && writeFileAtomically(path, png.data(), png.size(), error);
    };
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pictureQueue queue(pictureQueue::defaultWorkers(), write);
        for (int k = 0; k < steps; ++k) {
            rgbImage picture = renderPanelFrame(*cams[k], renderPanel::both, error);
            if (picture.rgb.empty() || !queue.submit(k, std::move(picture))) break;
        }
        if (!queue.finish(error)) break;
    }
    const std::chrono::duration<double, std::milli> total =
        std::chrono::steady_clock::now() - start;
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.counters["frame_ms"] = total.count() / steps / static_cast<double>(state.iterations());
    state.counters["workers"] = pictureQueue::defaultWorkers();
    const std::string remove = "rm -rf '" + dir + "'";
    if (std::system(remove.c_str()) != 0) state.SkipWithError("cannot remove the pictures");
}
BENCHMARK(BM_SweepFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

bool windowOpen = false;

// The same frame in the viewer's GLUT window, swapped and finished, as frame_bench draws it.
void BM_WindowFrame(benchmark::State& state) {
    if (!windowOpen) {
        state.SkipWithError("no X display (DISPLAY is unset)");
        return;
    }
    static camera* cam = nullptr;
    if (cam == nullptr) {
        releaseHeadlessContext();
        openPlainWindow(1024, 512);
        cam = new camera(1024, 512);
    }
    cam->leftView = state.range(0) == 1;
    for (auto _ : state) {
        cam->gpuDrawScene();
        glFinish();
    }
}
BENCHMARK(BM_WindowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    keepFrameMemoryMapped();
    benchmark::Initialize(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        glutInit(&argc, argv);
        windowOpen = true;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
