#include "geom/brdf_geom.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "gl_fixture.h"
#include "math/pfloat.h"
#include "support/test_models.h"

// The lobe drawn in feedback mode into a 512 x 512 viewport with an identity modelview and the
// orthographic box [-2, 2] on every axis, so object coordinates come straight back from window
// coordinates: x = xw / 128 - 2, y = yw / 128 - 2 and, with the depth range [0, 1],
// z = 2 - 4 zw. Face culling is off so that every solid triangle reaches the feedback buffer.

namespace {

using gltest::Primitive;

struct Point {
    double x, y, z;
    double length() const { return std::sqrt(x * x + y * y + z * z); }
};
using Triangle = std::array<Point, 3>;

Point objectOf(const gltest::Vertex& v) {
    return {v.x / 128.0 - 2, v.y / 128.0 - 2, 2 - 4.0 * v.z};
}

double distance(const Point& p, const Point& q) {
    return Point{p.x - q.x, p.y - q.y, p.z - q.z}.length();
}

// A lobe leaning toward +x: 0.6 + 0.3 v.x for the outgoing direction v = -out, so an
// evaluation on +v instead of -v would show. Counts the calls whose light or normal is not the
// one the mesh was given.
class rLeaning : public testModel {
  public:
    pVect light;
    long wrongArguments = 0;
    explicit rLeaning(const pVect& l) : light(l) {}
    float fr(pVect in, pVect out, pVect normal) override {
        if (in.x != light.x || in.y != light.y || in.z != light.z) ++wrongArguments;
        if (normal.x != 0 || normal.y != 0 || normal.z != 1) ++wrongArguments;
        return 0.6f - 0.3f * out.x;
    }
};

pVect lightAt30() {
    return pVect(pFloat::degRad(30), pFloat::degRad(180));
}

class LobeMesh : public testing::Test {
  protected:
    void SetUp() override {
        glViewport(0, 0, 512, 512);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -2, 2);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        glDisable(GL_BLEND);
        glColor3f(1, 0, 0);
    }

    std::vector<Primitive> draw(brdf& model, float scale, unsigned char mode) {
        auto prims = gltest::capture([&] { geom.drawIcosaedre(&model, lightAt30(), scale, mode); });
        gltest::expectGlClean("drawIcosaedre");
        return prims;
    }

    brdfGeom geom;
};

// The triangles of a solid drawing, one polygon of three corners each.
std::vector<Triangle> solidTriangles(const std::vector<Primitive>& prims) {
    std::vector<Triangle> tris;
    for (const auto& p : prims) {
        EXPECT_EQ(p.kind, Primitive::polygon);
        EXPECT_EQ(p.v.size(), 3u);
        if (p.kind != Primitive::polygon || p.v.size() != 3) continue;
        tris.push_back({objectOf(p.v[0]), objectOf(p.v[1]), objectOf(p.v[2])});
    }
    return tris;
}

// The triangles of a wireframe: every one a closed loop of its own, which feedback returns as
// the segments a-b, b-c and c-a. The first may come as a reset segment; Mesa sends plain
// segments throughout.
std::vector<Triangle> wireTriangles(const std::vector<Primitive>& prims) {
    std::vector<Triangle> tris;
    EXPECT_EQ(prims.size() % 3, 0u);
    for (size_t i = 0; i + 2 < prims.size(); i += 3) {
        const Primitive &ab = prims[i], &bc = prims[i + 1], &ca = prims[i + 2];
        EXPECT_TRUE(ab.kind == Primitive::lineReset || ab.kind == Primitive::line)
            << "triangle " << i / 3;
        EXPECT_EQ(bc.kind, Primitive::line) << "triangle " << i / 3;
        EXPECT_EQ(ca.kind, Primitive::line) << "triangle " << i / 3;
        const Point a = objectOf(ab.v[0]), b = objectOf(bc.v[0]), c = objectOf(ca.v[0]);
        EXPECT_LT(distance(objectOf(ab.v[1]), b), 1e-6);
        EXPECT_LT(distance(objectOf(bc.v[1]), c), 1e-6);
        EXPECT_LT(distance(objectOf(ca.v[1]), a), 1e-6);
        tris.push_back({a, b, c});
    }
    return tris;
}

