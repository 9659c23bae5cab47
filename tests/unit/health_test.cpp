#include "analysis/health.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

#include "brdf/cook_torrance.h"
#include "support/test_models.h"

namespace {

TEST(Reciprocity, ErrorOfAModelOfTheLightAlone) {
    // fr = 1 + L.z: the pair (L at the pole, V on the horizon) gives |2 - 1| / 2.
    tallyingModel model([](const pVect& L, const pVect&) { return 1 + L.z; });
    const reciprocityFigure f = reciprocityError(model);
    EXPECT_NEAR(f.largest, 0.5, 1e-6);
    EXPECT_EQ(f.pairs, 127753);
    EXPECT_EQ(f.skipped, 0);
    EXPECT_FLOAT_EQ(std::fabs(f.L.z - f.V.z), 1);
}

TEST(Reciprocity, OppositeHorizonPairsAreLeftOut) {
    // Cook-Torrance at m = 5 is reciprocal, but on the pairs V = -L at 90 degrees its half
    // vector is pure rounding and the two orders differed by half their value.
    rCook cook;
    cook.m = 5;
    const reciprocityFigure f = reciprocityError(cook);
    EXPECT_LT(f.largest, 1e-5);
    EXPECT_EQ(f.pairs + f.skipped, 127753);
}

TEST(Reciprocity, DifferencesFarBelowThePeakCountAgainstAMillionthOfIt) {
    // Reciprocal peak 1 at the pole pair; elsewhere 1e-12 (1 + L.z), not reciprocal but a
    // millionth of a millionth of the peak: errors of at most 1e-12 / 1e-6.
    tallyingModel model([](const pVect& L, const pVect& V) {
        return L.z == 1 && V.z == 1 ? 1.0f : 1e-12f * (1 + L.z);
    });
    const reciprocityFigure f = reciprocityError(model);
    EXPECT_GT(f.largest, 0.5e-6);
    EXPECT_LE(f.largest, 1.0001e-6);
}

TEST(Reciprocity, NonFiniteValuesAreLeftOutAndCounted) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Not a number whenever the light is at the pole: pairs with either direction there.
    tallyingModel model([nan](const pVect& L, const pVect&) { return L.z == 1 ? nan : 1.0f; });
    const reciprocityFigure f = reciprocityError(model);
    EXPECT_EQ(f.skipped, 505);  // the pole with each of the 505 directions, itself included
    EXPECT_EQ(f.largest, 0);
}

}  // namespace
