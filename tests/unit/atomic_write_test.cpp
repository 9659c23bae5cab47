// Replacing a file whole: the bytes, the mode, links written through, and a target left as it
// was when the write cannot happen.
#include "core/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Owns a fresh directory for one test and removes it with all its contents on destruction, so a
// copy would delete the same directory a second time.
struct scratch {
    std::string dir;
    scratch() {
        // mkdtemp overwrites the six X's in place, so the template must be a writable array and
        // not a literal.
        char name[] = "/tmp/atomic-write-XXXXXX";
        dir = ::mkdtemp(name);
    }
    ~scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    int entries() const {
        int n = 0;
        // ls -A also lists dot files, so a hidden temporary would be counted.
        FILE* p = ::popen(("ls -A '" + dir + "' | wc -l").c_str(), "r");
        if (p && std::fscanf(p, "%d", &n) != 1) n = -1;
        if (p) ::pclose(p);
        return n;
    }
};

// A file that is missing or empty reads as an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int writeText(const std::string& path, const std::string& text, std::string& error) {
    return replaceFile(path, text.data(), text.size(), error);
}

TEST(ReplaceFile, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
    scratch s;
    std::string error;
    const std::string target = s.path("out.bin");
    // The explicit length 3 keeps the zero byte and the b; built from the bare literal, the string
    // would end after a.
    ASSERT_EQ(writeText(target, std::string("a\0b", 3), error), 0) << error;
    EXPECT_EQ(contents(target), std::string("a\0b", 3));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(writeText(target, "longer text", error), 0) << error;
    EXPECT_EQ(contents(target), "longer text");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits, leaving 0640 to compare.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(s.entries(), 1);  // no temporary left beside it
}

TEST(ReplaceFile, WritesThroughALinkAndKeepsIt) {
    scratch s;
    std::string error;
    ASSERT_EQ(writeText(s.path("real"), "old", error), 0);
    // The relative target resolves against the link's own directory, not the working directory.
    ASSERT_EQ(::symlink("real", s.path("link").c_str()), 0);
    ASSERT_EQ(writeText(s.path("link"), "new", error), 0) << error;
    struct stat st;
    // lstat examines the link itself, where stat would follow it.
    ASSERT_EQ(::lstat(s.path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(contents(s.path("real")), "new");
}

TEST(ReplaceFile, RefusesWhatCannotBeWrittenAndLeavesNothing) {
    scratch s;
    std::string error;
    EXPECT_EQ(writeText(s.dir, "x", error), EISDIR);
    EXPECT_EQ(error, "cannot write " + s.dir + ": Is a directory");
    const std::string missing = s.path("no/such/file");
    EXPECT_EQ(writeText(missing, "x", error), ENOENT);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_EQ(writeText("", "x", error), ENOENT);
    // Not even the parent directory "no" may have been created.
    EXPECT_EQ(s.entries(), 0);
}

}  // namespace
