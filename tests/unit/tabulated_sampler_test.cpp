#include "analysis/tabulated_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/albedo.h"
#include "analysis/sampler_check.h"
#include "analysis/sampling.h"
#include "brdf/lambert.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/model_file.h"
#include "core/material.h"
#include "support/merl_writer.h"

// The sampler tabulated from fr, checked against what it promises: every draw's pdf is pdf()
// at its direction, pdf integrates to 1, the draws follow pdf (a Pearson chi-square test of a
// histogram against pdf integrated over its bins), and the mean weight is the albedo.

namespace {

constexpr double pi = 3.141592653589793;

// A synthetic measured table that varies in all three of its angles: a lobe in theta_h, a
// Fresnel-like rise in theta_d and a ripple in phi_d over a diffuse base.
std::shared_ptr<const merlTable> syntheticTable() {
    static const std::shared_ptr<const merlTable> t = [] {
        const merlWriter::stored s = merlWriter::storedVarying(
            [](int) { return 3.0; }, [](int c) { return 0.2 + 0.05 * c; });
        const std::vector<unsigned char> b = merlWriter::fileBytes(s);
        merlLoad r = parseMerlBytes(b.data(), b.size(), "synthetic.binary");
        EXPECT_TRUE(r) << r.error;
        return r.table;
    }();
    return t;
}

std::unique_ptr<brdf> exampleModel(const std::string& file,
                                   const std::vector<namedValue>& params = {}) {
    const modelFileLoad load = loadModelFile(std::string(LOBESCOPE_MODELS_DIR) + "/" + file);
    EXPECT_TRUE(load) << load.error;
    std::unique_ptr<brdf> m = makeFileModel(load);
    EXPECT_FALSE(setModelParams(*m, params).has_value()) << file;
    return m;
}

struct materialCase {
    std::string name;
    std::function<std::unique_ptr<brdf>()> make;
    std::vector<float> thetas, azimuths;  // the lights the case is checked under, degrees
};

std::vector<materialCase> cases() {
    return {
        {"measured",
         [] { return std::make_unique<rMeasured>(syntheticTable()); },
         {0, 35, 80},
         {180, 37}},
        {"ggx.lbm", [] { return exampleModel("ggx.lbm"); }, {20, 60}, {180, 250}},
        {"cook-torrance.lbm", [] { return exampleModel("cook-torrance.lbm"); }, {45}, {180}},
        {"retro.lbm", [] { return exampleModel("retro.lbm"); }, {30}, {100}},
        {"minnaert.lbm", [] { return exampleModel("minnaert.lbm"); }, {70}, {180}},
        {"ggx-anisotropic.lbm",
         [] {
             return exampleModel("ggx-anisotropic.lbm", {{"alpha_u", 0.05}, {"alpha_v", 0.3}});
         },
         {30, 65},
         {180, 45}},
    };
}

void toDouble(const pVect& v, double w[3]) {
    w[0] = v.x;
    w[1] = v.y;
    w[2] = v.z;
}

// Deterministic uniforms in [0, 1).
struct uniforms {
    std::uint64_t state;
    double next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return double(z >> 11) * 0x1p-53;
    }
};

// A coarse histogram of the upper hemisphere, uniform in cos(theta) and in the absolute
// azimuth, with each bin's expected share from pdf integrated on a sub-grid of its own.
constexpr int histCos = 12, histPhi = 24, subGrid = 48;

int histBin(const double wo[3]) {
    const int a = std::min(histCos - 1, int(wo[2] * histCos));
    double phi = std::atan2(wo[1], wo[0]);
    if (phi < 0) phi += 2 * pi;
    const int b = std::min(histPhi - 1, int(phi / (2 * pi) * histPhi));
    return a * histPhi + b;
}

