#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brdf/merl_file.h"
#include "core/environment_render.h"
#include "core/session.h"
#include "core/sphere_image.h"
#include "core/views.h"
#include "support/merl_writer.h"

namespace {

constexpr double pi = 3.141592653589793;

struct vec {
    double x, y, z;
};
double dot(vec a, vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
vec cross(vec a, vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
vec unit(vec a) {
    const double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// The radiance at the sphere's point of normal n, worked out here: the tangent as the image's
// x axis turned into the tangent plane by two cross products, the light as a camera-frame
// direction, fr in the local frame with the cosine and irradiance 1.
double expectedRadiance(brdf& model, vec n, double incDeg, double azDeg, double ev) {
    const vec t = unit(cross(cross(n, {1, 0, 0}), n));
    const vec b = cross(n, t);
    const double i = incDeg * pi / 180, a = azDeg * pi / 180;
    const vec l = {std::sin(i) * std::cos(a), std::sin(i) * std::sin(a), std::cos(i)};
    const vec v = {0, 0, 1};
    const pVect ll(float(dot(l, t)), float(dot(l, b)), float(dot(l, n)));
    const pVect vl(float(dot(v, t)), float(dot(v, b)), float(dot(v, n)));
    if (ll.z <= 0 || vl.z <= 0) return 0;
    return model.fr(ll, pVect(-vl.x, -vl.y, -vl.z), pVect(0, 0, 1)) * ll.z * std::pow(2.0, ev);
}

material modelOf(const std::string& name, const std::vector<namedValue>& params = {}) {
    material m;
    EXPECT_FALSE(makeModel(name, params, m));
    return m;
}

// Channels that differ in size and in their lobe: red broad, blue narrow.
std::shared_ptr<const merlTable> colourTable() {
    static const auto t = [] {
        const auto bytes =
            merlWriter::fileBytes(merlWriter::storedNumbers([](int ih, int, int, int c) {
                return 200 + 3000 * std::exp(-ih / (4.0 + 6 * (2 - c))) * (c + 1);
            }));
        merlLoad r = parseMerlBytes(bytes.data(), bytes.size(), "colour.binary");
        EXPECT_TRUE(r) << r.error;
        return r.table;
    }();
    return t;
}

struct sphereCase {
    const char* what;
    material m;
    float incident, azimuth, exposure;
};

TEST(SphereTable, ValuesAreFrCosAtEachPixelsNormal) {
    const material ward = modelOf("ward", {{"alpha_x", 0.05}, {"alpha_y", 0.4}});
    const sphereCase cases[] = {
        {"phong from the viewer", modelOf("phong"), 0, 180, 0},
        {"phong lit from the upper left, brighter", modelOf("phong"), 50, 135, 1.5f},
        {"lambert grazing, half the sphere dark", modelOf("lambert"), 90, 0, 0},
        {"anisotropic ward, streak along the tangent", ward, 35, 20, -2},
        {"anisotropic ward, light turned", ward, 35, 110, 0},
    };
    const int cells = 23;
    for (const sphereCase& c : cases) {
        SCOPED_TRACE(c.what);
        viewState s;
        s.a = c.m;
        s.incident = c.incident;
        s.azimuth = c.azimuth;
        s.exposure = c.exposure;
        session ses;
        const table t = sphereTable(s, ses, cells);
        ASSERT_EQ(t.names, (std::vector<std::string>{"px", "py", "nx", "ny", "nz", "value"}));
        // Every pixel centre strictly inside the unit disk, in rows from the bottom.
        std::size_t r = 0;
        auto model = c.m.newInstance();
        int dark = 0, lit = 0;
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                const double px = (2 * i + 1.0) / cells - 1, py = (2 * j + 1.0) / cells - 1;
                if (px * px + py * py >= 1) continue;
                ASSERT_LT(r, t.rows());
                EXPECT_NEAR((*t.column("px"))[r], px, 1e-6);
                EXPECT_NEAR((*t.column("py"))[r], py, 1e-6);
                const vec n = {px, py, std::sqrt(1 - px * px - py * py)};
                EXPECT_NEAR((*t.column("nz"))[r], n.z, 1e-6);
                const double want = expectedRadiance(*model, n, c.incident, c.azimuth, c.exposure);
                const float got = (*t.column("value"))[r];
                EXPECT_NEAR(got, want, 1e-4 * want + 1e-6) << "pixel " << i << ", " << j;
                (want > 0 ? lit : dark)++;
                ++r;
            }
        }
        EXPECT_EQ(r, t.rows());
        EXPECT_GT(lit, 0);
        // The terminator through the middle.
        if (c.incident == 90) {
            EXPECT_GT(dark, int(r) / 3);
        }
    }
}

TEST(SphereTable, AnisotropicStreakIsNotTheIsotropicShape) {
    // The same light on an anisotropic material and on its turned copy (alpha_x and alpha_y
    // swapped) must give different pictures: a frame that ignored the tangent would not.
    viewState s;
    s.incident = 30;
    s.azimuth = 0;
    s.a = modelOf("ward", {{"alpha_x", 0.05}, {"alpha_y", 0.4}});
    s.b = modelOf("ward", {{"alpha_x", 0.4}, {"alpha_y", 0.05}});
    session ses;
    const table t = sphereTable(s, ses, 31);
    ASSERT_TRUE(t.column("value_a") && t.column("value_b"));
    double diff = 0;
    for (std::size_t r = 0; r < t.rows(); ++r)
        diff += std::fabs((*t.column("value_a"))[r] - (*t.column("value_b"))[r]);
    EXPECT_GT(diff / t.rows(), 1e-3);
}

TEST(SphereTable, MeasuredIsInItsThreeChannelsBesideAScalarB) {
    viewState s;
    s.a = makeMeasured(colourTable(), merlChannel::lum, merlLookup::linear, "colour.binary");
    s.b = modelOf("lambert");
    s.incident = 20;
    s.azimuth = 60;
    session ses;
    const int cells = 15;
    const table t = sphereTable(s, ses, cells);
    ASSERT_EQ(t.names, (std::vector<std::string>{"px", "py", "nx", "ny", "nz", "value_r_a",
                                                 "value_g_a", "value_b_a", "value_b"}));
    const merlChannel channels[3] = {merlChannel::red, merlChannel::green, merlChannel::blue};
    const char* names[3] = {"value_r_a", "value_g_a", "value_b_a"};
    auto lambert = s.b->newInstance();
    for (std::size_t r = 0; r < t.rows(); ++r) {
        const vec n = {(*t.column("nx"))[r], (*t.column("ny"))[r], (*t.column("nz"))[r]};
        for (int c = 0; c < 3; ++c) {
            rMeasured one(colourTable(), channels[c]);
            const double want = expectedRadiance(one, n, 20, 60, 0);
            EXPECT_NEAR((*t.column(names[c]))[r], want, 1e-4 * want + 1e-6) << names[c];
        }
        EXPECT_NEAR((*t.column("value_b"))[r], expectedRadiance(*lambert, n, 20, 60, 0), 1e-6);
    }
    // The channels are not one grey.
    EXPECT_NE((*t.column("value_r_a"))[t.rows() / 2], (*t.column("value_b_a"))[t.rows() / 2]);
}

TEST(SphereTable, ViewsOwnSideFollowsTheLayout) {
    viewState s;  // 1024 x 512: a left half of 512 x 512
    session ses;
    EXPECT_EQ(sphereViewSide(512, 512, false), 512);
    EXPECT_EQ(sphereViewSide(512, 512, true), 256);
    EXPECT_EQ(sphereViewSide(300, 200, false), 200);
    s.width = 128;
    s.height = 64;
    // A 64-pixel disk: every centre within the radius, about pi 32^2.
    const table t = sphereTable(s, ses);
    EXPECT_NEAR(double(t.rows()), pi * 32 * 32, 40);
}

// Under an environment the estimator's frames are the point light's: the same pixels in the
// same order, the normal and the tangent the cross products above give, v toward the camera.
TEST(SphereEnvironment, FramesAreTheSphereViewsOwn) {
    const int side = 37;
    const sphereFrames f = sphereViewFrames(side);
    std::size_t k = 0;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            double px, py;
            if (!spherePixel(i, j, side, px, py)) continue;
            ASSERT_LT(k, f.frames.size());
            EXPECT_EQ(f.pixels[k], std::uint64_t(j) * side + i);
            const vec n = {px, py, std::sqrt(1 - px * px - py * py)};
            const vec t = unit(cross(cross(n, {1, 0, 0}), n));
            const surfaceFrame& g = f.frames[k];
            EXPECT_NEAR(g.n[0], n.x, 1e-12);
            EXPECT_NEAR(g.n[2], n.z, 1e-12);
            EXPECT_NEAR(g.t[0], t.x, 1e-12);
            EXPECT_NEAR(g.t[1], t.y, 1e-12);
            EXPECT_NEAR(g.t[2], t.z, 1e-12);
            EXPECT_EQ(g.v[2], 1);
            ++k;
        }
    }
    EXPECT_EQ(k, f.frames.size());
}

