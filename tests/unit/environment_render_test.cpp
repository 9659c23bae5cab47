#include "core/environment_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/albedo.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "core/material.h"
#include "support/merl_writer.h"

// The environment-lit estimator against two independent answers: under a uniform environment
// of radiance 1 a pixel is the directional albedo (the white furnace), and a map that is black
// but for one texel of irradiance 1 is a point light.

namespace {

constexpr double pi = 3.141592653589793;

// A synthetic measured table, a different colour in each channel: a lobe in theta_h, a
// Fresnel-like rise in theta_d and a ripple in phi_d over a diffuse base.
std::shared_ptr<const merlTable> syntheticTable() {
    static const std::shared_ptr<const merlTable> t = [] {
        const merlWriter::stored s = merlWriter::storedVarying([](int c) { return 1.0 + c; },
                                                               [](int c) { return 0.2 + 0.1 * c; });
        const std::vector<unsigned char> b = merlWriter::fileBytes(s);
        merlLoad r = parseMerlBytes(b.data(), b.size(), "synthetic.binary");
        EXPECT_TRUE(r) << r.error;
        return r.table;
    }();
    return t;
}

material model(const std::string& name, const std::vector<namedValue>& params) {
    material m;
    const std::optional<fieldError> e = makeModel(name, params, m);
    EXPECT_FALSE(e.has_value()) << name;
    return m;
}

// The local frame's view direction of a frame: (v.t, v.(n x t), v.n).
void localView(const surfaceFrame& f, double vl[3]) {
    const double b[3] = {f.n[1] * f.t[2] - f.n[2] * f.t[1], f.n[2] * f.t[0] - f.n[0] * f.t[2],
                         f.n[0] * f.t[1] - f.n[1] * f.t[0]};
    vl[0] = f.v[0] * f.t[0] + f.v[1] * f.t[1] + f.v[2] * f.t[2];
    vl[1] = f.v[0] * b[0] + f.v[1] * b[1] + f.v[2] * b[2];
    vl[2] = f.v[0] * f.n[0] + f.v[1] * f.n[1] + f.v[2] * f.n[2];
}

struct furnaceCase {
    std::string name;
    material m;
    misHeuristic heuristic;
};

TEST(EnvironmentRender, WhiteFurnaceGivesTheDirectionalAlbedo) {
    const environmentLoad white = loadEnvironment("constant:1");
    ASSERT_TRUE(white) << white.error;
    const sphereFrames sphere = sphereViewFrames(64);
    const furnaceCase cases[] = {
        {"lambert", model("lambert", {}), misHeuristic::balance},
        {"ggx sharp", model("ggx", {{"alpha", 0.05}}), misHeuristic::balance},
        {"ggx rough", model("ggx", {{"alpha", 0.5}}), misHeuristic::power},
        {"measured", makeMeasured(syntheticTable(), merlChannel::lum, merlLookup::linear, ""),
         misHeuristic::balance},
    };
    for (const furnaceCase& c : cases) {
        environmentOptions o;
        o.heuristic = c.heuristic;
        environmentAccumulator acc(c.m, white.map, sphere.frames, o, sphere.pixels);
        acc.addSamples(64);
        // The measured material's channels, each against its own table's albedo.
        std::vector<std::unique_ptr<brdf>> channels;
        if (c.m.kind() == material::source::measured)
            for (merlChannel ch : {merlChannel::red, merlChannel::green, merlChannel::blue})
                channels.push_back(std::make_unique<rMeasured>(syntheticTable(), ch));
        else
            channels.push_back(c.m.newInstance());
        std::map<std::pair<int, float>, albedoEstimate> albedos;
        std::size_t beyond4 = 0, beyond6 = 0, n = 0;
        double worst = 0;
        for (std::size_t p = 0; p < sphere.frames.size(); ++p) {
            double vl[3];
            localView(sphere.frames[p], vl);
            const float theta = float(std::acos(std::fmin(1.0, vl[2])) * 180 / pi);
            const float azimuth = float(std::atan2(vl[1], vl[0]) * 180 / pi);
            const pixelEstimate e = acc.at(p);
            const double mean[3] = {e.mean.r, e.mean.g, e.mean.b},
                         err[3] = {e.error.r, e.error.g, e.error.b};
            for (int k = 0; k < 3; ++k) {
                const int ch = channels.size() == 3 ? k : 0;
                brdf& b = *channels[ch];
                // Every model here is isotropic: its albedo depends on theta alone, which the
                // sphere's symmetry repeats over many pixels.
                auto key = std::make_pair(ch, theta);
                auto found = albedos.find(key);
                if (found == albedos.end())
                    found = albedos.emplace(key, albedoEstimateAt(b, theta, 1e-4, azimuth)).first;
                const albedoEstimate a = found->second;
                const double sigma = std::hypot(err[k], a.rho * a.error);
                const double z = std::fabs(mean[k] - a.rho) / sigma;
                beyond4 += z > 4;
                beyond6 += z > 6;
                worst = std::fmax(worst, z);
                ++n;
            }
        }
        EXPECT_LE(beyond4, n / 1000) << c.name << ": worst " << worst << " sigma";
        EXPECT_EQ(beyond6, 0u) << c.name << ": worst " << worst << " sigma";
    }
}

TEST(EnvironmentRender, OneTexelOfIrradianceOneIsAPointLight) {
    const int w = 1024, h = 512;
    const sphereFrames sphere = sphereViewFrames(48);
    // Up and to the right, in front of the sphere: most of the sphere is lit.
    const int column = 920, row = 170;
    std::vector<float> t(std::size_t(w) * h * 3, 0.f);
    const environmentMap probe(w, h, t);
    const double irradiance1 = 1 / probe.texelSolidAngle(row);
    for (int k = 0; k < 3; ++k) t[(std::size_t(row) * w + column) * 3 + k] = float(irradiance1);
    auto map = std::make_shared<environmentMap>(w, h, t);
    double l[3];
    map->texelDirection(column, row, l);
    ASSERT_GT(l[2], 0.3);
    for (const material& m : {model("lambert", {{"Kd", 0.8}}), model("ggx", {{"alpha", 0.6}})}) {
        environmentAccumulator acc(m, map, sphere.frames, {}, sphere.pixels);
        // A material draw that lands in the texel adds about one sample's worth over the map's
        // draws (its weight there is nearly 0 but its 1 / pdf is not): rare, and at this count
        // within a half of the tolerance.
        acc.addSamples(256);
        std::unique_ptr<brdf> b = m.newInstance();
        int compared = 0;
        for (std::size_t p = 0; p < sphere.frames.size(); ++p) {
            const surfaceFrame& f = sphere.frames[p];
            const double bt[3] = {f.n[1] * f.t[2] - f.n[2] * f.t[1],
                                  f.n[2] * f.t[0] - f.n[0] * f.t[2],
                                  f.n[0] * f.t[1] - f.n[1] * f.t[0]};
            const double ll[3] = {l[0] * f.t[0] + l[1] * f.t[1] + l[2] * f.t[2],
                                  l[0] * bt[0] + l[1] * bt[1] + l[2] * bt[2],
                                  l[0] * f.n[0] + l[1] * f.n[1] + l[2] * f.n[2]};
            double vl[3];
            localView(f, vl);
            const pixelEstimate e = acc.at(p);
            // Near the terminator the texel's own spread of cosines is a large share of the
            // value; elsewhere the lobe is far wider than the texel.
            if (ll[2] < 0.05) {
                if (ll[2] < -0.01) {
                    EXPECT_EQ(e.mean.r, 0);
                }
                continue;
            }
            const double expected =
                b->fr(pVect(float(ll[0]), float(ll[1]), float(ll[2])),
                      pVect(float(-vl[0]), float(-vl[1]), float(-vl[2])), pVect(0, 0, 1)) *
                ll[2];
            EXPECT_NEAR(e.mean.g, expected, 0.01 * expected) << m.name() << " pixel " << p;
            ++compared;
        }
        EXPECT_GT(compared, 1000);
    }
}

TEST(EnvironmentRender, SumsDependOnPixelAndSampleAloneNotOnRoundsOrOrder) {
    const environmentLoad sky = loadEnvironment("default", 40);
    ASSERT_TRUE(sky) << sky.error;
    const sphereFrames sphere = sphereViewFrames(24);
    const material m = model("ggx", {{"alpha", 0.2}});
    environmentAccumulator once(m, sky.map, sphere.frames, {}, sphere.pixels);
    once.addSamples(24);
    environmentAccumulator rounds(m, sky.map, sphere.frames, {}, sphere.pixels);
    for (int k : {1, 7, 16}) rounds.addSamples(k);
    ASSERT_EQ(rounds.samples(), 24u);
    // The same pixels in reverse order, keyed by their ids.
    std::vector<surfaceFrame> reversed(sphere.frames.rbegin(), sphere.frames.rend());
    std::vector<std::uint64_t> ids(sphere.pixels.rbegin(), sphere.pixels.rend());
    environmentAccumulator backward(m, sky.map, reversed, {}, ids);
    backward.addSamples(24);
    const std::size_t n = sphere.frames.size();
    for (std::size_t p = 0; p < n; ++p) {
        const pixelEstimate a = once.at(p), b = rounds.at(p), c = backward.at(n - 1 - p);
        EXPECT_EQ(a.mean.r, b.mean.r);
        EXPECT_EQ(a.error.b, b.error.b);
        EXPECT_EQ(a.mean.g, c.mean.g);
    }
    // A point seen from behind its surface sends nothing.
    surfaceFrame behind = sphere.frames[0];
    for (double& x : behind.v) x = -x;
    environmentAccumulator back(m, sky.map, {behind});
    back.addSamples(8);
    EXPECT_EQ(back.at(0).mean.r, 0);
    EXPECT_EQ(back.at(0).error.r, 0);
}

}  // namespace
