// The command line a picture carries: written from parsed options, split back into the same
// words, and refused when it is not a line the writer makes.

#include "cli/state_text.h"

#include <gtest/gtest.h>

#include "parse_state.h"

namespace {

TEST(StateText, TheLineSplitsBackIntoTheOptionsGiven) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        // In the order the options are applied: the table's, then each --param.
        {"--model", "phong", "--incident", "30", "--param", "n=200"},
        {"--merl", "/data/it's a file with spaces.binary", "--channel", "g"},
        {"--model", "lambert", "--scale", "1e3", "--size", "640x320", "--param", "Kd=0.25"},
        {"--merl", "", "--view", "3d"},  // an empty value stays a word
        {"--merl", "a'b''c\\d\"e"},
    };
    for (const auto& args : cases) {
        parsedState p;
        CLI::App app;
        addStateOptions(app, p.args);
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
        const std::string line = stateCommandLine("render", p.args, {{"--panel", "left"}});
        SCOPED_TRACE(line);
        std::vector<std::string> words;
        std::string reason;
        ASSERT_TRUE(splitCommandLine(line, words, reason)) << reason;
        std::vector<std::string> want = {"lobescope-cli", "render"};
        want.insert(want.end(), args.begin(), args.end());
        want.insert(want.end(), {"--panel", "left"});
        EXPECT_EQ(words, want);
    }
}

TEST(StateText, LinesTheWriterNeverMakesAreRefused) {
    const char* const bad[] = {"render --merl 'open", "render --merl a\\b", "render \"x\"",
                               "render\t--log", "render --merl a\\"};
    for (const char* line : bad) {
        std::vector<std::string> words;
        std::string reason;
        EXPECT_FALSE(splitCommandLine(line, words, reason)) << line;
        EXPECT_FALSE(reason.empty()) << line;
    }
}

}  // namespace
