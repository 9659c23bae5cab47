#include "analysis/albedo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>

#include "analysis/health.h"
#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/models/ggx.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"
#include "support/test_models.h"
#include "unit/albedo_reference.h"

namespace {

constexpr double pi = 3.141592653589793;
const pVect normal(0, 0, 1);

// Closed forms: Lambert and Oren-Nayar at sigma 0 reflect Kd at every angle; the normalised
// Phong lobe about the normal integrates to Ks, so rho(0) = Kd + Ks. The float model keeps
// that to 1e-4 up to n = 10^5; beyond, its float cosine makes the lobe a staircase (see
// PhongBeyondItsFloatRangeGainsEnergy).
struct closedForm {
    const char* what;
    int model;  // 0 Lambert, 1 Phong, 2 Oren-Nayar
    float kd, ks;
    int n;
    float thetaDeg;
    double expected;
    double relTol;
};

const closedForm closedForms[] = {
    {"Lambert", 0, 0.6f, 0, 0, 0, 0.6, 1e-6},
    {"Lambert", 0, 0.6f, 0, 0, 45, 0.6, 1e-6},
    {"Lambert", 0, 1.0f, 0, 0, 90, 1.0, 1e-6},
    {"Lambert at the reflectance floor", 0, 1e-6f, 0, 0, 30, 1e-6, 1e-6},
    {"Oren-Nayar sigma 0", 2, 0.6f, 0, 0, 0, 0.6, 1e-6},
    {"Oren-Nayar sigma 0", 2, 0.6f, 0, 0, 60, 0.6, 1e-6},
    {"Oren-Nayar sigma 0", 2, 0.6f, 0, 0, 90, 0.6, 1e-6},
    {"Phong n 0", 1, 0.6f, 0.07f, 0, 0, 0.67, 1e-5},
    {"Phong n 50", 1, 0.6f, 0.07f, 50, 0, 0.67, 1e-5},
    {"Phong n 1000", 1, 0.6f, 0.07f, 1000, 0, 0.67, 1e-5},
    {"Phong n 5000", 1, 0.6f, 0.07f, 5000, 0, 0.67, 1e-5},
    {"Phong n 20000, all specular", 1, 1e-6f, 0.999999f, 20000, 0, 1.0, 1e-4},
    {"Phong n 100000", 1, 0.2f, 0.8f, 100000, 0, 1.0, 1e-4},
};

double closedFormAlbedo(const closedForm& c) {
    rLambert lambert;
    rPhong phong;
    rOrenNayar oren;
    lambert.Kd = phong.Kd = oren.Kd = c.kd;
    phong.Ks = c.ks;
    phong.n = c.n;
    oren.sigma = 0;
    brdf* models[] = {&lambert, &phong, &oren};
    return directionalAlbedo(*models[c.model], c.thetaDeg);
}

TEST(DirectionalAlbedo, ClosedForms) {
    for (const closedForm& c : closedForms) {
        // Kd and Ks are floats; the closed form holds for the values the model holds.
        const double expected = c.expected == 0.67 ? double(0.6f) + double(0.07f) : c.expected;
        EXPECT_NEAR(closedFormAlbedo(c), expected, c.relTol * expected)
            << c.what << " at " << c.thetaDeg << " degrees";
    }
}

// At oblique light part of the Phong lobe falls below the horizon and is lost.
TEST(DirectionalAlbedo, PhongLosesItsLobeBelowTheHorizon) {
    rPhong phong;
    for (int n : {2, 50, 1000}) {
        phong.n = n;
        double previous = double(phong.Kd) + phong.Ks;
        for (float theta : {30.f, 60.f, 85.f}) {
            const double rho = directionalAlbedo(phong, theta);
            EXPECT_LT(rho, previous) << "n " << n << " at " << theta;
            EXPECT_GT(rho, phong.Kd);
            previous = rho;
        }
    }
}

// Importance-sampled Monte Carlo of the specular part of Cook-Torrance: half vectors drawn
// from the Beckmann distribution (pdf D (n.h) over half vectors, D (n.h) / (4 V.h) over V),
// in double and independent of the quadrature. The diffuse part is Kd exactly (fr adds the
// float Kd / pi), so only fr - Kd / pi is sampled. Returns the mean and its standard error.
void cookMonteCarlo(rCook& model, float thetaDeg, long samples, double& mean, double& sigma) {
    const pVect L = albedoIncidentDirection(thetaDeg);
    const double l[3] = {L.x, L.y, L.z};
    const double m = model.m;
    const double diffuse = double(static_cast<float>(model.Kd / pi));
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0, 1);
    double sum = 0, sum2 = 0;
    for (long i = 0; i < samples; ++i) {
        const double t2 = -m * m * std::log(1 - u(rng));
        const double ch = 1 / std::sqrt(1 + t2), sh = std::sqrt(1 - ch * ch);
        const double phi = 2 * pi * u(rng);
        const double h[3] = {sh * std::cos(phi), sh * std::sin(phi), ch};
        const double lh = l[0] * h[0] + l[1] * h[1] + l[2] * h[2];
        double v[3];
        for (int k = 0; k < 3; ++k) v[k] = 2 * lh * h[k] - l[k];
        if (!(v[2] > 0) || !(lh > 0)) continue;
        const double D = std::exp(-t2 / (m * m)) / (pi * m * m * ch * ch * ch * ch);
        const double pdf = D * ch / (4 * lh);
        pVect V(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        const double x = (double(model.fr(L, -V, normal)) - diffuse) * v[2] / pdf;
        sum += x;
        sum2 += x * x;
    }
    const double n = double(samples);
    mean = sum / n + diffuse * pi;
    sigma = std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)) / n);
}

