// The companion's drawing path against the viewer's: in the same window and the same states,
// the frame drawn from arrays (each lobe corner evaluated once, samples on all cores) is the
// viewer's immediate-mode frame byte for byte, and leaves the same GL state behind. The lobe
// itself evaluates each distinct corner direction exactly once.

#include "viewer/drawing_path.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "geom/lobe_arrays.h"
#include "gl_fixture.h"
#include "math/pfloat.h"
#include "support/start_camera.h"
#include "viewer/camera.h"
#include "viewer/sampling.h"

namespace {

struct state {
    const char* name;
    std::function<void(camera&)> apply;
};

void threeD(camera& c) {
    c.leftView = true;
}

// Lambert's 0.191 times 6 is a hemisphere of radius 1.15: every triangle splits to the deepest
// level, 40,960 of them.
void deepest(camera& c) {
    threeD(c);
    c.currentModel = c.lambert;
    c.brdfScale = 6;
}

const std::vector<state>& states() {
    static const std::vector<state> all = {
        {"default plots", [](camera&) {}},
        {"3D, solid and wireframe", threeD},
        {"3D, wireframe alone", [](camera& c) { threeD(c), c.wireframeMode = 0; }},
        {"3D, solid alone", [](camera& c) { threeD(c), c.wireframeMode = 1; }},
        {"3D, deepest lobe", deepest},
        {"3D, deepest lobe, wireframe alone", [](camera& c) { deepest(c), c.wireframeMode = 0; }},
        {"3D, Cook-Torrance m = 1, scale 3.14",
         [](camera& c) {
             threeD(c);
             c.currentModel = c.cook;
             c.cook->m = 1;
             c.cook->Kd = 1;
             c.brdfScale = 3.14f;
         }},
        {"3D, Oren-Nayar at grazing light",
         [](camera& c) { threeD(c), c.currentModel = c.orenNayar, c.incidentTheta = 89; }},
        {"3D, compare with Cook-Torrance",
         [](camera& c) { threeD(c), c.display.compare = c.cook; }},
        {"plots, compare with Cook-Torrance", [](camera& c) { c.display.compare = c.cook; }},
        {"3D, weighted and log",
         [](camera& c) {
             threeD(c);
             c.display.weight = valueWeight::cosOut;
             c.display.log = true;
             c.display.compare = c.orenNayar;
         }},
        {"plots, weighted cos theta_i", [](camera& c) { c.display.weight = valueWeight::cosIn; }},
        // Most of the disk's greys beyond 1, which GL clamps to white.
        {"plots, disk beyond white", [](camera& c) { c.brdfScale = 40; }},
    };
    return all;
}

// What a frame leaves behind that the next one could read.
struct leftState {
    std::array<float, 4> normal{}, colour{};
    GLboolean lighting, blend, vertexArray, normalArray;
    bool operator==(const leftState& o) const {
        return normal == o.normal && colour == o.colour && lighting == o.lighting &&
               blend == o.blend && vertexArray == o.vertexArray && normalArray == o.normalArray;
    }
};

std::ostream& operator<<(std::ostream& o, const leftState& s) {
    o << "normal " << s.normal[0] << " " << s.normal[1] << " " << s.normal[2] << ", colour "
      << s.colour[0] << " " << s.colour[1] << " " << s.colour[2] << " " << s.colour[3]
      << ", lighting " << int(s.lighting) << ", blend " << int(s.blend) << ", arrays "
      << int(s.vertexArray) << int(s.normalArray);
    return o;
}

leftState stateLeft() {
    leftState s;
    glGetFloatv(GL_CURRENT_NORMAL, s.normal.data());
    glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.blend = glIsEnabled(GL_BLEND);
    s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    s.normalArray = glIsEnabled(GL_NORMAL_ARRAY);
    return s;
}

struct drawn {
    std::vector<unsigned char> pixels;
    leftState left;
};

drawn drawWith(const drawingPath& path, const state& s) {
    camera& cam = startCamera();
    s.apply(cam);
    const drawingPath previous = setDrawingPath(path);
    drawn d;
    cam.gpuDrawScene();
    d.left = stateLeft();
    d.pixels = gltest::frontBuffer();
    setDrawingPath(previous);
    // The state changes above reach models shared by the whole binary.
    cam.cook->resetParam(1), cam.cook->resetParam(2), cam.cook->resetParam(3);
    return d;
}

TEST(DrawingPath, ArraysDrawTheViewersFrameByteForByte) {
    for (const state& s : states()) {
        // Blending is left on by a solid lobe in the window's context: each path starts from
        // the same state.
        glDisable(GL_BLEND);
        const drawn viewer = drawWith(immediatePath, s);
        glDisable(GL_BLEND);
        const drawn arrays = drawWith(arrayPath, s);
        ASSERT_EQ(arrays.pixels.size(), viewer.pixels.size()) << s.name;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < viewer.pixels.size(); i += 3)
            differing += std::memcmp(&viewer.pixels[i], &arrays.pixels[i], 3) != 0;
        EXPECT_EQ(differing, 0u) << s.name << ": pixels differ";
        EXPECT_TRUE(arrays.left == viewer.left)
            << s.name << ": the GL state left behind differs: " << arrays.left << " against "
            << viewer.left;
        // The frames are not blank: a fault drawing nothing in both paths would pass.
        EXPECT_NE(std::count(viewer.pixels.begin(), viewer.pixels.end(), 255),
                  static_cast<std::ptrdiff_t>(viewer.pixels.size()))
            << s.name;
    }
    gltest::expectGlClean("after the frames");
}