// pdf integrated over each histogram bin by the midpoint rule in (cos(theta), phi), whose
// Jacobian is 1: the shares of the bins and, summed, the integral over the upper hemisphere.
std::vector<double> binShares(const brdfSampler& s, const double wi[3]) {
    std::vector<double> share(histCos * histPhi, 0);
    const int nz = histCos * subGrid, np = histPhi * subGrid;
    const double dz = 1.0 / nz, dp = 2 * pi / np;
    for (int i = 0; i < nz; ++i)
        for (int j = 0; j < np; ++j) {
            const double z = (i + 0.5) * dz, phi = (j + 0.5) * dp, r = std::sqrt(1 - z * z);
            const double wo[3] = {r * std::cos(phi), r * std::sin(phi), z};
            share[(i / subGrid) * histPhi + j / subGrid] += s.pdf(wi, wo) * dz * dp;
        }
    return share;
}

// The chi-square statistic's upper 1e-4 point for dof degrees of freedom (Wilson-Hilferty).
double chiSquareLimit(int dof) {
    const double z = 3.719, k = dof;
    const double c = 1 - 2 / (9 * k) + z * std::sqrt(2 / (9 * k));
    return k * c * c * c;
}

class TabulatedSampler : public ::testing::TestWithParam<materialCase> {};

TEST_P(TabulatedSampler, DrawsFollowPdfWhichIntegratesToOneAndWeighsToTheAlbedo) {
    const materialCase& mc = GetParam();
    std::unique_ptr<brdf> model = mc.make();
    const tabulatedSampler sampler(*model);
    EXPECT_EQ(sampler.isotropic(), mc.name != "ggx-anisotropic.lbm");
    const std::size_t n = 1000000;
    uniforms u{12345};
    std::vector<double> us(2 * n), wo(3 * n), weight(n), pdf(n);
    for (float thetaDeg : mc.thetas)
        for (float azimuthDeg : mc.azimuths) {
            SCOPED_TRACE(mc.name + " at theta " + std::to_string(thetaDeg) + ", azimuth " +
                         std::to_string(azimuthDeg));
            double wi[3];
            toDouble(albedoIncidentDirection(thetaDeg, azimuthDeg), wi);

            const std::vector<double> share = binShares(sampler, wi);
            double total = 0;
            for (double s : share) total += s;
            EXPECT_NEAR(total, 1, 2e-3);

            for (double& x : us) x = u.next();
            sampleRows(sampler, *model, wi, 0, us.data(), n, wo.data(), weight.data(), pdf.data());
            std::vector<double> count(share.size(), 0);
            double sum = 0, sumSq = 0;
            int pdfMismatches = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const double* w = &wo[3 * k];
                if (pdf[k] != sampler.pdf(wi, w)) ++pdfMismatches;
                ASSERT_GT(w[2], 0);
                ASSERT_GT(pdf[k], 0);
                count[histBin(w)] += 1;
                sum += weight[k];
                sumSq += weight[k] * weight[k];
            }
            EXPECT_EQ(pdfMismatches, 0);

            // Pearson's statistic, bins expected to hold fewer than 20 draws pooled into one.
            double chi2 = 0, poolExpected = 0, poolCount = 0;
            int dof = -1;
            for (std::size_t b = 0; b < share.size(); ++b) {
                const double e = share[b] / total * n;
                if (e < 20) {
                    poolExpected += e;
                    poolCount += count[b];
                    continue;
                }
                chi2 += (count[b] - e) * (count[b] - e) / e;
                ++dof;
            }
            if (poolExpected > 0) {
                chi2 += (poolCount - poolExpected) * (poolCount - poolExpected) / poolExpected;
                ++dof;
            }
            EXPECT_LT(chi2, chiSquareLimit(dof)) << dof << " degrees of freedom";

            const double mean = sum / n, se = std::sqrt((sumSq / n - mean * mean) / n);
            const albedoEstimate rho = albedoEstimateAt(*model, thetaDeg, 1e-5, azimuthDeg);
            EXPECT_NEAR(mean, rho.rho, 4 * se + rho.error * rho.rho);
        }
}