struct cookState {
    float kd, sqrtFo, m, thetaDeg;
};

TEST(DirectionalAlbedo, CookTorranceAgreesWithImportanceSampling) {
    const cookState states[] = {
        {0.6f, 0.2f, 0.09f, 0},      {0.6f, 0.2f, 0.09f, 60},      {0.6f, 0.2f, 0.09f, 85},
        {0.6f, 0.999999f, 0.01f, 0}, {0.6f, 0.999999f, 0.01f, 30}, {1e-6f, 0.999999f, 0.01f, 89},
    };
    for (const cookState& s : states) {
        rCook cook;
        cook.Kd = s.kd;
        cook.sqrtFo = s.sqrtFo;
        cook.m = s.m;
        double mean, sigma;
        cookMonteCarlo(cook, s.thetaDeg, 4000000, mean, sigma);
        const double rho = directionalAlbedo(cook, s.thetaDeg);
        // Four standard errors of the estimate plus the accuracy the albedo promises.
        EXPECT_NEAR(rho, mean, 4 * sigma + 1e-4 * mean)
            << "m " << s.m << " Fo " << s.sqrtFo * s.sqrtFo << " at " << s.thetaDeg;
    }
}

// Brute force for Oren-Nayar: the midpoint rule on a fine grid in polar angle and azimuth
// about the normal. The model is continuous with kinks, so the rule converges as h^2.
double orenGrid(rOrenNayar& model, float thetaDeg, int n) {
    const pVect L = albedoIncidentDirection(thetaDeg);
    const double dt = pi / 2 / n, dp = 2 * pi / (2 * n);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) * dt;
        double ring = 0;
        for (int j = 0; j < 2 * n; ++j) {
            const double p = (j + 0.5) * dp;
            pVect V(static_cast<float>(std::sin(t) * std::cos(p)),
                    static_cast<float>(std::sin(t) * std::sin(p)), static_cast<float>(std::cos(t)));
            ring += model.fr(L, -V, normal);
        }
        sum += ring * std::cos(t) * std::sin(t);
    }
    return sum * dt * dp;
}

TEST(DirectionalAlbedo, OrenNayarAgreesWithAFineGrid) {
    const float states[][3] = {{0.6f, 1.0f, 0},
                               {0.6f, 1.0f, 45},
                               {0.6f, 1.0f, 89},
                               {1.0f, 1.57079637f, 70},
                               {1e-6f, 1.57079637f, 90}};
    for (const auto& s : states) {
        rOrenNayar oren;
        oren.Kd = s[0];
        oren.sigma = s[1];
        const double grid = orenGrid(oren, s[2], 1500);
        EXPECT_NEAR(directionalAlbedo(oren, s[2]), grid, 1e-4 * grid)
            << "Kd " << s[0] << " sigma " << s[1] << " at " << s[2];
    }
}

// A model gaining energy where its float evaluation breaks down: at n = 2^24 the float cosine
// near 1 steps by 2^-24, each step a factor e of the lobe, and rho(0) comes out some percent
// above Kd + Ks = 1; the gain is beyond the float margin and the row's own error estimate.
TEST(DirectionalAlbedo, PhongBeyondItsFloatRangeGainsEnergy) {
    rPhong phong;
    phong.Kd = 0.2f;
    phong.Ks = 0.8f;
    phong.n = 1 << 24;
    const albedoEstimate e = albedoEstimateAt(phong, 0);
    EXPECT_GT(e.rho, 1.01);
    EXPECT_TRUE(albedoGains({0, e.rho, e.error}));
    // Kd + Ks of 0.2 and 0.8 is 1.000000015 in float: rounding, not a gain.
    phong.n = 1;
    const albedoEstimate one = albedoEstimateAt(phong, 0);
    EXPECT_GT(one.rho, 1);
    EXPECT_FALSE(albedoGains({0, one.rho, one.error}));
}