// Twice the area of the triangle's shadow on the xy plane, positive when its corners run
// counter-clockwise seen from above.
double signedShadow(const Triangle& t) {
    return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
}

// The lobe of a constant model is a hemisphere of radius value * scale. Edge lengths from the
// subdivision of the upper half of the icosahedron (worked out once on the unit sphere): at
// depth d the longest edge of a triangle lies between 0.157 and 0.165 for d = 3, 0.0785 and
// 0.0826 for d = 4, 0.0393 and 0.0413 for d = 5. A triangle splits while its lobe edge is at
// least sqrt(0.001) = 0.0316, so radii below 0.192 stop everywhere at depth 3, radii in
// [0.202, 0.383) at depth 4, in [0.403, 0.765) at depth 5, and from 0.805 on at depth 6.
// 40 triangles enter at depth 1: 40 * 4^(d-1) are drawn after 40 * (4^d - 1) / 3 visits of
// three evaluations each. The rim is the equator cut into 10 * 2^(d-1) equal chords, so the
// shadow of the lobe on the xy plane is the regular polygon of that many sides.
struct ConstantCase {
    float value, scale;
    int depth;
};

const ConstantCase constantCases[] = {
    {0.0f, 1.0f, 3},
    {0.1f, 1.0f, 3},
    {0.05f, 2.0f, 3},
    {0.3f, 1.0f, 4},
    {0.15f, 2.0f, 4},
    {0.6f, 1.0f, 5},
    {1.0f, 1.0f, 6},
    {0.5f, 2.0f, 6},
    {10.0f, 0.1f, 6},  // radius 1 again, scaled
                       // down
    {1.5f, 1.0f, 6},   // larger still, held at the depth limit
};

TEST_F(LobeMesh, ConstantLobeIsAHemisphereSplitToTheDepthItsSizeNeeds) {
    for (const auto& k : constantCases) {
        SCOPED_TRACE(testing::Message() << "value " << k.value << " scale " << k.scale);
        const double r = double(k.value) * k.scale;
        const long drawn = 40L << (2 * (k.depth - 1));
        const long visits = 40L * ((1L << (2 * k.depth)) - 1) / 3;
        constantModel model(k.value);
        const auto tris = solidTriangles(draw(model, k.scale, GL_POLYGON));
        EXPECT_EQ(long(tris.size()), drawn);
        EXPECT_EQ(model.calls, 3 * visits);

        double shadow = 0, lowest = 1, highest = -1, worstRadius = 0;
        long wound = 0;
        for (const auto& t : tris) {
            const double s = signedShadow(t);
            shadow += s / 2;
            wound += r == 0 || s > 0;
            for (const auto& p : t) {
                lowest = std::min(lowest, p.z);
                highest = std::max(highest, p.z);
                worstRadius = std::max(worstRadius, std::fabs(p.length() - r));
            }
        }
        const double sides = 10 << (k.depth - 1);
        EXPECT_NEAR(shadow, r * r * sides / 2 * std::sin(2 * M_PI / sides), 2e-5 * r * r + 1e-9);
        EXPECT_EQ(wound, drawn) << "every triangle faces up and out";
        EXPECT_LT(worstRadius, 2e-6);
        EXPECT_GT(lowest, -2e-6) << "nothing below the surface";
        EXPECT_LT(lowest, 2e-6) << "the rim lies on the surface";
        EXPECT_NEAR(highest, r, 2e-6);
    }
}

TEST_F(LobeMesh, ZeroModelCollapsesEveryTriangleAtTheOriginInBothModes) {
    for (unsigned char mode : {GL_POLYGON, GL_LINE_LOOP}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        constantModel zero(0);
        const auto prims = draw(zero, 1, mode);
        const auto tris = mode == GL_POLYGON ? solidTriangles(prims) : wireTriangles(prims);
        EXPECT_EQ(tris.size(), 640u);
        EXPECT_EQ(zero.calls, 2520);
        for (const auto& p : prims)
            for (const auto& v : p.v) {
                // The origin's window position in this viewport and box.
                ASSERT_FLOAT_EQ(v.x, 256);
                ASSERT_FLOAT_EQ(v.y, 256);
                ASSERT_FLOAT_EQ(v.z, 0.5f);
            }
    }
}