// One lobe drawn alone, from a colour and normal that no pass leaves: the same normal, colour,
// lighting and blending afterwards in both paths.
TEST(DrawingPath, ALobeLeavesTheViewersNormalAndColour) {
    camera& cam = startCamera();
    const pVect light(pFloat::degRad(30), pFloat::degRad(180));
    const lobeRequest requests[] = {
        {cam.phong, light, 1, nullptr, true, false, nullptr},
        {cam.phong, light, 1, nullptr, false, true, nullptr},
        {cam.phong, light, 1, nullptr, true, true, nullptr},
        {cam.cook, light, 2, nullptr, false, true, compareColour},
    };
    for (const lobeRequest& r : requests) {
        leftState after[2];
        const drawingPath* paths[2] = {&immediatePath, &arrayPath};
        for (int k = 0; k < 2; ++k) {
            glDisable(GL_BLEND);
            glEnable(GL_LIGHTING);
            glColor4f(0.25f, 0.5f, 0.75f, 0.5f);
            glNormal3f(0.6f, 0.0f, 0.8f);
            paths[k]->lobe(cam.geom, r);
            after[k] = stateLeft();
        }
        EXPECT_TRUE(after[1] == after[0]) << "solid " << r.solid << ", wire " << r.wire << ": "
                                          << after[1] << " against " << after[0];
    }
    gltest::expectGlClean("after the lobes");
}

