// The state options as the command line gives them: parsed by CLI11 with every subcommand's
// table, then applied to a start viewer made without GL.

#include "cli/state_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cli/compare_options.h"
#include "parse_state.h"

namespace {

using parsed = parsedState;

// Takes the words by value, so a braced list can be passed directly and a row of the const
// badCases table is copied before the move. Callers tell the outcome from the result: cam is null
// after a refusal, and error then holds the message.
parsed parse(std::vector<std::string> args) {
    return parseState(std::move(args));
}

TEST(StateOptions, NoOptionsGiveTheViewersStartState) {
    const parsed p = parse({});
    ASSERT_TRUE(p.cam) << p.error;
    // The expected values come from a fresh camera of the default size, so a changed start value
    // needs no edit here. The withoutGpu tag lets it be built with no GL context.
    const camera start(1024, 512, camera::withoutGpu());
    // Compares pointers: the current model must be the camera's own phong object, not an equal
    // copy.
    EXPECT_EQ(p.cam->currentModel, p.cam->phong);
    EXPECT_EQ(p.cam->incidentTheta, start.incidentTheta);
    EXPECT_EQ(p.cam->cutPlaneAngle, start.cutPlaneAngle);
    EXPECT_EQ(p.cam->cylPlaneAngle, start.cylPlaneAngle);
    EXPECT_EQ(p.cam->brdfScale, start.brdfScale);
    EXPECT_EQ(p.cam->viewRotX, start.viewRotX);
    EXPECT_EQ(p.cam->viewDistance, start.viewDistance);
    EXPECT_EQ(p.cam->leftView, start.leftView);
    EXPECT_EQ(p.cam->wireframeMode, start.wireframeMode);
    EXPECT_EQ(p.cam->width, 1024);
    EXPECT_EQ(p.cam->height, 512);
}

// The comparisons are exact, without a tolerance. Several values sit on the end of their range,
// such as cut -90, cone 1, tilt -150 and distance 0.5, so this also shows that those ends are
// accepted.
TEST(StateOptions, EachOptionSetsItsFieldToTheNearestFloat) {
    const parsed p =
        parse({"--incident", "22.5",   "--cut",   "-90",    "--cone", "1",          "--scale",
               "10",         "--turn", "-400.25", "--tilt", "-150",   "--distance", "0.5",
               "--view",     "3d",     "--lobe",  "wire",   "--size", "2048x300"});
    ASSERT_TRUE(p.cam) << p.error;
    EXPECT_EQ(p.cam->incidentTheta, 22.5f);
    EXPECT_EQ(p.cam->cutPlaneAngle, -90.0f);
    EXPECT_EQ(p.cam->cylPlaneAngle, 1.0f);
    EXPECT_EQ(p.cam->brdfScale, 10.0f);
    // The turn is kept as given, not reduced to one revolution: -400.25 does not become -40.25.
    EXPECT_EQ(p.cam->viewRotZ, -400.25f);
    EXPECT_EQ(p.cam->viewRotZRef, -400.25f) << "a drag turns from the given view";
    EXPECT_EQ(p.cam->viewRotX, -150.0f);
    EXPECT_EQ(p.cam->viewRotXRef, -150.0f);
    EXPECT_EQ(p.cam->viewDistance, 0.5f);
    EXPECT_TRUE(p.cam->leftView);
    // Wire is held as 0 and solid as 1, so the two parses in this test tell the modes apart.
    EXPECT_EQ(p.cam->wireframeMode, 0);
    // 2048x300 is not the 2:1 shape of the start size, so swapped sides or a height derived from
    // the width would show.
    EXPECT_EQ(p.cam->width, 2048);
    EXPECT_EQ(p.cam->height, 300);
    // 0.1 has no exact float: the nearest one, as the viewer holds it.
    const parsed q = parse({"--incident", "0.1", "--lobe", "solid", "--view", "plots"});
    ASSERT_TRUE(q.cam) << q.error;
    EXPECT_EQ(q.cam->incidentTheta, 0.1f);
    EXPECT_EQ(q.cam->wireframeMode, 1);
    EXPECT_FALSE(q.cam->leftView);
    // The half/difference views' options reach the window's camera.
    const parsed r = parse({"--view", "slice", "--theta-d", "12.5", "--theta-h", "80", "--phi-d",
                            "180", "--theta-h-axis", "linear", "--colormap", "viridis"});
    ASSERT_TRUE(r.cam) << r.error;
    // leftView is true for 3d and false for both plots and slice, so the slice has to be
    // recognised through leftHalfView().
    EXPECT_FALSE(r.cam->leftView);
    EXPECT_EQ(r.cam->leftHalfView(), leftHalf::slice);
    EXPECT_EQ(r.cam->thetaD, 12.5f);
    EXPECT_EQ(r.cam->thetaH, 80.0f);
    EXPECT_EQ(r.cam->phiD, 180.0f);
    EXPECT_EQ(r.cam->sliceAxis, thetaHAxis::linear);
    EXPECT_EQ(r.cam->sliceColours, colourMap::viridis);
}

// --scale auto: Lambert's fr is Kd / pi in every direction, so the scale that shows the disk's
// largest value as 1 is pi / Kd.
TEST(StateOptions, ScaleAutoShowsTheDisksLargestValueAsOne) {
    const parsed lambert = parse({"--model", "lambert", "--param", "Kd=0.6", "--scale", "auto"});
    ASSERT_TRUE(lambert.cam) << lambert.error;
    // With Kd = 0.6 the largest value is 0.6 / pi = 0.191, and its reciprocal is 5.236. The
    // tolerance is relative, one millionth of that scale.
    EXPECT_NEAR(lambert.cam->brdfScale, M_PI / 0.6, 1e-6 * M_PI / 0.6);
    // The weight counts, the log mapping does not: cos 60 deg halves every value.
    const parsed weighted = parse({"--model", "lambert", "--param", "Kd=0.6", "--incident", "60",
                                   "--weight", "cos-in", "--log", "--scale", "auto"});
    ASSERT_TRUE(weighted.cam) << weighted.error;
    // The weight cos 60 deg = 0.5 lowers the largest value to 0.0955, so the scale doubles to
    // 10.47.
    EXPECT_NEAR(weighted.cam->brdfScale, 2 * M_PI / 0.6, 1e-5 * M_PI / 0.6);
    // Light at the horizon weighted by cos theta_i shows 0 everywhere: the scale stays 1.
    const parsed grazing = parse({"--incident", "90", "--weight", "cos-in", "--scale", "auto"});
    ASSERT_TRUE(grazing.cam) << grazing.error;
    // With a largest value of 0 there is no reciprocal to take. The comparison is exact because 1
    // is the unchanged start scale, not a computed one.
    EXPECT_EQ(grazing.cam->brdfScale, 1.0f);
}

TEST(StateOptions, ParametersGoToTheChosenModel) {
    const parsed phong =
        parse({"--model", "phong", "--param", "Kd=0.5", "--param", "Ks=0.5", "--param", "n=7"});
    ASSERT_TRUE(phong.cam) << phong.error;
    EXPECT_EQ(phong.cam->phong->Kd, 0.5f);
    // The sum is exactly at the limit, 0.5 + 0.5 = 1, so the bound is inclusive; badCases has Ks =
    // 0.6 beside the same Kd refused.
    EXPECT_EQ(phong.cam->phong->Ks, 0.5f) << "Ks = 1 - Kd is inside the model's clamp";
    EXPECT_EQ(phong.cam->phong->n, 7);

    // Fo is the reflectance at normal incidence; the model holds its square root.
    const parsed cook =
        parse({"--model", "cook-torrance", "--param", "Fo=0.25", "--param", "m=0.2"});
    ASSERT_TRUE(cook.cam) << cook.error;
    EXPECT_EQ(cook.cam->currentModel, cook.cam->cook);
    EXPECT_EQ(cook.cam->cook->sqrtFo, 0.5f);
    EXPECT_EQ(cook.cam->cook->m, 0.2f);

    // The decimal 1.5707963 is just below pi/2, but its nearest float is about 1.5707964, just
    // above. It must still be accepted and kept unaltered.
    const parsed on = parse({"--model", "oren-nayar", "--param", "sigma=1.5707963"});
    ASSERT_TRUE(on.cam) << on.error;
    EXPECT_EQ(on.cam->orenNayar->sigma, 1.5707963f);
    // 1e-6 is the lowest Kd the option accepts; 0 is refused in badCases.
    const parsed lambert = parse({"--model", "lambert", "--param", "Kd=1e-6"});
    ASSERT_TRUE(lambert.cam) << lambert.error;
    EXPECT_EQ(lambert.cam->lambert->Kd, 1e-6f);
}

// Every wrong input is refused with a message naming the option and what it accepts; nothing is
// clamped into range.
struct badCase {
    std::vector<std::string> args;
    // Fragments that must all occur in the error message, in any order.
    std::vector<std::string> words;
};

const badCase badCases[] = {
    {{"--incident", ""}, {"--incident", "[0, 90]"}},
    {{"--incident", "abc"}, {"--incident", "'abc'", "[0, 90]"}},
    {{"--incident", "1e400"}, {"--incident", "finite", "[0, 90]"}},
    {{"--incident", "nan"}, {"--incident", "[0, 90]"}},
    {{"--incident", "inf"}, {"--incident", "[0, 90]"}},
    {{"--incident", "infinity"}, {"--incident", "[0, 90]"}},
    {{"--incident", "0x10"}, {"--incident", "[0, 90]"}},
    {{"--incident", " 5"}, {"--incident", "[0, 90]"}},
    {{"--incident", "5 "}, {"--incident", "[0, 90]"}},
    {{"--incident", "5,5"}, {"--incident", "[0, 90]"}},
    {{"--incident", "90.00001"}, {"--incident", "outside", "[0, 90]"}},
    {{"--incident", "-1"}, {"--incident", "outside", "[0, 90]"}},
    {{"--cut", "-90.5"}, {"--cut", "[-90, 90]"}},
    {{"--cone", "0.5"}, {"--cone", "[1, 90]"}},
    {{"--scale", "0.0000009"}, {"--scale", "[1e-06, 1e+06] or auto"}},
    {{"--scale", "1000001"}, {"--scale", "[1e-06, 1e+06] or auto"}},
    {{"--scale", "Auto"}, {"--scale", "[1e-06, 1e+06] or auto"}},
    {{"--tilt", "0"}, {"--tilt", "[-150, -1]"}},
    {{"--distance", "10.5"}, {"--distance", "[0.5, 10]"}},
    {{"--turn", "1e39"}, {"--turn", "finite"}},
    {{"--view", "2d"}, {"--view", "plots|3d"}},
    {{"--lobe", "mesh"}, {"--lobe", "both|wire|solid"}},
    {{"--size", "1023x512"}, {"--size", "even"}},
    {{"--size", "32x32"}, {"--size", "[64, 8192]"}},
    {{"--size", "1024"}, {"--size", "WIDTHxHEIGHT"}},
    {{"--size", "+1024x512"}, {"--size", "WIDTHxHEIGHT"}},
    {{"--model", "blinn"}, {"--model", "unknown", "lambert|phong|cook-torrance|oren-nayar"}},
    {{"--param", "Kd"}, {"--param", "NAME=VALUE"}},
    {{"--model", "lambert", "--param", "Ks=0.1"}, {"--param", "lambert", "no parameter", "Kd"}},
    {{"--param", "kd=0.5"}, {"--param", "no parameter", "Kd, Ks, n"}},
    {{"--param", "Kd=0"}, {"--param", "Kd", "[1e-06, 1]"}},
    {{"--param", "Kd=1.01"}, {"--param", "Kd", "[1e-06, 1]"}},
    {{"--param", "Kd=0.5", "--param", "Kd=0.6"}, {"--param", "Kd", "twice"}},
    {{"--param", "Kd=0.5", "--param", "Ks=0.6"}, {"--param", "Ks=0.6", "1 - Kd", "change"}},
    // The start Ks (0.07) no longer fits beside this Kd: named as the start value.
    {{"--param", "Kd=0.95"}, {"Ks=0.07", "start value", "1 - Kd"}},
    {{"--param", "n=-2"}, {"--param", "n", "integer", "[0, 16777216]"}},
    {{"--param", "n=2.5"}, {"--param", "n", "malformed", "integer"}},
    // No number at all is malformed, not outside the range.
    {{"--param", "Kd= "}, {"--param", "Kd", "malformed"}},
    {{"--param", "Kd="}, {"--param", "Kd", "malformed"}},
    {{"--param", "n=16777217"}, {"--param", "n", "[0, 16777216]"}},
    {{"--model", "cook-torrance", "--param", "Fo=0.9999999"}, {"--param", "Fo", "0.999998"}},
    {{"--model", "cook-torrance", "--param", "Fo=-0.1"}, {"--param", "Fo", "[0, 0.999998]"}},
    {{"--model", "cook-torrance", "--param", "m=0.009"}, {"--param", "m", "at least 0.01"}},
    {{"--model", "oren-nayar", "--param", "sigma=1.6"}, {"--param", "sigma", "pi/2"}},
    {{"--incident", "10", "--incident", "20"}, {"--incident"}},
};

TEST(StateOptions, BadInputsAreRefusedWithTheOptionAndItsRange) {
    for (const badCase& c : badCases) {
        std::string shown;
        // The quotes keep empty words and stray blanks, as in " 5" and "5 ", visible in the
        // failure trace.
        for (const auto& a : c.args) shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        const parsed p = parse(c.args);
        // EXPECT rather than ASSERT, so one failing row does not stop the rows after it.
        EXPECT_EQ(p.cam, nullptr);
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << "one line: " << p.error;
        // An empty message fails here too, since none of the fragments is empty and so none would
        // be found in it.
        for (const std::string& w : c.words)
            EXPECT_NE(p.error.find(w), std::string::npos) << "'" << w << "' in: " << p.error;
    }
}

}  // namespace
