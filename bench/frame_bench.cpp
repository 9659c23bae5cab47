// Whole frames in a real window, finished with glFinish, timed in alternating rounds: a round
// draws a few frames of one figure, then as many of the figure it is set beside, and each round
// gives one ratio. The tables print the medians of the times and of the paired ratios, so that
// the load of the machine, which changes from second to second, falls on both sides alike.
//
// 1. The companion's drawing path (arrays, each lobe corner evaluated once, samples on all
//    cores) beside the viewer's (one immediate-mode primitive per lobe triangle) in the same
//    state, with the lobe's evaluations per frame against its distinct corner directions.
// 2. Each path beside its floor: the same frame with every model value replayed from a
//    recording of that frame. The viewer's floor issues the same immediate-mode calls, the
//    arrays' floor the same subdivision and arrays; the ratio tells how much of a frame is the
//    model evaluations.
// 3. Each frame with a material B beside A against the same frame without it (bound 2.1).
// 4. A frame with GGX at alpha_u = 0.05, alpha_v = 0.5 against the same frame with equal
//    roughnesses (each of the two), on the arrays path: a material not symmetric about the plane
//    of incidence is evaluated over the whole disk and lobe, and beside a material B takes a
//    whole disk of its own (bound 1.6).
//
// A model that is not one of the viewer's (a model file, say) is one more row of rows():
// a name and a function that makes the model and sets the camera's state for it.
//
// Usage: frame_bench [seconds per figure]   (needs a display; scripts/bench starts one)

#include <GL/freeglut.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brdf/fr_batch.h"
#include "brdf/measured.h"
#include "brdf/model_file.h"
#include "brdf/models/ggx.h"
#include "brdf/phong.h"
#include "brdf/registry.h"
#include "support/plain_window.h"
#include "synthetic_measured.h"
#include "viewer/allocator.h"
#include "viewer/camera.h"
#include "viewer/drawing_path.h"
#include "viewer/sampling.h"

