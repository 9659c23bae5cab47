#include "analysis/environment_map.h"

#include <ImfRgbaFile.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/sampler_check.h"
#include "brdf/lambert.h"

// The map's conventions, its sampler against its own density, and the two picture readers on
// files written here.

namespace {

constexpr double pi = 3.141592653589793;

// A map of w x h texels, black but for the texels set.
std::vector<float> blackTexels(int w, int h) {
    return std::vector<float>(std::size_t(w) * h * 3, 0.f);
}

std::string tempPath(const std::string& name) {
    return (testing::TempDir().empty() ? std::string("/tmp/") : testing::TempDir()) +
           std::to_string(getpid()) + "_" + name;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(EnvironmentMap, DirectionsFollowTheStatedConvention) {
    // 8 x 4 texels, each holding its own column and row so a lookup names its texel.
    const int w = 8, h = 4;
    std::vector<float> t = blackTexels(w, h);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            t[(i * w + j) * 3] = float(j);
            t[(i * w + j) * 3 + 1] = float(i);
        }
    const environmentMap map(w, h, t);
    struct directionCase {
        double d[3];
        int column, row;
    };
    const double s = std::sqrt(0.5);
    // Straight up is the top row; behind the sphere (-z) is the centre column on the horizon;
    // +x is three quarters across; +z (toward the camera) is the picture's left edge.
    const directionCase cases[] = {
        {{0, 1, 0}, 0, 0},         {{0, -1, 0}, 0, 3},    {{0.01, -0.02, -1}, 4, 2},
        {{-0.01, 0.02, -1}, 3, 1}, {{1, -0.01, 0}, 6, 2}, {{-1, 0.01, 0}, 2, 1},
        {{-0.01, -0.01, 1}, 0, 2}, {{s, 0.1, -s}, 5, 1},
    };
    for (const directionCase& c : cases) {
        const double n = std::sqrt(c.d[0] * c.d[0] + c.d[1] * c.d[1] + c.d[2] * c.d[2]);
        const double d[3] = {c.d[0] / n, c.d[1] / n, c.d[2] / n};
        const rgb v = map.radiance(d);
        EXPECT_EQ(v.r, c.column) << d[0] << " " << d[1] << " " << d[2];
        EXPECT_EQ(v.g, c.row) << d[0] << " " << d[1] << " " << d[2];
    }
    // Every texel's centre looks itself up, before and after a turn.
    for (double turn : {0.0, 90.0, -33.0})
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const environmentMap m = map.rotated(turn);
                double d[3];
                m.texelDirection(j, i, d);
                EXPECT_EQ(m.radiance(d).r, j);
                EXPECT_EQ(m.radiance(d).g, i);
            }
    // A turn of 90 degrees brings the +x texel (column 6) to phi = 180: toward the camera.
    const double towardCamera[3] = {0, -0.01, 1};
    EXPECT_EQ(map.rotated(90).radiance(towardCamera).r, 6);
    // The solid angles sum to the sphere's.
    double total = 0;
    for (int i = 0; i < h; ++i) total += w * map.texelSolidAngle(i);
    EXPECT_NEAR(total, 4 * pi, 4 * pi * 0.03);  // the midpoint rule's error at 4 rows
    EXPECT_DOUBLE_EQ(map.texelSolidAngle(1), (2 * pi / w) * (pi / h) * std::sin(1.5 * pi / h));
}

// The map's sampler as a sampler of the sphere, for the chi-square check.
class mapAsSampler : public brdfSampler {
  public:
    explicit mapAsSampler(const environmentMap& m) : map_(m) {}
    directionDraw sample(const double*, double u1, double u2) const override {
        const environmentDraw e = map_.sample(u1, u2);
        return {{e.dir[0], e.dir[1], e.dir[2]}, e.pdf};
    }
    double pdf(const double*, const double wo[3]) const override { return map_.pdf(wo); }

  private:
    const environmentMap& map_;
};

