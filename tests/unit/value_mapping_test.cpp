// The value mapping every view shows: weighted and log-mapped values of Lambert at worked
// directions, the log display's decades and floor, and the plain product when nothing is on.
// Expected values come from the formulas written out here in double precision.

#include "core/value_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "brdf/lambert.h"

namespace {

const double pi = 3.141592653589793;
const double deg = pi / 180;

// Lambert, 0.6 / pi = 0.190986 1/sr, at hand-worked points: the weighted values and their log.
TEST(MappedValue, LambertAtATableOfDirections) {
    struct Case {
        double thetaI, thetaO, phiO;
        valueWeight w;
        bool log;
        double want;
    } cases[] = {
        {30, 0, 0, valueWeight::none, false, 0.6 / pi},
        {30, 60, 45, valueWeight::cosOut, false, 0.6 / pi * 0.5},
        {30, 60, 45, valueWeight::cosIn, false, 0.6 / pi * std::cos(30 * deg)},
        {60, 10, 200, valueWeight::cosIn, false, 0.6 / pi * 0.5},
        {30, 90, 0, valueWeight::cosOut, false, 0},
        {30, 0, 0, valueWeight::none, true, std::log10(0.6 / pi / 1e-3) / 6},
        {30, 60, 0, valueWeight::cosOut, true, std::log10(0.3 / pi / 1e-3) / 6},
        // At the horizon the weighted value is 0: it shows at the floor.
        {30, 90, 0, valueWeight::cosOut, true, 0},
        {90, 20, 0, valueWeight::cosIn, true, 0},
    };
    rLambert lambert;
    for (const Case& c : cases) {
        const pVect L(float(c.thetaI * deg), float(pi));
        pVect V(float(c.thetaO * deg), float(c.phiO * deg));
        const float fr = lambert.fr(L, -V, pVect(0, 0, 1));
        EXPECT_NEAR(mappedValue(c.w, c.log, fr, 1, L, V), c.want, 1e-6)
            << c.thetaI << " " << c.thetaO << " " << int(c.w) << " " << c.log;
    }
}

TEST(MappedValue, LogMappingOfDecadesTheFloorAndNonNumbers) {
    EXPECT_FLOAT_EQ(logDisplay(1e-3f), 0);
    EXPECT_FLOAT_EQ(logDisplay(1e-5f), 0);
    EXPECT_FLOAT_EQ(logDisplay(0), 0);
    EXPECT_FLOAT_EQ(logDisplay(-2), 0);
    EXPECT_FLOAT_EQ(logDisplay(std::nanf("")), 0);
    EXPECT_FLOAT_EQ(logDisplay(1), 0.5f);
    EXPECT_FLOAT_EQ(logDisplay(1e3f), 1);
    EXPECT_FLOAT_EQ(logDisplay(1e6f), 1.5f);
    EXPECT_NEAR(logValueOf(logDisplay(0.7703f)), 0.7703, 1e-6);
}

// With no weight and no log the value is the very float product fr * scale, bit for bit.
TEST(MappedValue, OffIsTheProductOfFrAndScale) {
    const pVect L(0.5f, 0.0f, 0.866f), V(0.1f, 0.2f, 0.97f);
    for (float fr : {0.0f, 0.190986f, 1234.5f, 3e-8f})
        for (float scale : {1.0f, 1.37f, 6.0f}) {
            const float got = mappedValue(valueWeight::none, false, fr, scale, L, V);
            const float want = fr * scale;
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << fr << " " << scale;
        }
}

}  // namespace
