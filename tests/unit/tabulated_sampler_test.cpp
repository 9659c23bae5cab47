#include "analysis/tabulated_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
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
        const merlWriter::stored s = merlWriter::storedFromBrdf([](int ih, int id, int ip, int c) {
            const double th = merlWriter::thetaHCentre(ih), td = merlWriter::thetaDCentre(id),
                         pd = merlWriter::phiDCentre(ip);
            const double lobe = 3 * std::exp(-(th * th) / (0.2 * 0.2));
            const double fresnel = 1 + 2 * std::pow(1 - std::cos(td), 5);
            const double ripple = 1 + 0.4 * std::cos(2 * pd);
            return (0.2 + 0.05 * c) / pi + lobe * fresnel * ripple;
        });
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
