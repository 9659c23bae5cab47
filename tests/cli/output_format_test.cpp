// The format of an image or mesh file from its name and --format.

#include "cli/output_format.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputFormat, TheNameChoosesAndADisagreementIsRefused) {
    const std::vector<std::string> mesh = {"obj", "ply"};
    const struct {
        const char *path, *format, *chosen;  // chosen null: refused, error holding word
        const char* word;
    } cases[] = {
        {"lobe.obj", "", "obj", ""},
        {"lobe.PLY", "", "ply", ""},
        {"out/v1.2/lobe.ply", "ply", "ply", ""},
        {"-", "", "obj", ""},  // standard output: the fallback
        {"", "ply", "ply", ""},
        {"lobe", "ply", "ply", ""},
        {".lobe", "obj", "obj", ""},  // a hidden name, no extension
        {"lobe", "", nullptr, "no extension"},
        {"dir.d/lobe", "", nullptr, "no extension"},
        {"lobe.stl", "", nullptr, ".stl"},
        {"lobe.stl", "obj", nullptr, ".stl"},
        {"lobe.obj", "ply", nullptr, "disagrees"},
        {"lobe.obj", "stl", nullptr, "obj or ply"},
        {"-", "csv", nullptr, "obj or ply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " --format " + c.format);
        std::string chosen, error;
        const bool ok = chooseFormat(c.path, c.format, mesh, "obj", chosen, error);
        EXPECT_EQ(ok, c.chosen != nullptr) << error;
        if (c.chosen) {
            EXPECT_EQ(chosen, c.chosen);
        } else {
            EXPECT_NE(error.find(c.word), std::string::npos) << error;
        }
    }
}

}  // namespace
