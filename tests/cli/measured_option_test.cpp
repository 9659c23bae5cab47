// --merl, --channel and --lookup as the command line gives them, applied to start viewers made
// without GL, with a synthesized Lambert-filled file: Kd 0.2, 0.5, 0.8 in red, green and blue,
// so that fr is Kd / pi of the channel in every direction pair.

#include "cli/measured_option.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "brdf/measured.h"
#include "cli/command.h"
#include "parse_state.h"
#include "support/merl_writer.h"
#include "viewer/bindings.h"

namespace {

constexpr double pi = 3.141592653589793;
const double kd[3] = {0.2, 0.5, 0.8};

// Written once for the binary; the directory goes with it at exit.
const merlWriter::tempDir& files() {
    static const merlWriter::tempDir dir;
    static const bool written =
        merlWriter::writeFile(dir.file("paint.binary"),
                              merlWriter::fileBytes(merlWriter::storedFromBrdf(
                                  [](int, int, int, int c) { return kd[c] / pi; }))) &&
        merlWriter::writeFile(dir.file("empty.binary"), {});
    EXPECT_TRUE(written);
    return dir;
}

using parsed = parsedState;

parsed parse(std::vector<std::string> args) {
    return parseState(std::move(args));
}

// The exit status a command gives for the status.
int reportedStatus(const stateStatus& s) {
    switch (s.what) {
        case stateStatus::kind::ok:
            return exitOk;
        case stateStatus::kind::usage:
            return exitUsage;
        case stateStatus::kind::failure:
            return exitFailure;
    }
    return -1;
}

float frAtSomePair(brdf& model) {
    const merlWriter::dirPair p = merlWriter::pairAt(0.3, 0.7, 1.1);
    return model.fr(p.in, p.out, pVect(0, 0, 1));
}

TEST(MeasuredOption, WithoutMerlTheViewerHasNoMeasuredModel) {
    const parsed p = parse({"--model", "lambert"});
    ASSERT_TRUE(p.cam) << p.error;
    for (const brdf* m : p.cam->addedModels) EXPECT_NE(m->params(), nullptr);
    EXPECT_EQ(p.cam->currentModel, p.cam->lambert);
}

// The channel and lookup apply whatever their place on the line.
TEST(MeasuredOption, MerlMakesTheMeasuredModelCurrentWithItsChannelAndLookup) {
    const std::string file = files().file("paint.binary");
    const struct {
        std::vector<std::string> args;
        merlChannel channel;
        merlLookup lookup;
        double want;
    } cases[] = {
        {{"--merl", file},
         merlChannel::lum,
         merlLookup::linear,
         (0.2126 * kd[0] + 0.7152 * kd[1] + 0.0722 * kd[2]) / pi},
        {{"--channel", "r", "--merl", file}, merlChannel::red, merlLookup::linear, kd[0] / pi},
        {{"--merl", file, "--lookup", "nearest", "--channel", "g"},
         merlChannel::green,
         merlLookup::nearest,
         kd[1] / pi},
        {{"--lookup", "linear", "--merl", file, "--channel", "b"},
         merlChannel::blue,
         merlLookup::linear,
         kd[2] / pi},
    };
    for (const auto& k : cases) {
        const parsed p = parse(k.args);
        ASSERT_TRUE(p.cam) << p.error;
        ASSERT_FALSE(p.cam->addedModels.empty());
        EXPECT_EQ(p.cam->currentModel, p.cam->addedModels.back());
        const auto* m = dynamic_cast<const rMeasured*>(p.cam->currentModel);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->channel(), k.channel);
        EXPECT_EQ(m->lookup(), k.lookup);
        EXPECT_NEAR(frAtSomePair(*p.cam->currentModel), k.want, 1e-6 * k.want);
        EXPECT_EQ(std::string(p.cam->currentModel->paramValues()),
                  "paint.binary : " + std::string(merlChannelWord(k.channel)));
    }
}