TEST_F(LobeMesh, NanValuesNeverCountAsSmallAndSplitToTheDepthLimit) {
    constantModel nan(std::numeric_limits<float>::quiet_NaN());
    geom.drawIcosaedre(&nan, lightAt30(), 1, GL_POLYGON);
    gltest::expectGlClean("drawIcosaedre");
    EXPECT_EQ(nan.calls, 3 * 40L * 1365);
}

TEST_F(LobeMesh, EveryVertexLiesAlongItsDirectionAtTheScaledValue) {
    const float scale = 1.5f;
    rLeaning model(lightAt30());
    const auto tris = solidTriangles(draw(model, scale, GL_POLYGON));
    EXPECT_EQ(model.wrongArguments, 0);
    ASSERT_FALSE(tris.empty());
    double worst = 0;
    for (const auto& t : tris)
        for (const auto& p : t) {
            const double len = p.length();
            const double expected = (0.6 + 0.3 * p.x / len) * scale;
            worst = std::max(worst, std::fabs(len - expected));
        }
    EXPECT_LT(worst, 1e-5);
}

TEST_F(LobeMesh, WireframeRepeatsTheSolidTrianglesTwoPerMilleFartherOut) {
    rLeaning model(lightAt30());
    const auto solid = solidTriangles(draw(model, 1.5f, GL_POLYGON));
    const auto wire = wireTriangles(draw(model, 1.5f, GL_LINE_LOOP));
    ASSERT_EQ(wire.size(), solid.size());
    for (size_t i = 0; i < solid.size(); ++i) {
        // Feedback may hand a polygon's corners on from another starting corner: line up the
        // solid corner that matches the wireframe's first one, then compare in order.
        int shift = 0;
        for (int k = 1; k < 3; ++k)
            if (distance(solid[i][k], wire[i][0]) < distance(solid[i][shift], wire[i][0]))
                shift = k;
        for (int k = 0; k < 3; ++k) {
            const Point& s = solid[i][(k + shift) % 3];
            const Point lifted{s.x * 1.002, s.y * 1.002, s.z * 1.002};
            ASSERT_LT(distance(wire[i][k], lifted), 2e-6) << "triangle " << i << " corner " << k;
        }
    }
}

// The order of the drawing, worked out here in double precision from the icosahedron's
// angles: the faces round the top, the band faces pointing down, those pointing up; of each
// face the children kept above the equator, and of every triangle its children in the order
// corner a, centre, corner c, corner b. A lobe of radius 0.1 stops everywhere at depth 3, so
// each kept child of a face gives 16 triangles.
Point unitAt(double thetaDeg, double phiDeg) {
    const double t = thetaDeg * M_PI / 180, p = phiDeg * M_PI / 180;
    return {std::cos(p) * std::sin(t), std::sin(p) * std::sin(t), std::cos(t)};
}

Point arcMiddle(const Point& p, const Point& q) {
    const Point m{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2};
    const double n = m.length();
    return {m.x / n, m.y / n, m.z / n};
}

std::array<Triangle, 4> children(const Triangle& t) {
    const Point mab = arcMiddle(t[0], t[1]), mbc = arcMiddle(t[1], t[2]),
                mac = arcMiddle(t[0], t[2]);
    return {{{t[0], mab, mac}, {mac, mab, mbc}, {mac, mbc, t[2]}, {mab, t[1], mbc}}};
}

std::vector<Triangle> expectedDepth3Order() {
    const double ring = std::acos(1 / std::sqrt(5.0)) * 180 / M_PI;  // 63.43 degrees
    const Point top = unitAt(0, 0);
    Point up[5], low[5];
    for (int i = 0; i < 5; ++i) {
        up[i] = unitAt(ring, 72 * i);
        low[i] = unitAt(180 - ring, 72 * i + 36);
    }
    std::vector<Triangle> faces;
    for (int i = 0; i < 5; ++i) faces.push_back({top, up[i], up[(i + 1) % 5]});
    for (int i = 0; i < 5; ++i) faces.push_back({up[i], low[i], up[(i + 1) % 5]});
    for (int i = 0; i < 5; ++i) faces.push_back({up[(i + 1) % 5], low[i], low[(i + 1) % 5]});

    std::vector<Triangle> order;
    for (const auto& face : faces)
        for (const auto& child : children(face)) {
            const Point centre = arcMiddle(arcMiddle(child[0], child[1]), child[2]);
            if (centre.z < 0) continue;  // the children below the equator
            for (const auto& grandchild : children(child))
                for (const auto& t : children(grandchild)) order.push_back(t);
        }
    return order;
}