// The hard states: sharp and rough microfacet lobes toward grazing, sharp mirror lobes and the
// roughest diffuse model, against the independent fixed-order reference. Each must reach 1e-4
// and its error estimate must not understate the error it has.
struct hardState {
    const char* what;
    int model;  // 0 Cook-Torrance (Kd, Fo, m), 1 Phong (Kd, Ks, n), 2 Oren-Nayar (Kd, sigma)
    float a, b, c, thetaDeg;
};

const hardState hardStates[] = {
    {"rough, Fo near 1", 0, 1e-6f, 0.999998f, 5, 81},
    {"rough, Fo near 1", 0, 1e-6f, 0.999998f, 5, 60},
    {"rough, dielectric", 0, 0.6f, 0.04f, 3, 82},
    {"m 1, Fo near 1", 0, 1e-6f, 0.999998f, 1, 60},
    {"m 1, Fo near 1", 0, 1e-6f, 0.999998f, 1, 88},
    {"sharp, dark", 0, 1e-6f, 1e-6f, 0.01f, 89},
    {"sharp, defaults", 0, 0.6f, 0.04f, 0.01f, 89},
    {"sharp, defaults", 0, 0.6f, 0.04f, 0.01f, 87},
    {"m 0.02", 0, 0.6f, 0.04f, 0.02f, 89},
    {"defaults", 0, 0.6f, 0.04f, 0.09f, 45},
    {"Phong n 10^4", 1, 1e-6f, 0.999f, 10000, 0},
    {"Phong n 10^4", 1, 1e-6f, 0.999f, 10000, 60},
    {"Phong n 10^3 near grazing", 1, 0.6f, 0.07f, 1000, 85},
    {"Oren-Nayar sigma pi/2", 2, 0.6f, 1.57079637f, 0, 0},
    {"Oren-Nayar sigma pi/2", 2, 0.6f, 1.57079637f, 0, 89},
};

TEST(DirectionalAlbedo, HardStatesAgreeWithTheReference) {
    for (const hardState& s : hardStates) {
        rCook cook;
        rPhong phong;
        rOrenNayar oren;
        cook.Kd = phong.Kd = oren.Kd = s.a;
        cook.sqrtFo = std::sqrt(s.b);
        cook.m = s.c;
        phong.Ks = s.b;
        phong.n = static_cast<int>(s.c);
        oren.sigma = s.b;
        brdf* models[] = {&cook, &phong, &oren};
        brdf& model = *models[s.model];
        const pVect L = albedoIncidentDirection(s.thetaDeg);
        const double ref =
            s.model == 0   ? reference::albedo(model, L, reference::coordinates::halfVector, s.c)
            : s.model == 1 ? reference::albedo(model, L, reference::coordinates::mirror,
                                               1 / std::sqrt(double(s.c)))
                           : reference::albedo(model, L, reference::coordinates::mirror, 1);
        const albedoEstimate e = albedoEstimateAt(model, s.thetaDeg);
        const double error = std::fabs(e.rho - ref) / ref;
        SCOPED_TRACE(std::string(s.what) + " at " + std::to_string(s.thetaDeg));
        EXPECT_LT(error, 1e-4);
        EXPECT_LE(error, e.error + 1e-6);
    }
}

// Cook-Torrance with the float light of 90 degrees, 4.4e-8 below the horizon: the float model
// is ill-conditioned about V = -L (its float V.H collapses), and the error estimate says so
// rather than passing the row off as good to 1e-4; m 0.01 is off the formula by about 2 %.
TEST(DirectionalAlbedo, CookTorranceAtTheFloatHorizonStatesItsError) {
    rCook cook;
    cook.m = 0.01f;
    const albedoEstimate sharp = albedoEstimateAt(cook, 90);
    EXPECT_TRUE(std::isfinite(sharp.rho));
    EXPECT_GT(sharp.error, 1e-2);
    // One degree up the same model is well defined again.
    EXPECT_LT(albedoEstimateAt(cook, 89).error, 1e-3);
}

// A model that states nothing of its lobe is integrated by the fine grading, to the same
// albedo as the stated one.
class unstatedCook : public rCook {
  public:
    lobeShape lobe() const override { return {}; }
};