TEST(EnvironmentMap, SamplerDrawsItsOwnDensity) {
    // The built-in sky (a bright small sun over a smooth sky and ground) and an uneven random map
    // with black texels and a black row, turned.
    std::vector<float> t = blackTexels(24, 12);
    std::uint64_t x = 12345;
    for (std::size_t k = 0; k < t.size(); ++k) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        const double r = double(x >> 11) * 0x1.0p-53;
        t[k] = (k / 3) % 7 == 0 || (k / 72) == 5 ? 0.f : float(r * r * 10);
    }
    const environmentMap maps[] = {defaultEnvironment(48, 24, 20), environmentMap(24, 12, t, -75)};
    for (const environmentMap& map : maps) {
        // The density integrates to 1 over the sphere: pdf sin(theta) by a midpoint rule in
        // (theta, phi) within each texel, where it is constant.
        double integral = 0;
        const int w = map.width(), h = map.height(), k = 3;
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
                for (int a = 0; a < k; ++a)
                    for (int b = 0; b < k; ++b) {
                        const double theta = (i + (a + 0.5) / k) * pi / h;
                        const double phi =
                            ((j + (b + 0.5) / k) / w - 0.5) * 2 * pi + map.rotation() * pi / 180;
                        const double s = std::sin(theta);
                        const double d[3] = {s * std::sin(phi), std::cos(theta),
                                             -s * std::cos(phi)};
                        integral += map.pdf(d) * s * (pi / h / k) * (2 * pi / w / k);
                    }
        EXPECT_NEAR(integral, 1, 1e-9);
        // Each draw's density is pdf() at its direction, and no draw lands on a black texel.
        for (int q = 0; q < 2000; ++q) {
            const environmentDraw e = map.sample((q + 0.5) / 2000, std::fmod(q * 0.618034, 1.0));
            EXPECT_NEAR(e.pdf, map.pdf(e.dir), 1e-9 * e.pdf);
            EXPECT_GT(luminance(e.radiance), 0);
        }
        mapAsSampler sampler(map);
        rLambert lambert;
        const double wi[3] = {0, 0, 1};
        samplerCheckOptions o;
        o.samples = 400000;
        o.thetaCells = 32;
        o.phiCells = 64;
        const samplerCheckResult r = checkSampler(sampler, lambert, wi, o);
        EXPECT_TRUE(r.chiSquarePasses) << "p = " << r.chiSquare.pValue;
        EXPECT_NEAR(r.sphereIntegral, 1, 1e-3);
        EXPECT_EQ(r.badDraws, 0u);
    }
}

TEST(EnvironmentMap, BlackMapHasNothingToDraw) {
    const environmentMap map(4, 2, blackTexels(4, 2));
    EXPECT_FALSE(map.samplable());
    EXPECT_EQ(map.sample(0.3, 0.7).pdf, 0);
    const double up[3] = {0, 1, 0};
    EXPECT_EQ(map.pdf(up), 0);
}

TEST(EnvironmentMap, DefaultSkyHasSunSkyAndGround) {
    const environmentLoad load = loadEnvironment("default");
    ASSERT_TRUE(load) << load.error;
    const environmentMap& m = *load.map;
    const double e = 35 * pi / 180, phi = 30 * pi / 180;
    const double sun[3] = {std::cos(e) * std::sin(phi), std::sin(e), -std::cos(e) * std::cos(phi)};
    const double zenith[3] = {0, 1, 0}, nadir[3] = {0, -1, 0}, horizon[3] = {-1, 0.01, 0};
    EXPECT_NEAR(m.radiance(sun).r, 5000 + 0.25 + 0.65 * std::pow(1 - std::sin(e), 4), 1);
    EXPECT_NEAR(m.radiance(zenith).b, 1.0, 1e-3);
    EXPECT_NEAR(m.radiance(zenith).r, 0.25, 1e-3);
    // The horizon's texel, its centre half a row above.
    EXPECT_NEAR(m.radiance(horizon).r, 0.25 + 0.65 * std::pow(1 - std::sin(pi / 512), 4), 1e-6);
    EXPECT_NEAR(m.radiance(nadir).r, 0.125, 1e-3);
    // The sun outshines the sky: most draws go to it.
    int inSun = 0;
    for (int q = 0; q < 1000; ++q)
        inSun += m.sample((q + 0.5) / 1000, std::fmod(q * 0.618034, 1.0)).radiance.r > 1000;
    EXPECT_GT(inSun, 800);
}