// Sweeps make a viewer per step: one command reads the file once and makes a model once per
// channel; another command (another parse) reads it afresh and shares nothing with the first.
TEST(MeasuredOption, ViewersOfOneCommandShareOneModelPerChannelAndNoneOtherwise) {
    const std::string file = files().file("paint.binary");
    const parsed a = parse({"--merl", file, "--incident", "10"});
    const parsed b = parseState({"--merl", file, "--incident", "20"}, a.files);
    const parsed c = parseState({"--merl", file, "--channel", "r"}, a.files);
    const parsed other = parse({"--merl", file, "--incident", "10"});
    ASSERT_TRUE(a.cam && b.cam && c.cam && other.cam);
    EXPECT_EQ(a.cam->currentModel, b.cam->currentModel);
    EXPECT_NE(a.cam->currentModel, c.cam->currentModel);
    const auto tableOf = [](const parsed& p) {
        return &static_cast<rMeasured*>(p.cam->currentModel)->table();
    };
    EXPECT_EQ(tableOf(a), tableOf(c));
    EXPECT_NE(a.cam->currentModel, other.cam->currentModel);
    EXPECT_NE(tableOf(a), tableOf(other));
}

// In view: the measured model first, then the key cycle through the four, the companion's other
// analytic models and back to it; the digit keys (with and without Alt) change nothing on it.
TEST(MeasuredOption, TheModelCycleReachesTheMeasuredModelAfterTheAnalyticOnes) {
    const parsed p = parse({"--merl", files().file("paint.binary")});
    ASSERT_TRUE(p.cam) << p.error;
    camera& cam = *p.cam;
    brdf* const measured = cam.currentModel;
    const float before = frAtSomePair(*measured);
    for (unsigned char key : {'1', '2', '3', '4', '0'}) {
        keyCommand(cam, key, 0);
        keyCommand(cam, key, GLUT_ACTIVE_ALT);
    }
    EXPECT_EQ(cam.currentModel, measured);
    EXPECT_EQ(frAtSomePair(*measured), before);
    EXPECT_EQ(std::string(measured->paramValues()), "paint.binary : lum");
    for (const offeredModel& m : offeredModels()) {
        keyCommand(cam, 'w', 0);
        ASSERT_NE(cam.currentModel->params(), nullptr);
        EXPECT_EQ(cam.currentModel->params(), m.params);
    }
    keyCommand(cam, 'w', 0);
    EXPECT_EQ(cam.currentModel, measured);
    keyCommand(cam, 'w', 0);
    EXPECT_EQ(cam.currentModel, cam.lambert);
}

// Each case: the arguments, prepareMeasured's status and words its message and applyState's
// hold. A bad file is a failure, a wrong combination a usage error.
TEST(MeasuredOption, WrongCombinationsAndBadFilesAreRefused) {
    const std::string file = files().file("paint.binary");
    const std::string empty = files().file("empty.binary");
    const struct {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> words;
    } cases[] = {
        {{"--channel", "r"}, exitUsage, {"--channel 'r'", "--merl"}},
        {{"--lookup", "nearest"}, exitUsage, {"--lookup 'nearest'", "--merl"}},
        {{"--merl", file, "--model", "cook-torrance"}, exitUsage, {"--model", "--merl"}},
        {{"--merl", file, "--channel", "red"}, exitUsage, {"--channel 'red'", "lum|r|g|b"}},
        {{"--merl", file, "--lookup", "cubic"}, exitUsage, {"--lookup", "linear|nearest"}},
        {{"--merl", ""}, exitUsage, {"--merl"}},
        {{"--merl", empty}, exitFailure, {empty}},
        {{"--merl", files().file("none.binary")}, exitFailure, {"none.binary"}},
        {{"--merl", files().path()}, exitFailure, {files().path(), "directory"}},
    };
    for (const auto& k : cases) {
        parsed p = parse(k.args);
        EXPECT_EQ(p.cam, nullptr) << k.args[1];
        stateFiles files;
        const stateStatus prepared = prepareMeasured(p.args, files);
        EXPECT_EQ(reportedStatus(prepared), k.status) << k.args[1];
        for (const std::string& w : k.words) {
            EXPECT_NE(prepared.message.find(w), std::string::npos)
                << prepared.message << " lacks " << w;
            EXPECT_NE(p.error.find(w), std::string::npos) << p.error << " lacks " << w;
        }
    }
    stateFiles files;
    const stateStatus prepared = prepareMeasured(parse({"--merl", file}).args, files);
    EXPECT_TRUE(prepared.ok()) << prepared.message;
}

TEST(MeasuredOption, AMeasuredModelTakesNoParameters) {
    const parsed p = parse({"--merl", files().file("paint.binary"), "--param", "Kd=0.5"});
    EXPECT_EQ(p.cam, nullptr);
    EXPECT_NE(p.error.find("--param 'Kd=0.5'"), std::string::npos) << p.error;
    EXPECT_NE(p.error.find("no parameters"), std::string::npos) << p.error;
}

}  // namespace
