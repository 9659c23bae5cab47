// Whole frames in a real window, finished with glFinish, each beside its floor: the same
// frame with every model evaluation replaced by a value replayed from a recording of that
// frame. The replayed frame issues exactly the same primitives in the same immediate-mode
// calls, so the ratio tells how much of a frame is the model evaluations.
//
// A second table sets each frame with a material B beside A against the same frame without
// it: twice the plots' evaluations, the disk's cells shared by the two halves, one more
// wireframe walk in the 3D view. The bound for that ratio is 2.1.
//
// Usage: frame_bench [seconds per figure]   (needs a display; scripts/bench starts one)

#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "brdf/library_models.h"
#include "brdf/measured.h"
#include "brdf/phong.h"
#include "support/plain_window.h"
#include "synthetic_measured.h"
#include "viewer/allocator.h"
#include "viewer/camera.h"

namespace {

class recordingModel : public brdf {
  public:
    brdf* real = nullptr;
    std::vector<float> values;
    float fr(pVect in, pVect out, pVect normal) override {
        const float v = real->fr(in, out, normal);
        values.push_back(v);
        return v;
    }
    int nbParam() override { return real->nbParam(); }
    void resetParam(int) override {}
    void changeParam(int, float) override {}
    char* paramValues() override { return real->paramValues(); }
};

class replayModel : public brdf {
  public:
    brdf* real = nullptr;
    const std::vector<float>* values = nullptr;
    size_t next = 0;
    float fr(pVect, pVect, pVect) override { return (*values)[next++]; }
    int nbParam() override { return real->nbParam(); }
    void resetParam(int) override {}
    void changeParam(int, float) override {}
    char* paramValues() override { return real->paramValues(); }
};

struct workload {
    const char* name;
    bool leftView;
    int model;  // 0 Lambert, 1 Phong, 2 Cook-Torrance, 3 Oren-Nayar, 4 measured, 5 on: the
                // library's further models (brdf/library_models.h) in their order
    float scale;
};

// The measured model on a synthesized full-size table (synthetic_measured.h), luminance and
// linear lookup as the companion program starts it.
brdf* measuredModel() {
    static brdf* const model = [] {
        const std::vector<unsigned char> bytes = cookTorranceMerlBytes();
        const merlLoad r = parseMerlBytes(bytes.data(), bytes.size(), "cook-torrance.binary");
        if (!r) {
            std::fprintf(stderr, "frame_bench: %s\n", r.error.c_str());
            std::exit(1);
        }
        return new rMeasured(r.table);
    }();
    return model;
}

brdf* modelOf(camera& cam, int i) {
    brdf* models[] = {cam.lambert, cam.phong, cam.cook, cam.orenNayar};
    if (i < 4) return models[i];
    if (i == 4) return measuredModel();
    return libraryModels()[i - 1].make().release();  // kept for the process, as the viewer's
}

double msPerFrame(camera& cam, double seconds, replayModel* replay) {
    using clock = std::chrono::steady_clock;
    for (int i = 0; i < 5; ++i) {
        if (replay) replay->next = 0;
        cam.gpuDrawScene();
        glFinish();
    }
    int frames = 0;
    const auto start = clock::now();
    auto now = start;
    while (frames < 20 || std::chrono::duration<double>(now - start).count() < seconds) {
        if (replay) replay->next = 0;
        cam.gpuDrawScene();
        glFinish();
        ++frames;
        now = clock::now();
    }
    return std::chrono::duration<double, std::milli>(now - start).count() / frames;
}

// Each frame with material B against the same frame without it, and the ratio.
int compareTable(camera& cam, double seconds) {
    rPhong twin;  // B a second Phong at A's defaults: exactly twice the work of A
    struct row {
        const char* name;
        bool leftView;
        brdf* b;
    } rows[] = {
        {"default window, B = Phong", false, &twin},
        {"3D view, B = Phong", true, &twin},
        {"default window, B = Cook-T.", false, cam.cook},
        {"3D view, B = Cook-T.", true, cam.cook},
    };
    std::printf("\n%-32s %10s %12s %7s  (A = Phong; bound 2.1)\n", "frame with B", "ms/frame",
                "without B", "ratio");
    cam.currentModel = cam.phong;
    cam.brdfScale = 1;
    for (const row& r : rows) {
        cam.leftView = r.leftView;
        cam.display.compare = nullptr;
        const double plain = msPerFrame(cam, seconds, nullptr);
        cam.display.compare = r.b;
        const double with = msPerFrame(cam, seconds, nullptr);
        cam.display.compare = nullptr;
        std::printf("%-32s %10.2f %12.2f %7.2f\n", r.name, with, plain, with / plain);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "frame_bench: no X display (DISPLAY is unset)\n");
        return 1;
    }
    keepFrameMemoryMapped();
    glutInit(&argc, argv);
    openPlainWindow(1024, 512);

    camera& cam = *new camera(1024, 512);
    const workload workloads[] = {
        {"default window (Phong)", false, 1, 1},
        {"3D view, default Phong", true, 1, 1},
        // Lambert's 0.191 times 6 gives a hemisphere of radius 1.15: every triangle splits to
        // the deepest level, 40,960 triangles drawn solid and again as wireframe.
        {"3D view, deepest lobe", true, 0, 6},
        {"default window, Lambert", false, 0, 1},
        {"default window, Cook-Torrance", false, 2, 1},
        {"default window, Oren-Nayar", false, 3, 1},
        {"default window, measured", false, 4, 1},
        {"default window, GGX", false, 5, 1},
        {"default window, Blinn-Phong", false, 6, 1},
        {"default window, Ward", false, 7, 1},
        {"default window, Ashikhmin-Sh.", false, 8, 1},
        {"default window, principled", false, 9, 1},
    };
    std::printf("%u cores; %.1f s per figure\n", std::thread::hardware_concurrency(), seconds);
    std::printf("%-32s %10s %9s %12s %7s\n", "frame", "ms/frame", "fps", "floor ms", "ratio");
    for (const workload& w : workloads) {
        cam.leftView = w.leftView;
        cam.brdfScale = w.scale;
        brdf* real = modelOf(cam, w.model);
        cam.currentModel = real;
        const double ms = msPerFrame(cam, seconds, nullptr);

        recordingModel rec;
        rec.real = real;
        cam.currentModel = &rec;
        cam.gpuDrawScene();
        glFinish();
        replayModel replay;
        replay.real = real;
        replay.values = &rec.values;
        cam.currentModel = &replay;
        const double floorMs = msPerFrame(cam, seconds, &replay);
        if (replay.next != rec.values.size()) {
            std::fprintf(stderr, "frame_bench: the replayed frame evaluated %zu values, not %zu\n",
                         replay.next, rec.values.size());
            return 1;
        }
        cam.currentModel = real;
        std::printf("%-32s %10.2f %9.1f %12.2f %7.2f\n", w.name, ms, 1000.0 / ms, floorMs,
                    ms / floorMs);
    }
    return compareTable(cam, seconds);
}
