#include "analysis/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brdf/lambert.h"

// Lambert draws cosine-weighted directions: the density cos(theta) / pi, so every weight is
// fr cos / pdf = Kd exactly (up to fr's float rounding), and the mean of cos(theta) over the
// draws is the integral of cos^2 / pi, 2/3.
TEST(Sampling, LambertDrawsCosineWeightedDirectionsOfWeightKd) {
    rLambert lambert;
    const auto sampler = samplerFor(lambert);
    const double wi[3] = {0.5, 0, std::sqrt(0.75)};
    const int n = 64 * 64;
    std::vector<double> u(2 * n), wo(3 * n), weight(n), pdf(n);
    for (int k = 0; k < n; ++k) {
        u[2 * k] = (k / 64 + 0.5) / 64;
        u[2 * k + 1] = (k % 64 + 0.5) / 64;
    }
    sampleRows(*sampler, lambert, wi, 0, u.data(), n, wo.data(), weight.data(), pdf.data());
    double meanCos = 0;
    for (int k = 0; k < n; ++k) {
        const double* w = &wo[3 * k];
        EXPECT_NEAR(w[0] * w[0] + w[1] * w[1] + w[2] * w[2], 1, 1e-12);
        EXPECT_NEAR(pdf[k], w[2] / 3.141592653589793, 1e-15);
        EXPECT_NEAR(pdf[k], sampler->pdf(wi, w), 1e-15);
        EXPECT_NEAR(weight[k], lambert.Kd, 1e-6);
        meanCos += w[2] / n;
    }
    EXPECT_NEAR(meanCos, 2.0 / 3.0, 1e-3);
    const double below[3] = {0, 0.6, -0.8};
    EXPECT_EQ(sampler->pdf(wi, below), 0);
}