TEST_F(LobeMesh, TrianglesComeFaceByFaceAndChildByChildWithTheirCornersInOrder) {
    constantModel model(0.1f);
    const auto wire = wireTriangles(draw(model, 1, GL_LINE_LOOP));
    const auto expected = expectedDepth3Order();
    ASSERT_EQ(expected.size(), 640u);
    ASSERT_EQ(wire.size(), expected.size());
    for (size_t i = 0; i < wire.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const Point& p = wire[i][k];
            const double len = p.length();
            const Point u{p.x / len, p.y / len, p.z / len};
            ASSERT_LT(distance(u, expected[i][k]), 1e-4) << "triangle " << i << " corner " << k;
        }
}

// One face split on its own, its corners on, above or below the equator. Only a corner
// strictly below it drops children: both b and c below keep the corner child at a alone, b
// below keeps three, and a c below alone drops nothing. At radius 0.05 every kept child stops
// at depth 3, as 16 triangles.
TEST_F(LobeMesh, OnlyCornersStrictlyBelowTheEquatorDropChildrenOfAFace) {
    struct FaceCase {
        pVect b, c;
        size_t triangles;
    };
    const pVect onX(1, 0, 0), onY(0, 1, 0), belowX(0.6f, 0, -0.8f), belowY(0, 0.6f, -0.8f);
    const FaceCase cases[] = {
        {onX, onY, 64},
        {belowX, onY, 48},
        {onX, belowY, 64},
        {belowX, belowY, 16},
    };
    constantModel model(0.05f);
    geom.model = &model;
    geom.incident = lightAt30();
    geom.scale = 1;
    geom.drawMode = GL_LINE_LOOP;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "b.z " << k.b.z << " c.z " << k.c.z);
        const auto prims =
            gltest::capture([&] { geom.drawTrianglesSemiIco(pVect(0, 0, 1), k.b, k.c); });
        gltest::expectGlClean("drawTrianglesSemiIco");
        EXPECT_EQ(wireTriangles(prims).size(), k.triangles);
    }
}

// One triangle on the unit lobe of a constant 1, its corners along an arc through the top:
// the top t = (0, 0, 1) halfway between e = (-w, 0, h) and f = (w, 0, h), h = sqrt(1 - w^2).
// With w = 0.02 the long edge e-f has the squared length 4 w^2 = 0.0016, over the limit of
// 0.001, while both short ones have about w^2 = 0.0004, so only the long edge, wherever it
// sits among the corners, makes the triangle split (into four that stop, their edges halved).
// With w = 0.01 every edge is under the limit: the triangle stops unless its depth is below 3.
TEST_F(LobeMesh, ATriangleSplitsOnItsLongestLobeEdgeBetweenDepthThreeAndSix) {
    const auto arc = [](float w) {
        const float h = std::sqrt(1 - w * w);
        return std::array<pVect, 3>{pVect(0, 0, 1), pVect(-w, 0, h), pVect(w, 0, h)};
    };
    const auto wide = arc(0.02f), narrow = arc(0.01f);
    struct SubCase {
        std::array<pVect, 3> arc;
        int first, second, third, depth;
        size_t triangles;
    };
    const SubCase cases[] = {
        {wide, 0, 1, 2, 3, 4},    // the long edge from the second corner to the third
        {wide, 1, 0, 2, 3, 4},    // from the first to the third
        {wide, 1, 2, 0, 3, 4},    // from the first to the second
        {wide, 0, 1, 2, 5, 4},    // still split at depth 5
        {wide, 0, 1, 2, 6, 1},    // never below depth 6
        {narrow, 0, 1, 2, 3, 1},  // small enough
        {narrow, 0, 1, 2, 2, 4},  // split all the same above depth 3
        {narrow, 0, 1, 2, 1, 16},
    };
    constantModel model(1);
    geom.model = &model;
    geom.incident = lightAt30();
    geom.scale = 1;
    geom.drawMode = GL_LINE_LOOP;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "corners " << k.first << k.second << k.third << " depth " << k.depth);
        const auto prims = gltest::capture([&] {
            geom.drawTriangleSub(k.arc[k.first], k.arc[k.second], k.arc[k.third], k.depth);
        });
        gltest::expectGlClean("drawTriangleSub");
        EXPECT_EQ(wireTriangles(prims).size(), k.triangles);
    }
}

