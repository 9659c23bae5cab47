// The files the state options name belong to the command that reads them (stateFiles): two
// parses in one process read a file each for itself, so a file changed or mended between them
// is seen as it now is, and the models, the viewers' own, never cross from one to the other.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brdf/measured.h"
#include "cli/measured_option.h"
#include "parse_state.h"
#include "support/merl_writer.h"

namespace {

constexpr double pi = 3.141592653589793;

bool writeText(const std::string& path, const std::string& text) {
    return merlWriter::writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A model file whose fr is rho / pi in every direction pair above the surface.
std::string flatModel(double rho) {
    return "name Flat\nparam rho " + std::to_string(rho) + " 0 1 0.01 albedo\nfr = rho / pi\n";
}

// A measured file that holds fr = value in every bin of every channel.
bool writeFlatMerl(const std::string& path, double value) {
    return merlWriter::writeFile(path, merlWriter::fileBytes(merlWriter::storedFromBrdf(
                                           [value](int, int, int, int) { return value; })));
}

float frOf(brdf& model) {
    const merlWriter::dirPair p = merlWriter::pairAt(0.3, 0.7, 1.1);
    return model.fr(p.in, p.out, pVect(0, 0, 1));
}

TEST(StateFiles, AModelFileChangedBetweenTwoParsesIsReadAfresh) {
    merlWriter::tempDir dir;
    const std::string path = dir.file("flat.lbm");
    ASSERT_TRUE(writeText(path, flatModel(0.5)));
    const parsedState first = parseState({"--model-file", path});
    ASSERT_TRUE(first.cam) << first.error;
    ASSERT_TRUE(writeText(path, flatModel(0.25)));
    const parsedState second = parseState({"--model-file", path, "--compare-model-file", path});
    ASSERT_TRUE(second.cam) << second.error;

    EXPECT_NEAR(frOf(*first.cam->currentModel), 0.5 / pi, 1e-6);
    EXPECT_NEAR(frOf(*second.cam->currentModel), 0.25 / pi, 1e-6);
    EXPECT_EQ(first.viewer->modelFile, first.cam->currentModel);
    EXPECT_EQ(first.viewer->compareModelFile, nullptr) << "the second parse's B is its own";
    // A and B of one file are two objects, each the second viewer's.
    EXPECT_EQ(second.viewer->compareModelFile, second.cam->display.compare);
    EXPECT_NE(second.viewer->compareModelFile, second.viewer->modelFile);
    EXPECT_NE(second.viewer->modelFile, first.viewer->modelFile);

    const parsedState plain = parseState({"--model", "lambert"});
    ASSERT_TRUE(plain.cam) << plain.error;
    EXPECT_EQ(plain.viewer->modelFile, nullptr);
    EXPECT_EQ(plain.cam->display.compare, nullptr);
}

// A bad file is a failure of that parse alone: mended, the next parse reads it, and a parse of
// another command line is a usage error again, not a failure left over.
TEST(StateFiles, ABadFileFailsItsOwnParseOnly) {
    merlWriter::tempDir dir;
    const std::string path = dir.file("broken.lbm");
    ASSERT_TRUE(writeText(path, "name Broken\nfr = rho / pi\n"));
    const parsedState bad = parseState({"--model-file", path});
    EXPECT_EQ(bad.cam, nullptr);
    EXPECT_EQ(bad.status.what, stateStatus::kind::failure) << bad.error;
    EXPECT_NE(bad.error.find("broken.lbm"), std::string::npos) << bad.error;

    const parsedState usage = parseState({"--incident", "91"});
    EXPECT_EQ(usage.status.what, stateStatus::kind::usage) << usage.error;

    ASSERT_TRUE(writeText(path, flatModel(0.5)));
    const parsedState mended = parseState({"--model-file", path});
    ASSERT_TRUE(mended.cam) << mended.error;
    EXPECT_NEAR(frOf(*mended.cam->currentModel), 0.5 / pi, 1e-6);
}

TEST(StateFiles, AMeasuredFileChangedBetweenTwoParsesIsReadAfresh) {
    merlWriter::tempDir dir;
    const std::string path = dir.file("flat.binary");
    ASSERT_TRUE(writeFlatMerl(path, 0.1));
    const parsedState first = parseState({"--merl", path});
    ASSERT_TRUE(writeFlatMerl(path, 0.3));
    const parsedState second = parseState({"--merl", path});
    ASSERT_TRUE(first.cam && second.cam) << first.error << second.error;
    EXPECT_NEAR(frOf(*first.cam->currentModel), 0.1, 1e-6);
    EXPECT_NEAR(frOf(*second.cam->currentModel), 0.3, 1e-6);
}

// A command checks its line before it reads a measured file, then reads it (prepareMeasured):
// the check passes on a file that does not exist, and the reading fails on it.
TEST(StateFiles, TheCheckReadsNoMeasuredFileAndThePreparationDoes) {
    merlWriter::tempDir dir;
    stateArgs args;
    args.given = {{"merl", dir.file("none.binary")},
                  {"compare-merl", dir.file("none.binary")},
                  {"scale", "auto"}};
    stateFiles files;
    const stateStatus checked = checkStateArgs(args, files);
    EXPECT_TRUE(checked.ok()) << checked.message;
    const stateStatus prepared = prepareMeasured(args, files);
    EXPECT_EQ(prepared.what, stateStatus::kind::failure);
    EXPECT_NE(prepared.message.find("none.binary"), std::string::npos) << prepared.message;
}

}  // namespace