// The companion's own check (lobescope-cli sampler) under each of the case's lights, at the
// Sidak level of all of them together.
TEST_P(TabulatedSampler, PassesTheSamplerCheck) {
    const materialCase& mc = GetParam();
    std::unique_ptr<brdf> model = mc.make();
    const std::shared_ptr<const brdfSampler> sampler = samplerFor(*model);
    int lights = 0;
    for (const materialCase& c : cases()) lights += int(c.thetas.size() * c.azimuths.size());
    samplerCheckOptions o;
    o.significance = sidakLevel(0.01, lights);
    for (const float theta : mc.thetas) {
        for (const float azimuth : mc.azimuths) {
            double wi[3];
            samplerLight(theta, azimuth, wi);
            const samplerCheckResult r = checkSampler(*sampler, *model, wi, o);
            EXPECT_TRUE(r.passes())
                << theta << " " << azimuth << ": p-value " << r.chiSquare.pValue
                << ", over the sphere " << r.sphereIntegral << ", weight " << r.worstWeightError;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Materials, TabulatedSampler, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<materialCase>& i) {
                             std::string s;
                             for (char c : i.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) s += c;
                             return s;
                         });

}  // namespace

namespace {

// The variance of the weights of n draws for wi, relative to their mean squared.
double relativeVariance(const brdfSampler& s, brdf& model, const double wi[3], std::size_t n) {
    uniforms u{99};
    std::vector<double> us(2 * n), wo(3 * n), weight(n), pdf(n);
    for (double& x : us) x = u.next();
    sampleRows(s, model, wi, 0, us.data(), n, wo.data(), weight.data(), pdf.data());
    double sum = 0, sumSq = 0;
    for (double w : weight) {
        sum += w;
        sumSq += w * w;
    }
    const double mean = sum / n;
    return (sumSq / n - mean * mean) / (mean * mean);
}

// A sharp lobe of a model file is found and followed: its weights vary far less than under
// cosine-weighted draws, at lights between the bins' centres as well as on them.
TEST(TabulatedSamplerSharp, SharpLobesOfModelFilesSampleWell) {
    struct sharpCase {
        std::string file;
        std::vector<namedValue> params;
    };
    for (const sharpCase& c :
         {sharpCase{"ggx.lbm", {{"alpha", 0.01}, {"Kd", 0.1}}},
          sharpCase{"cook-torrance.lbm", {{"m", 0.02}, {"Kd", 0.1}}},
          sharpCase{"retro.lbm", {{"sigma", 0.02}, {"Kd", 0.1}}},
          sharpCase{"ggx-anisotropic.lbm", {{"alpha_u", 0.01}, {"alpha_v", 0.05}, {"Kd", 0.1}}}}) {
        std::unique_ptr<brdf> model = exampleModel(c.file, c.params);
        const tabulatedSampler tab(*model);
        const sampling::cosineSampler cosine;
        for (float thetaDeg : {10.3f, 33.3f, 61.7f}) {
            double wi[3];
            toDouble(albedoIncidentDirection(thetaDeg, 131), wi);
            const double vt = relativeVariance(tab, *model, wi, 200000);
            const double vc = relativeVariance(cosine, *model, wi, 200000);
            EXPECT_LT(vt, 0.05 * vc) << c.file << " at " << thetaDeg;
        }
    }
}

}  // namespace

