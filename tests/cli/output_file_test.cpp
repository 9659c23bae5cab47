// Files written all or nothing.

#include "cli/output_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

class OutputFile : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char name[] = "/tmp/lobescope-output-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir = name;
    }
    void TearDown() override {
        for (const std::string& f : entries()) unlink((dir + "/" + f).c_str());
        rmdir(dir.c_str());
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        if (d) closedir(d);
        return names;
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(OutputFile, ReplacesTheTargetWholeAndLeavesNoTemporary) {
    const std::string path = dir + "/a.csv";
    std::string error;
    ASSERT_TRUE(writeOutput(path, std::string("old contents, longer\n"), error)) << error;
    ASSERT_TRUE(writeOutput(path, std::string("new\n"), error)) << error;
    EXPECT_EQ(contents(path), "new\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.csv"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// A sweep writes its pictures from several threads at once: each file still gets the mode the
// process's umask gives, never one read while another writer had the mask changed.
TEST_F(OutputFile, FilesWrittenAtOnceFromThreadsKeepTheUmasksMode) {
    const mode_t mask = umask(022);
    std::vector<std::thread> writers;
    for (int t = 0; t < 16; ++t) {
        writers.emplace_back([this, t] {
            std::string error;
            for (int k = 0; k < 200; ++k)
                writeOutput(dir + "/" + std::to_string(t) + "-" + std::to_string(k), "x", 1, error);
        });
    }
    for (std::thread& w : writers) w.join();
    umask(mask);
    ASSERT_EQ(entries().size(), 16u * 200u);
    for (const std::string& f : entries()) {
        struct stat st;
        ASSERT_EQ(stat((dir + "/" + f).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << f;
    }
}

TEST_F(OutputFile, FailuresNameThePathAndTheReasonAndLeaveNothing) {
    std::string error;
    EXPECT_FALSE(writeOutput(dir + "/missing/a.csv", std::string("x"), error));
    EXPECT_NE(error.find(dir + "/missing/a.csv"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    EXPECT_FALSE(writeOutput(dir, std::string("x"), error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;

    // A full disk: the device is written in place, as no rename could replace it.
    EXPECT_FALSE(writeOutput("/dev/full", std::string(100000, 'x'), error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_TRUE(entries().empty());
}

}  // namespace
