// Sweeps: the values worked out in decimal, the file names, and the errors.

#include "cli/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks how a NAME=FROM:TO:STEP text becomes a plan of values and file names, and how one value
// of that plan is then added to a picture's options. Every test parses first, since both the names
// and the step's options come from the plan. Values are compared as text, so their number of
// decimals matters too.
TEST(Sweep, StepsAreExactDecimals) {
    sweepPlan plan;
    std::string error;
    ASSERT_TRUE(parseSweep("incident=0:90:7.5", plan, error)) << error;
    // 90 / 7.5 is 12 steps, so 13 values with both ends; the last reads 90.0 because it keeps
    // STEP's one decimal though TO was given as 90.
    ASSERT_EQ(plan.values.size(), 13u);
    EXPECT_EQ(plan.values[3], "22.5");
    EXPECT_EQ(plan.values[12], "90.0");
    EXPECT_FALSE(plan.parameter);

    // TO need not be reached.
    ASSERT_TRUE(parseSweep("cut=-90:90:45", plan, error)) << error;
    EXPECT_EQ(plan.values, (std::vector<std::string>{"-90", "-45", "0", "45", "90"}));
    ASSERT_TRUE(parseSweep("tilt=-150:-1:100", plan, error)) << error;
    // The next value, 50, would pass TO = -1. The plan is reused, so a parse must also drop the
    // values of the one before.
    EXPECT_EQ(plan.values, (std::vector<std::string>{"-150", "-50"}));

    // 0.1 added ten times in floating point is not 1; in decimal it is.
    ASSERT_TRUE(parseSweep("Kd=0.1:1:0.1", plan, error)) << error;
    ASSERT_EQ(plan.values.size(), 10u);
    EXPECT_EQ(plan.values[9], "1.0");
    EXPECT_TRUE(plan.parameter);

    // FROM equal to TO is a sweep of one value, not an error.
    ASSERT_TRUE(parseSweep("turn=5:5:1", plan, error)) << error;
    EXPECT_EQ(plan.values, (std::vector<std::string>{"5"}));
}

// The names sort in the sweep's order, as a directory listing or a shell's * sorts them, across
// signs, widths and decimals, and still show each value.
TEST(Sweep, FileNamesSortInTheSweepsOrderAndShowTheValue) {
    const struct {
        const char* sweep;
        std::vector<std::string> some;  // the first names, then the last
        const char* last;
    } cases[] = {
        {"cut=-90:90:45",
         {"cut-000_-90.png", "cut-001_-45.png", "cut-002_0.png"},
         "cut-004_90.png"},
        {"incident=0:90:7.5",
         {"incident-000_0.0.png", "incident-001_7.5.png"},
         "incident-012_90.0.png"},
        {"Kd=0.1:1:0.1", {"Kd-000_0.1.png"}, "Kd-009_1.0.png"},
        {"turn=-5:994:1", {"turn-000_-5.png", "turn-001_-4.png"}, "turn-999_994.png"},
    };
    for (const auto& c : cases) {
        sweepPlan plan;
        std::string error;
        ASSERT_TRUE(parseSweep(c.sweep, plan, error)) << error;
        for (std::size_t k = 0; k < c.some.size(); ++k) EXPECT_EQ(plan.fileNames[k], c.some[k]);
        EXPECT_EQ(plan.fileNames.back(), c.last);
        // Plain string order puts -45 before -90, so the zero-padded index must come ahead of the
        // value. The turn sweep has 1000 values, the most that three digits can number from 000.
        std::vector<std::string> sorted = plan.fileNames;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, plan.fileNames) << c.sweep;
    }
}

TEST(Sweep, BadSweepsAreRefused) {
    const struct {
        const char* text;
        // Part of the message, which shows that the text was refused for the intended reason.
        const char* word;
    } cases[] = {
        {"incident", "NAME=FROM:TO:STEP"},
        {"incident=0:90", "NAME=FROM:TO:STEP"},
        {"incident=0:90:", "NAME=FROM:TO:STEP"},
        {"incident=a:90:1", "plain decimal"},
        {"incident=1e1:90:1", "plain decimal"},
        {"incident=0:90:0.0000001", "6 decimals"},
        {"incident=0:90:0", "STEP"},
        {"incident=0:90:-1", "STEP"},
        {"incident=90:0:1", "FROM"},
        {"incident=0:100:0.1", "at most 1000"},
        {"colour=0:1:1", "cannot sweep"},
        {"=0:1:1", "cannot sweep"},
        {"incident=.5:1:1", "plain decimal"},
        {"incident=5.:6:1", "plain decimal"},
    };
    // 0:100:0.1 makes 1001 values, just one over the limit.
    for (const auto& c : cases) {
        sweepPlan plan;
        std::string error;
        EXPECT_FALSE(parseSweep(c.text, plan, error)) << c.text;
        EXPECT_NE(error.find(c.word), std::string::npos) << c.text << ": " << error;
        EXPECT_NE(error.find("--sweep"), std::string::npos) << error;
    }
}

TEST(Sweep, StepArgsAddTheValueAndRefuseTheSameOptionGiven) {
    sweepPlan plan;
    std::string error;
    ASSERT_TRUE(parseSweep("m=0.1:0.3:0.1", plan, error));
    stateArgs args;
    args.given = {{"model", "cook-torrance"}};
    stateArgs step;
    // Steps count from 0, so step 2 of 0.1, 0.2, 0.3 is 0.3.
    ASSERT_TRUE(sweepStepArgs(args, plan, 2, step, error)) << error;
    EXPECT_EQ(step.params, (std::vector<std::string>{"m=0.3"}));
    EXPECT_EQ(step.given, args.given);

    args.params = {"m=0.5"};
    // The clash is by name: step 0 would set m=0.1, yet the given m=0.5 still refuses it.
    EXPECT_FALSE(sweepStepArgs(args, plan, 0, step, error));
    EXPECT_NE(error.find("--param m=0.5"), std::string::npos) << error;

    ASSERT_TRUE(parseSweep("cone=10:20:10", plan, error));
    // Clears the m=0.5 left above, so that only the given cone can clash.
    args = {};
    args.given = {{"cone", "5"}};
    EXPECT_FALSE(sweepStepArgs(args, plan, 0, step, error));
    EXPECT_NE(error.find("--cone"), std::string::npos) << error;
}

}  // namespace