TEST(DirectionalAlbedo, AModelStatingNoLobeStillIntegratesCorrectly) {
    for (float m : {0.01f, 0.09f, 1.0f}) {
        for (float theta : {0.f, 60.f, 85.f}) {
            rCook stated;
            unstatedCook unstated;
            stated.m = unstated.m = m;
            const double a = directionalAlbedo(stated, theta);
            const double b = directionalAlbedo(unstated, theta);
            EXPECT_NEAR(b, a, 1e-4 * a) << "m " << m << " at " << theta;
        }
    }
}

// Where the float model is well defined (a wide lobe: its staircase is far below 1e-6), every
// accepted tolerance is met, and its estimate says so.
TEST(DirectionalAlbedo, ToleranceBoundsTheEstimate) {
    rPhong phong;
    for (double tolerance : {1e-2, 1e-4, 1e-6}) {
        const albedoEstimate e = albedoEstimateAt(phong, 40, tolerance);
        EXPECT_LT(e.error, tolerance) << tolerance;
        EXPECT_NEAR(e.rho, albedoEstimateAt(phong, 40, 1e-6).rho, tolerance * e.rho);
    }
    // The bounds read as floats, as the command line reads them, are the bounds.
    EXPECT_NO_THROW(albedoEstimateAt(phong, 40, float(1e-6)));
    EXPECT_NO_THROW(albedoEstimateAt(phong, 40, float(1e-2)));
    EXPECT_THROW(albedoEstimateAt(phong, 40, 1e-7), std::invalid_argument);
    EXPECT_THROW(albedoEstimateAt(phong, 40, 0.02), std::invalid_argument);
    EXPECT_THROW(albedoTable(phong, 0, 90, 1, 0, 0), std::invalid_argument);
}

TEST(DirectionalAlbedo, TableIsTheSameForAnyNumberOfThreads) {
    rCook cook;
    const std::vector<albedoSample> one = albedoTable(cook, 0, 90, 15, 1);
    const std::vector<albedoSample> many = albedoTable(cook, 0, 90, 15, 0);
    ASSERT_EQ(one.size(), 7u);
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].thetaDeg, float(15 * i));
        EXPECT_EQ(one[i].rho, many[i].rho);
        EXPECT_EQ(one[i].error, many[i].error);
        EXPECT_EQ(one[i].rho, directionalAlbedo(cook, one[i].thetaDeg));
    }
}

TEST(DirectionalAlbedo, AnglesAndTheirBounds) {
    EXPECT_EQ(albedoAngles(0, 90, 1).size(), 91u);
    EXPECT_EQ(albedoAngles(0, 1, 0.1).size(), 11u);  // 1 reached within rounding
    EXPECT_EQ(albedoAngles(10, 10, 5), std::vector<float>{10});
    EXPECT_EQ(albedoAngles(0, 90, 40), (std::vector<float>{0, 40, 80}));
    EXPECT_THROW(albedoAngles(-1, 90, 1), std::invalid_argument);
    EXPECT_THROW(albedoAngles(0, 90.5, 1), std::invalid_argument);
    EXPECT_THROW(albedoAngles(50, 40, 1), std::invalid_argument);
    EXPECT_THROW(albedoAngles(0, 90, 0), std::invalid_argument);
    rLambert lambert;
    EXPECT_THROW(directionalAlbedo(lambert, 91), std::invalid_argument);
}

// ---- the light's azimuth ----

// An anisotropic GGX, rough across the tangent and sharp along it, against the fixed reference
// rule at the light's own azimuth: the reference integrates whole rings, so it assumes no
// symmetry about the plane of incidence.
TEST(AlbedoAtAzimuth, AnisotropicGgxAgreesWithTheReference) {
    rGGX ggx;
    ggx.Kd = 0.1f;
    ggx.F0 = 0.5f;
    ggx.alpha_u = 0.08f;
    ggx.alpha_v = 0.3f;
    ASSERT_FALSE(ggx.isotropic());
    for (float theta : {0.0f, 40.0f, 75.0f, 85.0f}) {
        for (float phi : {0.0f, 30.0f, 90.0f, 135.0f, 250.0f}) {
            const pVect L = albedoIncidentDirection(theta, phi);
            const double ref =
                reference::albedo(ggx, L, reference::coordinates::halfVector, ggx.alpha_u);
            const albedoEstimate e = albedoEstimateAt(ggx, theta, albedoToleranceDefault, phi);
            const double error = std::fabs(e.rho - ref) / ref;
            SCOPED_TRACE(testing::Message() << "theta " << theta << " phi " << phi);
            EXPECT_LT(error, 1e-4);
            EXPECT_LE(error, e.error + 1e-6);
        }
    }
    // The fixture is anisotropic enough for the azimuth to matter: across the grooves and along
    // them the grazing albedo differs by far more than the tolerance.
    const double along = albedoEstimateAt(ggx, 75, albedoToleranceDefault, 0).rho;
    const double across = albedoEstimateAt(ggx, 75, albedoToleranceDefault, 90).rho;
    EXPECT_GT(std::fabs(along - across), 1e-2 * along);
    // Half a turn is the same light for this model's axes; a whole turn is the same light.
    EXPECT_NEAR(albedoEstimateAt(ggx, 75, albedoToleranceDefault, 180).rho, along, 1e-5 * along);
    EXPECT_NEAR(albedoEstimateAt(ggx, 75, albedoToleranceDefault, -270).rho, across, 1e-5 * across);
}