namespace {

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

// The Cook-Torrance example file at Kd = 1 and m = 1: the same lobe as the built-in model's row,
// each evaluation a muparser program several times dearer than the built-in model.
brdf* cookTorranceFile() {
    static fileModel* const model = [] {
        const std::string path = std::string(LOBESCOPE_MODELS_DIR) + "/cook-torrance.lbm";
        const modelFileLoad load = loadModelFile(path);
        if (!load) {
            std::fprintf(stderr, "frame_bench: %s\n", load.error.c_str());
            std::exit(1);
        }
        fileModel* m = makeFileModel(load).release();
        const modelParams& decl = *m->params();
        m->setValue(decl.indexOf("Kd"), 1);
        m->setValue(decl.indexOf("m"), 1);
        return m;
    }();
    return model;
}

// One state to draw: set puts the camera in it and returns the current model.
struct row {
    const char* name;
    std::function<brdf*(camera&)> set;
    double target;  // the least viewer / arrays ratio asked for; 0: none
};

void startState(camera& c) {
    c.leftView = false;
    c.wireframeMode = 2;
    c.brdfScale = 1;
    c.incidentTheta = 30;
    c.display = displayOptions();
    c.currentModel = c.phong;
}

// A model of the library beyond the viewer's four at its start state, made once and kept.
brdf* libraryModel(const char* name) {
    static std::vector<std::unique_ptr<brdf>> made;
    made.push_back(findLibraryModel(name)->make());
    return made.back().get();
}

// The default window with one of them.
std::function<brdf*(camera&)> defaultWindowWith(const char* name) {
    brdf* const model = libraryModel(name);
    return [model](camera& c) {
        startState(c);
        return model;
    };
}

const std::vector<row>& rows() {
    static const std::vector<row> all = {
        {"default 3D view (Phong)",
         [](camera& c) {
             startState(c);
             c.leftView = true;
             return c.phong;
         },
         1.2},
        // Cook-Torrance with m = 1 and Kd = 1 at scale 3.14: a wide lobe split to the deepest
        // level almost everywhere, 40,960 triangles, each corner some 50 ns to evaluate.
        {"3D, Cook-Torrance m = 1 lobe",
         [](camera& c) {
             startState(c);
             c.leftView = true;
             c.cook->Kd = 1;
             c.cook->m = 1;
             c.brdfScale = 3.14f;
             return c.cook;
         },
         2.0},
        // Lambert's 0.191 times 6 gives a hemisphere of radius 1.15: every triangle splits to
        // the deepest level, 40,960 triangles, evaluation negligible.
        {"3D, Lambert deepest lobe",
         [](camera& c) {
             startState(c);
             c.leftView = true;
             c.brdfScale = 6;
             return c.lambert;
         },
         1.3},
        // The same lobe from the Cook-Torrance model file; the viewer's path draws it too.
        {"3D, Cook-T. file m = 1 lobe",
         [](camera& c) {
             startState(c);
             c.leftView = true;
             c.brdfScale = 3.14f;
             return cookTorranceFile();
         },
         2.5},
        {"3D, measured lobe",
         [](camera& c) {
             startState(c);
             c.leftView = true;
             return measuredModel();
         },
         0},
        {"default window (Phong)",
         [](camera& c) {
             startState(c);
             return c.phong;
         },
         0},
        {"default window, Cook-Torrance",
         [](camera& c) {
             startState(c);
             return c.cook;
         },
         0},
        {"default window, measured",
         [](camera& c) {
             startState(c);
             return measuredModel();
         },
         0},
        {"default window, GGX", defaultWindowWith("ggx"), 0},
        {"default window, Blinn-Phong", defaultWindowWith("blinn-phong"), 0},
        {"default window, Ward", defaultWindowWith("ward"), 0},
        {"default window, Ashikhmin-Sh.", defaultWindowWith("ashikhmin-shirley"), 0},
        {"default window, principled", defaultWindowWith("principled"), 0},
    };
    return all;
}

void drawFrames(camera& cam, int frames, const std::function<void()>& beforeEach) {
    for (int i = 0; i < frames; ++i) {
        if (beforeEach) beforeEach();
        cam.gpuDrawScene();
        glFinish();
    }
}

// One figure: how to draw its frames (the path set, the model in place).
struct figure {
    std::function<void()> enter;       // sets the path and the model before a round
    std::function<void()> beforeEach;  // before every frame (a replay's rewind); may be empty
};

struct paired {
    double msA, msB, ratio;  // medians: A's and B's ms per frame, and of the rounds' A / B
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

paired alternate(camera& cam, const figure& a, const figure& b, double seconds) {
    using clock = std::chrono::steady_clock;
    constexpr int rounds = 11;
    const auto msOf = [&](const figure& f, int frames) {
        f.enter();
        const auto start = clock::now();
        drawFrames(cam, frames, f.beforeEach);
        return std::chrono::duration<double, std::milli>(clock::now() - start).count() / frames;
    };
    // Warm-up, and the number of frames that gives each round its share of the time.
    msOf(a, 2);
    msOf(b, 2);
    const double guess = std::max(msOf(a, 3), msOf(b, 3));
    const int frames = std::max(2, static_cast<int>(seconds * 1000 / rounds / 2 / guess));
    std::vector<double> ta, tb, ratios;
    for (int r = 0; r < rounds; ++r) {
        // The order within a round alternates too, so that neither side always goes first.
        double x, y;
        if (r % 2 == 0) {
            x = msOf(a, frames);
            y = msOf(b, frames);
        } else {
            y = msOf(b, frames);
            x = msOf(a, frames);
        }
        ta.push_back(x);
        tb.push_back(y);
        ratios.push_back(x / y);
    }
    return {median(ta), median(tb), median(ratios)};
}

// The viewer's floor: every value its frame evaluates, in the order it evaluates them (in
// order on one thread), recorded once and replayed.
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

// The arrays' floor: every batch of the frame, recorded once through frOnAllCores and replayed
// in the same order. The frame asks for its batches in the same order every time.
std::vector<float> batchValues;
std::size_t batchNext = 0;

void recordBatch(brdf& m, const pVect& in, const pVect* u, std::size_t n, float* fr) {
    frOnAllCores(m, in, u, n, fr);
    batchValues.insert(batchValues.end(), fr, fr + n);
}

void replayBatch(brdf&, const pVect&, const pVect*, std::size_t n, float* fr) {
    std::copy(batchValues.begin() + batchNext, batchValues.begin() + batchNext + n, fr);
    batchNext += n;
}

// Counts the evaluations of a frame, from any thread.
class countingModel : public brdf {
  public:
    brdf* real = nullptr;
    std::atomic<std::size_t> calls{0};
    float fr(pVect in, pVect out, pVect normal) override {
        ++calls;
        return real->fr(in, out, normal);
    }
    int nbParam() override { return real->nbParam(); }
    void resetParam(int) override {}
    void changeParam(int, float) override {}
    char* paramValues() override { return real->paramValues(); }
    frThreads threads() const override { return real->threads(); }
};

class cornerSet : public brdfGeom::triangleSink {
  public:
    std::set<std::array<uint32_t, 3>> distinct;
    std::size_t triangles = 0;
    void triangle(const pVect u[3], const pVect*) override {
        ++triangles;
        for (int j = 0; j < 3; ++j) {
            std::array<uint32_t, 3> bits;
            std::memcpy(bits.data(), &u[j], sizeof bits);
            distinct.insert(bits);
        }
    }
};

figure onPath(camera& cam, const drawingPath& path, brdf* model) {
    return {[&cam, path, model] {
                setDrawingPath(path);
                cam.currentModel = model;
            },
            nullptr};
}

// The viewer's floor of the current state.
figure viewerFloor(camera& cam, brdf* real, recordingModel& rec, replayModel& replay) {
    setDrawingPath(immediatePath);
    rec.real = real;
    rec.values.clear();
    cam.currentModel = &rec;
    drawFrames(cam, 1, nullptr);
    replay.real = real;
    replay.values = &rec.values;
    return {[&cam, &replay] {
                setDrawingPath(immediatePath);
                cam.currentModel = &replay;
            },
            [&replay] { replay.next = 0; }};
}

figure arraysFloor(camera& cam, brdf* real) {
    drawingPath record = arrayPath, replay = arrayPath;
    record.values = recordBatch;
    replay.values = replayBatch;
    setDrawingPath(record);
    cam.currentModel = real;
    batchValues.clear();
    drawFrames(cam, 1, nullptr);
    return {[&cam, replay, real] {
                setDrawingPath(replay);
                cam.currentModel = real;
            },
            [] { batchNext = 0; }};
}

void pathTable(camera& cam, double seconds) {
    std::printf("\n%-32s %9s %9s %8s %7s %10s %9s %8s\n", "frame: viewer's path / arrays",
                "viewer ms", "arrays ms", "ratio", "target", "triangles", "corners", "evals");
    for (const row& r : rows()) {
        brdf* model = r.set(cam);
        const paired p = alternate(cam, onPath(cam, immediatePath, model),
                                   onPath(cam, arrayPath, model), seconds);
        // The lobe's evaluations in one frame of the arrays path, against the distinct
        // corner directions of the triangles it draws.
        std::size_t triangles = 0, corners = 0, evals = 0;
        if (cam.leftView) {
            cornerSet walk;
            cam.geom.walkIcosaedre(model, lobeIncidentDirection(cam), cam.brdfScale, walk);
            triangles = walk.triangles;
            corners = walk.distinct.size();
            countingModel counting;
            counting.real = model;
            setDrawingPath(arrayPath);
            const lobeRequest lobe = {
                &counting, lobeIncidentDirection(cam), cam.brdfScale, nullptr, true, true, nullptr};
            arrayPath.lobe(cam.geom, lobe);
            evals = counting.calls;
        }
        char target[32] = "-";
        if (r.target > 0)
            std::snprintf(target, sizeof target, ">= %.1f %s", r.target,
                          p.ratio >= r.target ? "met" : "MISSED");
        std::printf("%-32s %9.2f %9.2f %8.2f %12s", r.name, p.msA, p.msB, p.ratio, target);
        if (triangles > 0)
            std::printf(" %10zu %9zu %8.3f", triangles, corners, double(evals) / corners);
        std::printf("\n");
    }
    std::printf("(evals: the arrays' lobe evaluations per distinct corner direction; bound 1.1)\n");
}

void floorTable(camera& cam, double seconds) {
    std::printf("\n%-32s %9s %9s %8s %9s %9s %8s\n", "frame / its floor", "viewer ms", "floor ms",
                "ratio", "arrays ms", "floor ms", "ratio");
    for (const row& r : rows()) {
        brdf* model = r.set(cam);
        recordingModel rec;
        replayModel replay;
        const figure vf = viewerFloor(cam, model, rec, replay);
        const paired v = alternate(cam, onPath(cam, immediatePath, model), vf, seconds);
        if (replay.next != rec.values.size()) {
            std::fprintf(stderr, "frame_bench: the replayed frame evaluated %zu values, not %zu\n",
                         replay.next, rec.values.size());
            std::exit(1);
        }
        const figure af = arraysFloor(cam, model);
        const paired a = alternate(cam, onPath(cam, arrayPath, model), af, seconds);
        if (batchNext != batchValues.size()) {
            std::fprintf(stderr, "frame_bench: the replayed batches gave %zu values, not %zu\n",
                         batchNext, batchValues.size());
            std::exit(1);
        }
        std::printf("%-32s %9.2f %9.2f %8.2f %9.2f %9.2f %8.2f\n", r.name, v.msA, v.msB, v.ratio,
                    a.msA, a.msB, a.ratio);
        cam.currentModel = model;
    }
}

// Each frame with material B against the same frame without it, on the arrays path.
void compareTable(camera& cam, double seconds) {
    static rPhong twin;  // B a second Phong at A's defaults: exactly twice the work of A
    struct compareRow {
        const char* name;
        bool leftView;
        brdf* b;
    } compareRows[] = {
        {"default window, B = Phong", false, &twin},
        {"3D view, B = Phong", true, &twin},
        {"default window, B = Cook-T.", false, cam.cook},
        {"3D view, B = Cook-T.", true, cam.cook},
    };
    std::printf("\n%-32s %10s %12s %7s  (A = Phong, arrays path; bound 2.1)\n", "frame with B",
                "ms/frame", "without B", "ratio");
    for (const compareRow& r : compareRows) {
        startState(cam);
        cam.leftView = r.leftView;
        const auto with = [&cam, &r](brdf* b) {
            return figure{[&cam, b] {
                              setDrawingPath(arrayPath);
                              cam.display.compare = b;
                          },
                          nullptr};
        };
        const paired p = alternate(cam, with(r.b), with(nullptr), seconds);
        cam.display.compare = nullptr;
        std::printf("%-32s %10.2f %12.2f %7.2f\n", r.name, p.msA, p.msB, p.ratio);
    }
}

// The streaked GGX against GGX with equal roughnesses, alone and as B beside Phong.
void anisotropyTable(camera& cam, double seconds) {
    static rGGX streaked, narrow, wide;
    streaked.alpha_u = 0.05f;
    streaked.alpha_v = 0.5f;
    narrow.alpha_u = narrow.alpha_v = 0.05f;
    wide.alpha_u = wide.alpha_v = 0.5f;
    struct anisotropyRow {
        const char* name;
        bool leftView, asB;
        brdf* equal;
    } anisotropyRows[] = {
        {"default window, vs alpha 0.05", false, false, &narrow},
        {"default window, vs alpha 0.5", false, false, &wide},
        {"3D view, vs alpha 0.05", true, false, &narrow},
        {"3D view, vs alpha 0.5", true, false, &wide},
        {"window, as B, vs alpha 0.05", false, true, &narrow},
        {"window, as B, vs alpha 0.5", false, true, &wide},
    };
    std::printf(
        "\n%-32s %10s %12s %7s  (GGX 0.05 / 0.5 against equal roughnesses, arrays path; "
        "bound 1.6)\n",
        "frame, anisotropic", "ms/frame", "equal ms", "ratio");
    for (const anisotropyRow& r : anisotropyRows) {
        startState(cam);
        cam.leftView = r.leftView;
        const bool asB = r.asB;
        const auto with = [&cam, asB](brdf* m) {
            return figure{[&cam, asB, m] {
                              setDrawingPath(arrayPath);
                              cam.currentModel = asB ? cam.phong : m;
                              cam.display.compare = asB ? m : nullptr;
                          },
                          nullptr};
        };
        const paired p = alternate(cam, with(&streaked), with(r.equal), seconds);
        cam.display.compare = nullptr;
        std::printf("%-32s %10.2f %12.2f %7.2f %s\n", r.name, p.msA, p.msB, p.ratio,
                    p.ratio <= 1.6 ? "met" : "MISSED");
    }
}

// The sphere view with the light dragged every frame: each frame evaluates every pixel of the
// 512 x 512 sphere anew on all cores and draws it as one textured quad. At least 30 frames a
// second is asked for.
void sphereViewTable(camera& cam) {
    using clock = std::chrono::steady_clock;
    std::printf("\nsphere view, 512 x 512 point-lit sphere, the light moved every frame\n");
    std::printf("%-32s %10s %12s %s\n", "state", "ms / frame", "frames / s", "(target 30)");
    struct sphereRow {
        const char* name;
        brdf* a;
        brdf* b;
    } sphereRows[] = {
        {"Phong", cam.phong, nullptr},
        {"Cook-Torrance", cam.cook, nullptr},
        {"Ward", libraryModel("ward"), nullptr},
        {"measured, three channels", measuredModel(), nullptr},
        {"Phong beside Cook-T. (256 each)", cam.phong, cam.cook},
    };
    for (const sphereRow& r : sphereRows) {
        startState(cam);
        cam.planeView = leftHalf::sphere;
        cam.currentModel = r.a;
        cam.display.compare = r.b;
        int frame = 0;
        const auto drag = [&cam, &frame] { cam.incidentTheta = 10 + (frame++ % 60); };
        drawFrames(cam, 3, drag);
        const int frames = 40;
        const auto start = clock::now();
        drawFrames(cam, frames, drag);
        const double ms =
            std::chrono::duration<double, std::milli>(clock::now() - start).count() / frames;
        std::printf("%-32s %10.2f %12.1f %s\n", r.name, ms, 1000 / ms,
                    1000 / ms >= 30 ? "met" : "MISSED");
    }
    startState(cam);
    cam.planeView = leftHalf::plots;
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
    std::printf("%d cores for the evaluations; %.1f s per pair of figures, 11 alternating rounds\n",
                frBatchThreads(), seconds);
    // "sphere" after the seconds: that table alone.
    if (argc > 2 && std::string(argv[2]) == "sphere") {
        sphereViewTable(cam);
        return 0;
    }
    pathTable(cam, seconds);
    floorTable(cam, seconds);
    compareTable(cam, seconds);
    anisotropyTable(cam, seconds);
    sphereViewTable(cam);
    return 0;
}