// The table under an environment: the sums of spp samples, so that a grey constant map's
// values are those of the sphere taken in rounds, the errors beside them, both times 2^EV.
TEST(SphereEnvironment, TableIsTheEstimateAfterSppWithItsErrors) {
    viewState s;
    s.a = modelOf("ggx", {{"alpha", 0.2}});
    s.environment = "constant:1";
    ASSERT_FALSE(loadEnvironmentOf(s));
    s.spp = 12;
    s.seed = 3;
    s.exposure = 1;
    session ses;
    const table t = sphereTable(s, ses, 9);
    ASSERT_EQ(t.names, (std::vector<std::string>{"px", "py", "nx", "ny", "nz", "value", "error"}));
    environmentSphere rounds(s.a, s.envMap, 9, 3);
    rounds.addSamples(5);
    rounds.addSamples(7);
    std::vector<float> value, error;
    ASSERT_EQ(rounds.image(1, value, &error), 1);
    std::size_t r = 0;
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) {
            double px, py;
            if (!spherePixel(i, j, 9, px, py)) continue;
            EXPECT_EQ((*t.column("value"))[r], 2 * value[std::size_t(j) * 9 + i]);
            EXPECT_EQ((*t.column("error"))[r], 2 * error[std::size_t(j) * 9 + i]);
            EXPECT_GT((*t.column("error"))[r], 0);
            ++r;
        }
    EXPECT_EQ(r, t.rows());
    EXPECT_GT(rounds.noise(), 0);
}

TEST(SphereTonemap, ClampedSrgbCurve) {
    const struct {
        float in;
        int out;
    } cases[] = {{0, 0},
                 {-1, 0},
                 {NAN, 0},
                 {1, 255},
                 {7, 255},
                 {INFINITY, 255},
                 // 12.92 x below the knee, 1.055 x^(1/2.4) - 0.055 above it
                 {0.002f, 7},
                 {0.5f, 188},
                 {0.18f, 118}};
    for (const auto& c : cases) EXPECT_EQ(int(srgbByte(c.in)), c.out) << c.in;
    // Every float of a fine sweep against the curve itself, rounded.
    for (int k = 0; k <= 200000; ++k) {
        const float v = float(k) / 200000;
        const double s =
            v <= 0.0031308 ? 12.92 * double(v) : 1.055 * std::pow(double(v), 1 / 2.4) - 0.055;
        ASSERT_EQ(int(srgbByte(v)), int(std::lround(s * 255))) << v;
    }
}

}  // namespace