namespace {

// The table is the same whatever the number of threads that built it: its rounds evaluate each
// point on its own and decide on the values alone.
TEST(TabulatedSamplerBuild, TheTableDoesNotDependOnTheThreads) {
    for (const char* file : {"ggx.lbm", "ggx-anisotropic.lbm"}) {
        std::unique_ptr<brdf> model = exampleModel(file);
        const tabulatedSampler one(*model, 1), all(*model, 0);
        ASSERT_EQ(one.cells(), all.cells()) << file;
        uniforms u{7};
        for (int k = 0; k < 2000; ++k) {
            const double z = u.next(), phi = 2 * pi * u.next(), r = std::sqrt(1 - z * z);
            const double wi[3] = {r * std::cos(phi), r * std::sin(phi), z};
            const double u1 = u.next(), u2 = u.next();
            const directionDraw a = one.sample(wi, u1, u2), b = all.sample(wi, u1, u2);
            ASSERT_EQ(a.pdf, b.pdf) << file;
            ASSERT_EQ(a.wo[0], b.wo[0]) << file;
            ASSERT_EQ(a.wo[1], b.wo[1]) << file;
            ASSERT_EQ(a.wo[2], b.wo[2]) << file;
        }
    }
}

// Where fr has nothing to tabulate the draws are cosine weighted alone; a light below the
// surface takes the most grazing bin; the density is positive over the upper hemisphere, to its
// rim, and 0 below it.
TEST(TabulatedSamplerBuild, DensitiesAtTheEdges) {
    const modelFileLoad zero = compileModelText("name Zero\nfr = 0\n", "zero.lbm");
    ASSERT_TRUE(zero) << zero.error;
    std::unique_ptr<brdf> black = makeFileModel(zero);
    const tabulatedSampler blackSampler(*black);
    rLambert lambert;
    const tabulatedSampler lambertSampler(lambert);
    const double above[3] = {0.6, 0, 0.8}, under[3] = {0.6, 0, -0.8},
                 lastBin[3] = {std::sqrt(1 - 1e-6), 0, 1e-3};
    uniforms u{3};
    for (int k = 0; k < 200; ++k) {
        const double u1 = u.next(), u2 = u.next();
        const directionDraw b = blackSampler.sample(above, u1, u2);
        EXPECT_GT(b.wo[2], 0);
        EXPECT_NEAR(b.pdf, b.wo[2] / pi, 1e-15);
        const directionDraw l = lambertSampler.sample(under, u1, u2);
        EXPECT_EQ(l.pdf, lambertSampler.pdf(under, l.wo));
        EXPECT_EQ(l.pdf, lambertSampler.pdf(lastBin, l.wo));
        EXPECT_GT(l.pdf, 0);
    }
    const double rim[3] = {1, 0, 0}, grazing[3] = {0, std::sqrt(1 - 1e-8), 1e-4};
    EXPECT_EQ(lambertSampler.pdf(above, under), 0);
    EXPECT_EQ(lambertSampler.pdf(above, rim), 0);
    EXPECT_GT(lambertSampler.pdf(above, grazing), 0);
}

// samplerFor tabulates a model without a sampler of its own; a material makes its sampler once,
// for every copy and every thread, and a material of other parameters has its own.
TEST(TabulatedSamplerMaterial, OneSamplerPerMaterialSharedByItsCopies) {
    const modelFileLoad load = loadModelFile(std::string(LOBESCOPE_MODELS_DIR) + "/ggx.lbm");
    ASSERT_TRUE(load) << load.error;
    std::unique_ptr<brdf> model = makeFileModel(load);
    EXPECT_NE(dynamic_cast<const tabulatedSampler*>(samplerFor(*model).get()), nullptr);

    material m;
    ASSERT_FALSE(makeFileMaterial(load, "ggx.lbm", {{"alpha", 0.2}}, m).has_value());
    const material copy = m;
    std::vector<std::shared_ptr<const brdfSampler>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] { got[t] = (t % 2 ? copy : m).sampler(); });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (const auto& s : got) EXPECT_EQ(s.get(), got[0].get());

    material other;
    ASSERT_FALSE(m.withParams({{"alpha", 0.05}}, other).has_value());
    EXPECT_NE(other.sampler().get(), m.sampler().get());
    // The sharper lobe's density is higher at the mirror direction.
    double wi[3];
    toDouble(albedoIncidentDirection(40), wi);
    const double mirror[3] = {-wi[0], -wi[1], wi[2]};
    EXPECT_GT(other.sampler()->pdf(wi, mirror), 2 * m.sampler()->pdf(wi, mirror));
}

}  // namespace