// The disk's cells drawn alone: the same points, and the same current colour (the last cell's
// grey, from a colour no cell has) left in both paths, for greys in, at and beyond [0, 1].
TEST(DrawingPath, DiskCellsAreTheViewersPointsAndLeaveItsColour) {
    camera& cam = startCamera();
    const std::vector<diskCell>& cells = areaDiskCells(cam);
    ASSERT_GT(cells.size(), 1000u);
    std::vector<float> values(cells.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = -0.5f + 2.0f * float(k % 97) / 96;  // -0.5 to 1.5
    leftState left[2];
    gltest::Picture pictures[2];
    const drawingPath* paths[2] = {&immediatePath, &arrayPath};
    for (int k = 0; k < 2; ++k) {
        pictures[k] = gltest::drawAndShow([&] {
            cam.gpuBeginView2D();
            glColor4f(0.25f, 0.5f, 0.75f, 0.5f);
            glPointSize(4);
            paths[k]->diskCells(cells.data(), values.data(), cells.size());
            left[k] = stateLeft();
            cam.gpuEndView2D();
        });
    }
    EXPECT_TRUE(left[1] == left[0]) << left[1] << " against " << left[0];
    EXPECT_TRUE(pictures[1].rgb == pictures[0].rgb) << "the points differ";
    // Not blank: the cells cover part of the panel in greys other than the background's.
    EXPECT_LT(std::count(pictures[0].rgb.begin(), pictures[0].rgb.end(), 255),
              static_cast<std::ptrdiff_t>(pictures[0].rgb.size() * 9 / 10));
    gltest::expectGlClean("after the cells");
}

// Counts its evaluations from any thread, and says any thread may evaluate it.
class countingModel : public brdf {
  public:
    explicit countingModel(brdf& m) : real(m) {}
    brdf& real;
    std::atomic<std::size_t> calls{0};
    float fr(pVect in, pVect out, pVect normal) override {
        ++calls;
        return real.fr(in, out, normal);
    }
    int nbParam() override { return 0; }
    void resetParam(int) override {}
    void changeParam(int, float) override {}
    char* paramValues() override { return real.paramValues(); }
    frThreads threads() const override { return frThreads::any; }
};

// Collects the solid lobe's triangles as the viewer's walk forms them.
class collect : public brdfGeom::triangleSink {
  public:
    std::vector<std::array<pVect, 6>> triangles;
    void triangle(const pVect u[3], const pVect p[3]) override {
        triangles.push_back({u[0], u[1], u[2], p[0], p[1], p[2]});
    }
};

bool sameBits(const pVect& a, const pVect& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The arrays hold the walk's very triangles, corner for corner and bit for bit, and their
// evaluations are exactly the distinct corner directions, however adaptive the lobe.
TEST(DrawingPath, LobeArraysAreTheWalksTrianglesWithEachCornerEvaluatedOnce) {
    camera& cam = startCamera();
    const pVect light(pFloat::degRad(30), pFloat::degRad(180));
    struct lobeCase {
        const char* name;
        brdf* model;
        float scale;
        std::size_t triangles;  // 0: whatever the walk gives
    } cases[] = {
        {"Lambert at scale 6", cam.lambert, 6, 40960},
        {"Phong at its start", cam.phong, 1, 0},
        {"Cook-Torrance at its start", cam.cook, 1, 0},
    };
    for (const lobeCase& k : cases) {
        collect walk;
        brdfGeom geom;
        geom.walkIcosaedre(k.model, light, k.scale, walk);
        if (k.triangles != 0) {
            EXPECT_EQ(walk.triangles.size(), k.triangles) << k.name;
        }

        countingModel counting(*k.model);
        lobeArrays lobe;
        lobe.build(counting, light, k.scale, nullptr, frOnAllCores);
        ASSERT_EQ(lobe.triangles(), walk.triangles.size()) << k.name;
        for (std::size_t t = 0; t < walk.triangles.size(); ++t) {
            for (int j = 0; j < 3; ++j) {
                const uint32_t i = lobe.corners[3 * t + j];
                ASSERT_TRUE(sameBits(lobe.directions[i], walk.triangles[t][j]))
                    << k.name << ", triangle " << t << ", corner " << j;
                ASSERT_TRUE(sameBits(lobe.points[i], walk.triangles[t][3 + j]))
                    << k.name << ", triangle " << t << ", corner " << j;
            }
        }
        std::set<std::array<uint32_t, 3>> distinct;
        for (const auto& t : walk.triangles) {
            for (int j = 0; j < 3; ++j) {
                std::array<uint32_t, 3> bits;
                std::memcpy(bits.data(), &t[j], sizeof bits);
                distinct.insert(bits);
            }
        }
        EXPECT_EQ(counting.calls.load(), distinct.size()) << k.name;
        EXPECT_EQ(lobe.evaluations, distinct.size()) << k.name;
        EXPECT_EQ(lobe.directions.size(), distinct.size()) << k.name;
    }
}

}  // namespace