// An isotropic model's albedo is the same at every azimuth up to the rounding of the float light.
TEST(AlbedoAtAzimuth, IsotropicModelsAreTheSameAtEveryAzimuth) {
    rGGX ggx;
    ggx.alpha_u = ggx.alpha_v = 0.2f;
    rCook cook;
    rPhong phong;
    phong.n = 50;
    rOrenNayar oren;
    oren.sigma = 0.5f;
    brdf* models[] = {&ggx, &cook, &phong, &oren};
    for (brdf* model : models) {
        for (float theta : {30.0f, 70.0f}) {
            const double at180 = albedoEstimateAt(*model, theta).rho;
            for (float phi : {0.0f, 45.0f, 300.0f, -100.0f, 1000.0f}) {
                EXPECT_NEAR(albedoEstimateAt(*model, theta, albedoToleranceDefault, phi).rho, at180,
                            1e-6 * at180)
                    << model->paramValues() << " theta " << theta << " phi " << phi;
            }
        }
    }
}

TEST(AlbedoAtAzimuth, GridRowsRunTheAzimuthFastest) {
    rGGX ggx;
    ggx.alpha_u = 0.1f;
    ggx.alpha_v = 0.4f;
    const std::vector<float> thetas = {10, 60}, phis = {0, 90, 200};
    const std::vector<albedoSample> one = albedoGrid(ggx, thetas, phis, 1);
    const std::vector<albedoSample> many = albedoGrid(ggx, thetas, phis, 0);
    ASSERT_EQ(one.size(), 6u);
    for (std::size_t k = 0; k < one.size(); ++k) {
        const albedoEstimate e =
            albedoEstimateAt(ggx, thetas[k / 3], albedoToleranceDefault, phis[k % 3]);
        EXPECT_EQ(one[k].thetaDeg, thetas[k / 3]);
        EXPECT_EQ(one[k].azimuthDeg, phis[k % 3]);
        EXPECT_EQ(one[k].rho, e.rho);
        EXPECT_EQ(one[k].error, e.error);
        EXPECT_EQ(many[k].rho, one[k].rho);
    }
    // The table at an azimuth is the grid's column.
    const std::vector<albedoSample> column =
        albedoTable(ggx, 10, 60, 50, 0, albedoToleranceDefault, 90);
    ASSERT_EQ(column.size(), 2u);
    EXPECT_EQ(column[1].rho, one[4].rho);
    EXPECT_THROW(albedoGrid(ggx, thetas, {std::nanf("")}), std::invalid_argument);
    EXPECT_THROW(albedoEstimateAt(ggx, 10, albedoToleranceDefault, INFINITY),
                 std::invalid_argument);
    EXPECT_THROW(albedoGrid(ggx, {95}, phis), std::invalid_argument);
}

}  // namespace

namespace {

// A model that keeps fr's default of one thread at a time, and notes how many threads were
// ever inside fr at once.
class oneThreadModel : public testModel {
  public:
    std::atomic<int> inside{0}, most{0};
    float fr(pVect in, pVect out, pVect) override {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        const float value = in.z > 0 && out.z < 0 ? 0.3f : 0.0f;
        --inside;
        return value;
    }
};

}  // namespace

TEST(DirectionalAlbedo, AModelOfOneThreadIsEvaluatedOnOneThread) {
    oneThreadModel model;
    const std::vector<albedoSample> table = albedoTable(model, 0, 90, 1, 0);
    EXPECT_NEAR(table.front().rho, 0.3 * pi, 1e-6);
    reciprocityError(model, 0);
    EXPECT_EQ(model.most.load(), 1);
}