namespace {

// The sampler's own integral of its density over boxes of (cos theta, phi), against the check's
// adaptive quadrature of pdf(). The quadrature stops at 1/128 of the box, which a table's
// finest cells (a 2^20th of a starting cell) outrun; the box is cut into 4 x 4 first, each
// piece integrated on its own, so that the reference reaches the tolerance it is asked for.
double quadratureOf(const brdfSampler& s, const double wi[3], double mu0, double mu1, double phi0,
                    double phi1, double tolerance) {
    constexpr int pieces = 8;
    double sum = 0;
    for (int a = 0; a < pieces; ++a)
        for (int b = 0; b < pieces; ++b)
            sum += integratePdfCell(
                s, wi, mu0 + a * (mu1 - mu0) / pieces, mu0 + (a + 1) * (mu1 - mu0) / pieces,
                phi0 + b * (phi1 - phi0) / pieces, phi0 + (b + 1) * (phi1 - phi0) / pieces,
                tolerance / (pieces * pieces));
    return sum;
}

// The check's cell (64 x 128 in cos theta and phi) that holds wo.
void checkCellOf(const double wo[3], double box[4]) {
    const int i = std::min(63, int((wo[2] + 1) * 32));
    double phi = std::atan2(wo[1], wo[0]);
    if (phi < 0) phi += 2 * pi;
    const int j = std::min(127, int(phi / (2 * pi) * 128));
    box[0] = -1 + i / 32.0;
    box[1] = -1 + (i + 1) / 32.0;
    box[2] = j * 2 * pi / 128;
    box[3] = (j + 1) * 2 * pi / 128;
}

// The exact integral against the quadrature on the check's cells where the table jumps most:
// those of the mirror and the retro directions (the table's finest cells), one across the plane
// of incidence (where an isotropic table meets its mirror image), the row that the horizon
// halves, and both sides of the azimuths' seam at 0, under lights at azimuths either side of
// it. The quadrature itself misses by up to a few times the tolerance the check asks,
// 1e-3 sqrt(share / 10^6), on the finest cells (5x at the measured table's mirror cell, where
// a 16000^2 midpoint rule comes within 0.6x of the exact value), so it is held to ten times that.
TEST(TabulatedSamplerIntegral, MatchesTheQuadratureOnCellsAcrossTheTablesJumps) {
    for (const materialCase& mc : cases()) {
        if (mc.name != "measured" && mc.name != "retro.lbm" && mc.name != "ggx-anisotropic.lbm")
            continue;
        std::unique_ptr<brdf> model = mc.make();
        const tabulatedSampler s(*model);
        for (const auto& light : {std::pair<float, float>{45, 250}, {60, 37}}) {
            double wi[3];
            samplerLight(light.first, light.second, wi);
            const double mirror[3] = {-wi[0], -wi[1], wi[2]};
            const double az = light.second * pi / 180;
            struct namedBox {
                const char* what;
                double b[4];
            } boxes[] = {
                {"the mirror direction's cell", {}},
                {"the retro direction's cell", {}},
                {"across the plane of incidence", {0.3, 0.35, az - 0.05, az + 0.05}},
                {"the row the horizon halves", {-1 / 32.0, 1 / 32.0, 1, 1.05}},
                {"above the seam", {0.5, 0.6, 0, 0.05}},
                {"below the seam", {0.5, 0.6, 2 * pi - 0.05, 2 * pi}},
            };
            checkCellOf(mirror, boxes[0].b);
            checkCellOf(wi, boxes[1].b);
            for (const namedBox& nb : boxes) {
                const double* b = nb.b;
                const std::optional<double> exact = s.cellIntegral(wi, b[0], b[1], b[2], b[3]);
                ASSERT_TRUE(exact.has_value());
                const double tolerance = 1e-3 * std::sqrt(*exact / 1e6);
                EXPECT_NEAR(*exact, quadratureOf(s, wi, b[0], b[1], b[2], b[3], tolerance),
                            10 * tolerance)
                    << mc.name << " at " << light.first << ", " << light.second << ": " << nb.what;
            }
        }
    }
}

// Inside one table cell the density is a constant and the defensive share's mu / pi, so the
// integral is pdf at the box's centre times its solid angle. Over the sphere it is 1, all of
// it above the surface (the table draws nothing below), and the check's cells add up to it.
TEST(TabulatedSamplerIntegral, IsExactInsideOneTableCellAndOverTheSphere) {
    for (const materialCase& mc : cases()) {
        std::unique_ptr<brdf> model = mc.make();
        const tabulatedSampler s(*model);
        double wi[3];
        samplerLight(50, 250, wi);
        const double z = std::cos(70 * pi / 180), phi = 250 * pi / 180 - 1.3, h = 1e-6;
        const auto tabulatedAt = [&](double mu, double p) {
            const double r = std::sqrt(1 - mu * mu);
            const double wo[3] = {r * std::cos(p), r * std::sin(p), mu};
            return s.pdf(wi, wo) - tabulatedSampler::defensiveShare * mu / pi;
        };
        // The box lies inside one cell: the table's part is the same at its four corners.
        const double inside = tabulatedAt(z, phi);
        ASSERT_NEAR(tabulatedAt(z - h, phi - h), inside, 1e-14) << mc.name;
        ASSERT_NEAR(tabulatedAt(z + h, phi + h), inside, 1e-14) << mc.name;
        ASSERT_NEAR(tabulatedAt(z - h, phi + h), inside, 1e-14) << mc.name;
        ASSERT_NEAR(tabulatedAt(z + h, phi - h), inside, 1e-14) << mc.name;
        const double centre = tabulatedAt(z, phi) + tabulatedSampler::defensiveShare * z / pi;
        const double area = ((z + h) - (z - h)) * ((phi + h) - (phi - h));
        EXPECT_NEAR(*s.cellIntegral(wi, z - h, z + h, phi - h, phi + h), centre * area,
                    1e-12 * centre * area)
            << mc.name;

        EXPECT_NEAR(*s.cellIntegral(wi, -1, 1, 0, 2 * pi), 1, 1e-12) << mc.name;
        EXPECT_NEAR(*s.cellIntegral(wi, 0, 1, 0, 2 * pi), 1, 1e-12) << mc.name;
        EXPECT_EQ(*s.cellIntegral(wi, -1, 0, 0, 2 * pi), 0) << mc.name;
        double cells = 0;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 128; ++j)
                cells += *s.cellIntegral(wi, -1 + i / 32.0, -1 + (i + 1) / 32.0, j * 2 * pi / 128,
                                         (j + 1) * 2 * pi / 128);
        EXPECT_NEAR(cells, 1, 1e-12) << mc.name;
    }
    // A model with nothing to tabulate draws cosine weighted alone: mu / pi over the box.
    const modelFileLoad zero = compileModelText("name Zero\nfr = 0\n", "zero.lbm");
    ASSERT_TRUE(zero) << zero.error;
    std::unique_ptr<brdf> black = makeFileModel(zero);
    const tabulatedSampler s(*black);
    const double wi[3] = {0.6, 0, 0.8};
    EXPECT_NEAR(*s.cellIntegral(wi, -0.5, 0.5, 1, 2), 0.125 / pi, 1e-15);
}