// The render state each primitive leaves behind, drawn from lighting off and blending off
// (and from lighting on for the unlit primitives, to see them switch it off).
struct StateCase {
    unsigned char mode;
    bool lightingBefore, lightingAfter, blendAfter;
};

TEST_F(LobeMesh, EachPrimitiveLeavesItsLightingAndBlending) {
    const StateCase cases[] = {
        {GL_POLYGON, false, true, true},     // the solid lobe: lit and translucent
        {GL_LINE_LOOP, true, true, false},   // the wireframe: unlit, lighting back on after
        {GL_TRIANGLES, true, false, false},  // any other primitive: unlit, left so
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(k.mode));
        SetUp();
        if (k.lightingBefore) glEnable(GL_LIGHTING);
        constantModel model(0.1f);
        const auto prims = draw(model, 1, k.mode);
        EXPECT_EQ(bool(glIsEnabled(GL_LIGHTING)), k.lightingAfter);
        EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), k.blendAfter);
        ASSERT_FALSE(prims.empty());
        if (k.mode == GL_POLYGON) {
            // Lit vertices take the alpha of the diffuse material.
            for (const auto& p : prims)
                for (const auto& v : p.v) ASSERT_FLOAT_EQ(v.a, 0.7f);
            continue;
        }
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[0], 0);
        EXPECT_EQ(colour[1], 0);
        EXPECT_EQ(colour[2], 0);
        for (const auto& p : prims)
            for (const auto& v : p.v) {
                ASSERT_EQ(v.r, 0);
                ASSERT_EQ(v.g, 0);
                ASSERT_EQ(v.b, 0);
            }
        // Only the wireframe is lifted off the radius.
        const double radius = k.mode == GL_LINE_LOOP ? 0.1002 : 0.1;
        for (const auto& p : prims)
            for (const auto& v : p.v) ASSERT_NEAR(objectOf(v).length(), radius, 1e-6);
    }
}

TEST_F(LobeMesh, SolidLobeSetsItsTranslucentOrangeMaterial) {
    constantModel model(0.1f);
    draw(model, 1, GL_POLYGON);
    GLfloat diffuse[4], specular[4], shininess;
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    const float wantDiffuse[4] = {0.7f, 0.5f, 0.2f, 0.7f}, wantSpecular[4] = {0.5f, 0.5f, 0.5f, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(diffuse[i], wantDiffuse[i]) << i;
        EXPECT_FLOAT_EQ(specular[i], wantSpecular[i]) << i;
    }
    EXPECT_FLOAT_EQ(shininess, 100);
}

// Lit by light 0 alone from straight above (its default position (0, 0, 1, 0), white diffuse,
// specular switched off), a vertex with the normal u shows the global ambient 0.2 times the
// default ambient material 0.2, plus the diffuse material times u.z. With the normal of the
// lobe surface instead of u the leaning lobe would shade differently.
TEST_F(LobeMesh, SolidLobeIsShadedLikeTheSphereOfItsDirections) {
    const GLfloat black[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glEnable(GL_LIGHT0);
    rLeaning model(lightAt30());
    const auto prims = draw(model, 1.5f, GL_POLYGON);
    ASSERT_FALSE(prims.empty());
    for (const auto& p : prims)
        for (const auto& v : p.v) {
            const Point q = objectOf(v);
            const double uz = q.z / q.length();
            ASSERT_NEAR(v.r, 0.04 + 0.7 * uz, 2e-3);
            ASSERT_NEAR(v.g, 0.04 + 0.5 * uz, 2e-3);
            ASSERT_NEAR(v.b, 0.04 + 0.2 * uz, 2e-3);
        }
    const GLfloat white[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
}

}  // namespace