TEST(EnvironmentMap, ReadsHdrAndExrPictures) {
    // RGBE: value = mantissa 2^(exponent - 136); a zero exponent is black.
    const int w = 4, h = 2;
    const unsigned char rgbe[h][w][4] = {
        {{128, 64, 32, 129}, {200, 100, 50, 130}, {0, 0, 0, 0}, {255, 128, 1, 136}},
        {{128, 128, 128, 128}, {64, 0, 0, 140}, {1, 2, 3, 137}, {128, 0, 255, 120}}};
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 4\n";
    bytes.append(reinterpret_cast<const char*>(rgbe), sizeof rgbe);
    const std::string hdr = tempPath("env.hdr");
    writeBytes(hdr, bytes);
    const environmentLoad a = loadEnvironment(hdr, 15);
    ASSERT_TRUE(a) << a.error;
    ASSERT_EQ(a.map->width(), w);
    ASSERT_EQ(a.map->height(), h);
    EXPECT_EQ(a.map->rotation(), 15);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const unsigned char* p = rgbe[i][j];
            const double f = p[3] ? std::ldexp(1.0, p[3] - 136) : 0;
            const rgb v = a.map->texel(j, i);
            EXPECT_FLOAT_EQ(v.r, p[0] * f) << i << " " << j;
            EXPECT_FLOAT_EQ(v.g, p[1] * f) << i << " " << j;
            EXPECT_FLOAT_EQ(v.b, p[2] * f) << i << " " << j;
        }
    std::remove(hdr.c_str());

    // An OpenEXR picture of half floats, with values a half holds exactly.
    const std::string exr = tempPath("env.exr");
    std::vector<Imf::Rgba> px(6 * 3);
    for (int k = 0; k < 18; ++k) px[k] = Imf::Rgba(half(k * 0.25f), half(k * 2.f), half(1000 + k));
    {
        Imf::RgbaOutputFile out(exr.c_str(), 6, 3, Imf::WRITE_RGBA);
        out.setFrameBuffer(px.data(), 1, 6);
        out.writePixels(3);
    }
    const environmentLoad b = loadEnvironment(exr);
    ASSERT_TRUE(b) << b.error;
    ASSERT_EQ(b.map->width(), 6);
    ASSERT_EQ(b.map->height(), 3);
    for (int k = 0; k < 18; ++k) {
        const rgb v = b.map->texel(k % 6, k / 6);
        EXPECT_EQ(v.r, k * 0.25);
        EXPECT_EQ(v.g, k * 2.0);
        EXPECT_EQ(v.b, 1000 + k);
    }
    std::remove(exr.c_str());

    const environmentLoad c = loadEnvironment("constant:2.5");
    ASSERT_TRUE(c) << c.error;
    const double d[3] = {0.6, 0, 0.8};
    EXPECT_EQ(c.map->radiance(d).g, 2.5);
}

TEST(EnvironmentMap, BadInputsAreRefusedWithTheirReason) {
    struct badCase {
        std::string name, bytes, message;
    };
    // A run-length scanline of width 16 that stops inside its first run.
    static const char shortRle[] =
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 16\n\x02\x02\x00\x10\x90\x80";
    const badCase files[] = {
        {"missing.hdr", "", "cannot open"},
        {"text.hdr", "hello, not a picture\n", "not a Radiance picture"},
        {"short.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 4\n\x80\x80",
         "unreadable Radiance picture"},
        {"short_rle.hdr", std::string(shortRle, sizeof shortRle - 1), "ends before"},
        {"noformat.hdr", "#?RADIANCE\n\n-Y 1 +X 2\n12345678", "unreadable Radiance picture"},
        {"one.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\x80\x80\x80\x81",
         "at least 2 x 1"},
        {"text.exr", "not an exr file at all", "unreadable OpenEXR picture"},
        {"missing.exr", "", "cannot open"},
    };
    for (const badCase& c : files) {
        const std::string path = tempPath(c.name);
        if (!c.bytes.empty()) writeBytes(path, c.bytes);
        const environmentLoad r = loadEnvironment(path);
        EXPECT_FALSE(r) << c.name;
        EXPECT_NE(r.error.find(path + ": "), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        std::remove(path.c_str());
    }
    for (const char* source : {"constant:", "constant:-1", "constant:abc", "constant:nan",
                             "constant:1e999", "sky.png", "defaults"}) {
        const environmentLoad r = loadEnvironment(source);
        EXPECT_FALSE(r) << source;
        EXPECT_NE(r.error.find(source), std::string::npos) << r.error;
    }
    EXPECT_FALSE(loadEnvironment("default", std::nan("")));
}

}  // namespace
