#include "analysis/albedo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"

namespace {

constexpr double pi = 3.141592653589793;
const pVect normal(0, 0, 1);

// Closed forms: Lambert and Oren-Nayar at sigma 0 reflect Kd at every angle; the normalised
// Phong lobe about the normal integrates to Ks, so rho(0) = Kd + Ks for every n.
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

TEST(DirectionalAlbedo, TableIsTheSameForAnyNumberOfThreads) {
    rCook cook;
    const std::vector<albedoSample> one = albedoTable(cook, 0, 90, 15, 1);
    const std::vector<albedoSample> many = albedoTable(cook, 0, 90, 15, 0);
    ASSERT_EQ(one.size(), 7u);
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].thetaDeg, float(15 * i));
        EXPECT_EQ(one[i].rho, many[i].rho);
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

}  // namespace
