// Sweeps: the values worked out in decimal, the file names, and the errors.

#include "cli/sweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Sweep, StepsAreExactDecimalsWithOneWidthOfName) {
    sweepPlan plan;
    std::string error;
    ASSERT_TRUE(parseSweep("incident=0:90:7.5", plan, error)) << error;
    ASSERT_EQ(plan.values.size(), 13u);
    EXPECT_EQ(plan.values[3], "22.5");
    EXPECT_EQ(plan.values[12], "90.0");
    EXPECT_EQ(plan.fileNames[0], "incident-000.0.png");
    EXPECT_EQ(plan.fileNames[3], "incident-022.5.png");
    EXPECT_FALSE(plan.parameter);

    // TO need not be reached; negative values are marked with m, not a sign.
    ASSERT_TRUE(parseSweep("cut=-90:90:45", plan, error)) << error;
    EXPECT_EQ(plan.values, (std::vector<std::string>{"-90", "-45", "0", "45", "90"}));
    EXPECT_EQ(plan.fileNames[1], "cut-m045.png");
    ASSERT_TRUE(parseSweep("tilt=-150:-1:100", plan, error)) << error;
    EXPECT_EQ(plan.values, (std::vector<std::string>{"-150", "-50"}));

    // 0.1 added ten times in floating point is not 1; in decimal it is.
    ASSERT_TRUE(parseSweep("Kd=0.1:1:0.1", plan, error)) << error;
    ASSERT_EQ(plan.values.size(), 10u);
    EXPECT_EQ(plan.values[9], "1.0");
    EXPECT_EQ(plan.fileNames[9], "Kd-001.0.png");
    EXPECT_TRUE(plan.parameter);

    ASSERT_TRUE(parseSweep("turn=5:5:1", plan, error)) << error;
    EXPECT_EQ(plan.values, (std::vector<std::string>{"5"}));
    ASSERT_TRUE(parseSweep("turn=0:999:1", plan, error)) << error;
    EXPECT_EQ(plan.fileNames[999], "turn-999.png");
}

TEST(Sweep, BadSweepsAreRefused) {
    const struct {
        const char* text;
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
    ASSERT_TRUE(sweepStepArgs(args, plan, 2, step, error)) << error;
    EXPECT_EQ(step.params, (std::vector<std::string>{"m=0.3"}));
    EXPECT_EQ(step.given, args.given);

    args.params = {"m=0.5"};
    EXPECT_FALSE(sweepStepArgs(args, plan, 0, step, error));
    EXPECT_NE(error.find("--param m=0.5"), std::string::npos) << error;

    ASSERT_TRUE(parseSweep("cone=10:20:10", plan, error));
    args = {};
    args.given = {{"cone", "5"}};
    EXPECT_FALSE(sweepStepArgs(args, plan, 0, step, error));
    EXPECT_NE(error.find("--cone"), std::string::npos) << error;
}

}  // namespace