// The check's cells taken from the exact integral still judge the draws: a sampler that keeps
// the table's density and integral but draws cos(theta) skewed inside each cell fails the
// chi-square test, its integrals and weights as good as the true one's.
TEST(TabulatedSamplerIntegral, ASamplerThatStraysFromItsTableStillFails) {
    struct skewed : brdfSampler {
        const tabulatedSampler& table;
        explicit skewed(const tabulatedSampler& t) : table(t) {}
        directionDraw sample(const double wi[3], double u1, double u2) const override {
            directionDraw d = table.sample(wi, u1, u2 * std::sqrt(u2));
            d.pdf = table.pdf(wi, d.wo);
            return d;
        }
        double pdf(const double wi[3], const double wo[3]) const override {
            return table.pdf(wi, wo);
        }
        std::optional<double> cellIntegral(const double wi[3], double mu0, double mu1, double phi0,
                                           double phi1) const override {
            return table.cellIntegral(wi, mu0, mu1, phi0, phi1);
        }
    };
    std::unique_ptr<brdf> model = exampleModel("ggx.lbm");
    const tabulatedSampler table(*model);
    const skewed wrong(table);
    double wi[3];
    samplerLight(45, 180, wi);
    const samplerCheckResult good = checkSampler(table, *model, wi);
    EXPECT_TRUE(good.passes()) << good.chiSquare.pValue;
    const samplerCheckResult r = checkSampler(wrong, *model, wi);
    EXPECT_TRUE(r.integralsPass);
    EXPECT_LE(r.worstWeightError, 1e-12);
    EXPECT_FALSE(r.chiSquarePasses) << r.chiSquare.pValue;
}

}  // namespace
