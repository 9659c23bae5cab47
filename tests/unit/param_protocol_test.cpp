/*
 * Drives the Lambert, Phong, Cook-Torrance and Oren-Nayar models through sequences of parameter
 * steps and checks both the stored fields and the text line built from them. The two views
 * complement each other: the line shows what a user reads, rounded to two decimals, while the
 * fields expose floors and float residues that the rounding hides. The first tests cover what the
 * models share, the later ones the limits of a single model, and the last one resets. Within a
 * test the steps build on each other, so their order and counts matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"

// The parameter protocol as the digit keys drive it: key i calls changeParam(i, 0.01f), with
// Alt changeParam(i, -0.01f). Every sequence starts from a freshly made model.

namespace {

// The same step serves parameters of different scale: Kd, Ks, m and sigma move by it directly, Fo
// moves by it in the square of sqrtFo, and Phong's n moves by 2.
const float up = 0.01f;
const float down = -0.01f;

// Repeats single steps instead of adding one large one, so limits act between presses and float
// rounding builds up as it would under real key presses.
void press(brdf& model, int key, float step, int times = 1) {
    for (int k = 0; k < times; ++k) model.changeParam(key, step);
}

// Returns a copy, because paramValues hands out a pointer into the model itself.
std::string line(brdf& model) {
    return model.paramValues();
}

TEST(ParamProtocol, InitialLinesAndParameterCounts) {
    rLambert lambert;
    rPhong phong;
    rCook cook;
    rOrenNayar orenNayar;
    struct Case {
        brdf* model;
        const char* text;
        int count;
    } cases[] = {
        {&lambert, "Lambert : Kd=0.60", 1},
        {&phong, "Phong : Kd=0.60   Ks=0.07   n=50", 3},
        {&cook, "CookT : Kd=0.60   Fo=0.04   m=0.09", 3},
        {&orenNayar, "OrenN : Kd=0.60   sigma=1.00", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line(*c.model), c.text);
        // Both sides are char pointers, so this compares addresses, not text.
        EXPECT_EQ(c.model->nbParam(), c.count) << c.text;
        // The line lives in the model's own buffer.
        EXPECT_EQ(c.model->paramValues(), c.model->paramText) << c.text;
    }
}

TEST(ParamProtocol, KdStaysBetweenItsFloorAndOneOnEveryModel) {
    rLambert lambert;
    rPhong phong;
    rCook cook;
    rOrenNayar orenNayar;
    struct Case {
        brdf* model;
        float* kd;
    } cases[] = {{&lambert, &lambert.Kd},
                 {&phong, &phong.Kd},
                 {&cook, &cook.Kd},
                 {&orenNayar, &orenNayar.Kd}};
    // From 0.61, 45 more steps ask for about 1.06 and meet the ceiling; from 1, 150 steps down ask
    // for about -0.5 and meet the floor.
    for (const Case& c : cases) {
        press(*c.model, 1, up);
        EXPECT_NE(line(*c.model).find("Kd=0.61"), std::string::npos) << line(*c.model);
        press(*c.model, 1, up, 45);
        EXPECT_EQ(*c.kd, 1.0f) << line(*c.model);
        EXPECT_NE(line(*c.model).find("Kd=1.00"), std::string::npos) << line(*c.model);
        press(*c.model, 1, down, 150);
        // The float nearest 1e-6, shown as 0.00.
        EXPECT_EQ(*c.kd, 1e-6f) << line(*c.model);
        EXPECT_NE(line(*c.model).find("Kd=0.00"), std::string::npos) << line(*c.model);
    }
}

TEST(ParamProtocol, LambertStepsKdOnEveryDigit) {
    // With a single parameter the digit is not looked at, so 7 steps Kd just as 1 does. A new
    // model for each digit keeps the steps from adding up across the loop.
    for (int key = 1; key <= 9; ++key) {
        rLambert lambert;
        press(lambert, key, up);
        EXPECT_EQ(lambert.Kd, 0.6f + 0.01f) << key;
        EXPECT_EQ(line(lambert), "Lambert : Kd=0.61") << key;
        press(lambert, key, down, 2);
        EXPECT_EQ(line(lambert), "Lambert : Kd=0.59") << key;
    }
}

TEST(ParamProtocol, DigitsBeyondAModelsParametersChangeNothing) {
    for (float step : {up, down}) {
        // Phong and Cook-Torrance have three parameters, so 4 is their first spare digit;
        // Oren-Nayar has two, so its loop starts at 3. The start values lie within their limits,
        // so clamping cannot alter them either.
        for (int key = 4; key <= 9; ++key) {
            rPhong phong;
            press(phong, key, step, 3);
            EXPECT_EQ(phong.Kd, 0.6f);
            EXPECT_EQ(phong.Ks, 0.07f);
            EXPECT_EQ(phong.n, 50);
            rCook cook;
            press(cook, key, step, 3);
            EXPECT_EQ(cook.Kd, 0.6f);
            EXPECT_EQ(cook.sqrtFo, 0.2f);
            EXPECT_EQ(cook.m, 0.09f);
        }
        for (int key = 3; key <= 9; ++key) {
            rOrenNayar orenNayar;
            press(orenNayar, key, step, 3);
            EXPECT_EQ(orenNayar.Kd, 0.6f);
            EXPECT_EQ(orenNayar.sigma, 1.0f);
        }
    }
}

TEST(PhongProtocol, KsStopsAtOneMinusKdAndFollowsKdDownOnly) {
    rPhong phong;
    press(phong, 2, up, 40);
    // 0.07 + 0.40 asks for 0.47, above the limit of 0.40. The expected value is written as the
    // difference because 1 - 0.6f is not the same float as 0.4f.
    EXPECT_EQ(phong.Ks, 1 - phong.Kd);
    EXPECT_EQ(line(phong), "Phong : Kd=0.60   Ks=0.40   n=50");
    // Raising Kd pulls Ks down with it ...
    press(phong, 1, up, 10);
    EXPECT_EQ(phong.Ks, 1 - phong.Kd);
    EXPECT_EQ(line(phong), "Phong : Kd=0.70   Ks=0.30   n=50");
    // ... and lowering Kd again leaves Ks where it was.
    press(phong, 1, down, 10);
    EXPECT_EQ(line(phong), "Phong : Kd=0.60   Ks=0.30   n=50");
    // Ks down to its floor.
    press(phong, 2, down, 40);
    EXPECT_EQ(phong.Ks, 1e-6f);
}

TEST(PhongProtocol, KdAtOneForcesKsToItsFloorNotZero) {
    rPhong phong;
    // Forty presses leave Kd a float residue below 1; a few more reach the clamp.
    press(phong, 1, up, 45);
    EXPECT_EQ(phong.Kd, 1.0f);
    // min(Ks, 1 - Kd) gives 0, the floor applied after it gives 1e-6.
    EXPECT_EQ(phong.Ks, 1e-6f);
    EXPECT_EQ(line(phong), "Phong : Kd=1.00   Ks=0.00   n=50");
    // A step up asks for about 0.01, but 1 - Kd leaves no room, so Ks falls back to its floor.
    press(phong, 2, up);
    EXPECT_EQ(phong.Ks, 1e-6f);
}

TEST(PhongProtocol, ExponentMovesByTwoAndStopsAtZero) {
    rPhong phong;
    press(phong, 3, up);
    EXPECT_EQ(phong.n, 52);
    press(phong, 3, down);
    EXPECT_EQ(phong.n, 50);
    press(phong, 3, down, 24);
    EXPECT_EQ(phong.n, 2);
    press(phong, 3, down);
    EXPECT_EQ(phong.n, 0);
    EXPECT_EQ(line(phong), "Phong : Kd=0.60   Ks=0.07   n=0");
    press(phong, 3, down, 5);
    EXPECT_EQ(phong.n, 0);
    // Presses made at the stop are not remembered: after five extra steps down, one step up gives
    // 2 at once.
    press(phong, 3, up);
    EXPECT_EQ(phong.n, 2);
    // No upper bound.
    press(phong, 3, up, 1000);
    EXPECT_EQ(phong.n, 2002);
    EXPECT_EQ(line(phong), "Phong : Kd=0.60   Ks=0.07   n=2002");
}

TEST(CookProtocol, FoStepsItsSquareAndFallsToExactlyZero) {
    rCook cook;
    press(cook, 2, up);
    // sqrt(0.04 + 0.01).
    EXPECT_NEAR(cook.sqrtFo, 0.2236068f, 1e-6f);
    EXPECT_EQ(line(cook), "CookT : Kd=0.60   Fo=0.05   m=0.09");
    press(cook, 2, down, 5);
    // 0.05 - 5 * 0.01 leaves a float residue: Fo shows 0.00 but is not yet 0.
    EXPECT_EQ(line(cook), "CookT : Kd=0.60   Fo=0.00   m=0.09");
    // The line already reads 0.00 here, so only the field can tell this residue from a true zero.
    EXPECT_GT(cook.sqrtFo, 0.0f);
    EXPECT_LT(cook.sqrtFo * cook.sqrtFo, 1e-6f);
    // The next press takes the root of a negative number: max(NaN, 0) makes it exactly 0.
    press(cook, 2, down);
    EXPECT_EQ(cook.sqrtFo, 0.0f);
    press(cook, 2, down, 3);
    EXPECT_EQ(cook.sqrtFo, 0.0f);
    EXPECT_EQ(line(cook), "CookT : Kd=0.60   Fo=0.00   m=0.09");
    press(cook, 2, up);
    EXPECT_NEAR(cook.sqrtFo, 0.1f, 1e-7f);
    EXPECT_EQ(line(cook), "CookT : Kd=0.60   Fo=0.01   m=0.09");
}

TEST(CookProtocol, FoStopsBelowOne) {
    rCook cook;
    press(cook, 2, up, 120);
    // The ceiling applies to the root, not to Fo: 0.04 + 120 * 0.01 asks for 1.24, the root is
    // held at 0.999999, and its square is about 0.999998, printed as 1.00.
    EXPECT_EQ(cook.sqrtFo, 0.999999f);
    EXPECT_NEAR(cook.sqrtFo * cook.sqrtFo, 0.999998f, 1e-6f);
    EXPECT_EQ(line(cook), "CookT : Kd=0.60   Fo=1.00   m=0.09");
}

TEST(CookProtocol, RoughnessHasAFloorAndNoCeiling) {
    rCook cook;
    press(cook, 3, down, 20);
    EXPECT_EQ(cook.m, 0.01f);
    EXPECT_EQ(line(cook), "CookT : Kd=0.60   Fo=0.04   m=0.01");
    press(cook, 3, up);
    EXPECT_EQ(line(cook), "CookT : Kd=0.60   Fo=0.04   m=0.02");
    press(cook, 3, up, 1000);
    // The tolerance allows for the rounding gathered over a thousand float additions.
    EXPECT_NEAR(cook.m, 10.02f, 1e-3f);
}

TEST(OrenNayarProtocol, SigmaStaysBetweenZeroAndHalfPi) {
    rOrenNayar orenNayar;
    // 1.00 + 57 * 0.01 gives 1.57, just under half pi at about 1.5708; the next step would ask for
    // 1.58. Both print as 1.57, so the field has to show whether the limit was reached.
    press(orenNayar, 2, up, 57);
    EXPECT_EQ(line(orenNayar), "OrenN : Kd=0.60   sigma=1.57");
    EXPECT_LT(orenNayar.sigma, 1.57079637f);
    press(orenNayar, 2, up, 5);
    EXPECT_EQ(orenNayar.sigma, 1.57079637f);
    EXPECT_EQ(line(orenNayar), "OrenN : Kd=0.60   sigma=1.57");
    press(orenNayar, 2, down, 200);
    EXPECT_EQ(orenNayar.sigma, 0.0f);
    EXPECT_EQ(line(orenNayar), "OrenN : Kd=0.60   sigma=0.00");
    press(orenNayar, 2, up);
    EXPECT_EQ(orenNayar.sigma, 0.01f);
}

TEST(ParamProtocol, ResetSetsResetValuesWithoutClamping) {
    rLambert lambert;
    // Lambert resets Kd on a digit other than 1 too, whereas the other models ignore a reset
    // beyond their parameter count.
    lambert.resetParam(7);
    EXPECT_EQ(lambert.Kd, 0.0f);

    rPhong phong;
    phong.resetParam(4);
    EXPECT_EQ(line(phong), "Phong : Kd=0.60   Ks=0.07   n=50");
    phong.resetParam(1);
    phong.resetParam(2);
    phong.resetParam(3);
    // 0 lies below the floors of Kd and Ks: no clamp follows a reset.
    EXPECT_EQ(phong.Kd, 0.0f);
    EXPECT_EQ(phong.Ks, 0.0f);
    EXPECT_EQ(phong.n, 0);
    EXPECT_EQ(line(phong), "Phong : Kd=0.00   Ks=0.00   n=0");
    // The next key press, even on a digit without a parameter, applies every clamp.
    press(phong, 9, up);
    EXPECT_EQ(phong.Kd, 1e-6f);
    EXPECT_EQ(phong.Ks, 1e-6f);
    EXPECT_EQ(phong.n, 0);

    rCook cook;
    cook.resetParam(1);
    cook.resetParam(2);
    cook.resetParam(3);
    cook.resetParam(4);
    EXPECT_EQ(cook.Kd, 0.0f);
    EXPECT_EQ(cook.sqrtFo, 0.0f);
    // Roughness resets to 0.01, the same value as its floor, so unlike Kd it needs no correction
    // at the next press.
    EXPECT_EQ(cook.m, 0.01f);
    EXPECT_EQ(line(cook), "CookT : Kd=0.00   Fo=0.00   m=0.01");
    // Digit 5 steps nothing here; Kd changes from 0 to 1e-6 through the clamp alone, even though
    // the step is negative.
    press(cook, 5, down);
    EXPECT_EQ(cook.Kd, 1e-6f);

    rOrenNayar orenNayar;
    orenNayar.resetParam(3);
    EXPECT_EQ(line(orenNayar), "OrenN : Kd=0.60   sigma=1.00");
    orenNayar.resetParam(1);
    orenNayar.resetParam(2);
    EXPECT_EQ(orenNayar.Kd, 0.0f);
    EXPECT_EQ(orenNayar.sigma, 0.0f);
    EXPECT_EQ(line(orenNayar), "OrenN : Kd=0.00   sigma=0.00");
}

}  // namespace
