// Files written all or nothing.

#include "cli/output_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs writeOutput and outputBatch in a scratch directory and checks what they leave on disk:
// names, contents, links, modes and owners. SetUp makes a new directory for each test and TearDown
// empties and removes it. The listing from entries() serves both the cleanup and the checks that
// no temporary file stays behind. The table of targets also calls TearDown and SetUp itself
// between its cases, so the pair has to work when repeated within one test.
class OutputFile : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so it needs a writable array and not a
        // string literal.
        char name[] = "/tmp/lobescope-output-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir = name;
    }
    void TearDown() override {
        for (const std::string& f : entries()) {
            const std::string path = dir + "/" + f;
            // unlink removes a link itself, not what it points to, and fails on a directory, which
            // rmdir then takes. rmdir needs an empty directory, so a test that puts files into a
            // subdirectory would leave it behind.
            if (unlink(path.c_str()) != 0) rmdir(path.c_str());
        }
        rmdir(dir.c_str());
    }
    // The order is whatever readdir gives, so callers sort before comparing more than one name. A
    // directory that cannot be opened gives an empty list.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        if (d) closedir(d);
        return names;
    }
    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look alike here.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The second text is shorter than the first, so writing over the old file without truncating it
// would leave a visible tail.
TEST_F(OutputFile, ReplacesTheTargetWholeAndLeavesNoTemporary) {
    const std::string path = dir + "/a.csv";
    std::string error;
    ASSERT_TRUE(writeOutput(path, std::string("old contents, longer\n"), error)) << error;
    ASSERT_TRUE(writeOutput(path, std::string("new\n"), error)) << error;
    EXPECT_EQ(contents(path), "new\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.csv"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
    // umask of 022 the expected mode is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// A sweep writes its pictures from several threads at once: each file still gets the mode the
// process's umask gives, never one read while another writer had the mask changed.
TEST_F(OutputFile, FilesWrittenAtOnceFromThreadsKeepTheUmasksMode) {
    // A fixed umask makes the expected mode known. It belongs to the whole process, so the writers
    // share it, and it is restored after they are joined but before any ASSERT can leave the test.
    const mode_t mask = umask(022);
    std::vector<std::thread> writers;
    for (int t = 0; t < 16; ++t) {
        writers.emplace_back([this, t] {
            // Each thread has its own error string, as a shared one would be a data race. The
            // results are not looked at here; a failed write shows up in the count below.
            std::string error;
            for (int k = 0; k < 200; ++k)
                writeOutput(dir + "/" + std::to_string(t) + "-" + std::to_string(k), "x", 1, error);
        });
    }
    for (std::thread& w : writers) w.join();
    umask(mask);
    // 3200 files, one for each write: fewer means a write failed, more means a temporary was left.
    ASSERT_EQ(entries().size(), 16u * 200u);
    for (const std::string& f : entries()) {
        struct stat st;
        ASSERT_EQ(stat((dir + "/" + f).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << f;
    }
}

// The targets a write meets, each set up in an empty directory: what the directory holds
// afterwards (name, then "-> link" or the contents; "dir/" for a directory), or the error.
TEST_F(OutputFile, TargetsAsTheShellsRedirectionTreatsThem) {
    // Linux file systems commonly allow 255 bytes in a name, so a temporary named by adding more
    // than five characters to the target's name could not be created.
    const std::string longName(250, 'n');
    const struct {
        const char* what;
        // The directory is passed in because each case gets a new one, made after this table is
        // built. For the same reason target holds a name relative to it.
        std::function<void(const std::string& dir)> setUp;
        std::string target;
        std::vector<std::string> after;  // sorted
        const char* error;               // a word of the message, or null for success
    } cases[] = {
        {"a new file", [](const std::string&) {}, "a", {"a=new"}, nullptr},
        {"a dangling link: the file it names is made, the link kept",
         [](const std::string& d) { symlink("b", (d + "/a").c_str()); },
         "a",
         {"a -> b", "b=new"},
         nullptr},
        {"a chain of links to a file: that file is replaced",
         [](const std::string& d) {
             std::ofstream(d + "/c") << "old";
             symlink("c", (d + "/b").c_str());
             // The link points back at the scratch directory, so a leads through sub/b to b and
             // from there to c. Relative links have to be resolved from the directory that holds
             // them.
             symlink(d.c_str(), (d + "/sub").c_str());  // an absolute link through a directory
             symlink("sub/b", (d + "/a").c_str());
         },
         "a",
         {"a -> sub/b", "b -> c", "c=new", "sub -> DIR"},
         nullptr},
        {"a link loop",
         [](const std::string& d) { symlink("a", (d + "/a").c_str()); },
         "a",
         {"a -> a"},
         "Too many levels of symbolic links"},
        {"a link to a directory",
         [](const std::string& d) {
             mkdir((d + "/d").c_str(), 0777);
             symlink("d", (d + "/a").c_str());
         },
         "a",
         {"a -> d", "d/"},
         "Is a directory"},
        {"a directory",
         [](const std::string& d) { mkdir((d + "/a").c_str(), 0777); },
         "a",
         {"a/"},
         "Is a directory"},
        {"a name of 250 characters",
         [](const std::string&) {},
         longName,
         {longName + "=new"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest has already made a directory for this test; it is replaced before each case, and
        // gtest's own TearDown removes the last one.
        TearDown();
        SetUp();
        c.setUp(dir);
        std::string error;
        const bool ok = writeOutput(dir + "/" + c.target, std::string("new"), error);
        EXPECT_EQ(ok, c.error == nullptr) << error;
        if (c.error) {
            // The message must hold the path as the caller gave it, even where the trouble lies
            // with what a link points to.
            EXPECT_NE(error.find(dir + "/" + c.target), std::string::npos) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        std::vector<std::string> seen;
        for (const std::string& f : entries()) {
            const std::string path = dir + "/" + f;
            char link[4096];
            // readlink fails on anything but a link, so n >= 0 tells links apart. It adds no
            // terminating zero, so the text is cut by n.
            const ssize_t n = readlink(path.c_str(), link, sizeof link);
            struct stat st;
            // stat follows links and fails on the loop, leaving st unset. That does no harm,
            // because st is read below only when the entry is no link.
            stat(path.c_str(), &st);
            std::string to = n >= 0 ? std::string(link, std::size_t(n)) : "";
            // The directory's name is random, so the absolute link is shown as DIR to match the
            // table.
            if (to == dir) to = "DIR";
            seen.push_back(n >= 0                ? f + " -> " + to
                           : S_ISDIR(st.st_mode) ? f + "/"
                                                 : f + "=" + contents(path));
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.after);
    }
}

// A replaced file keeps its mode (a private file stays private) and, where the process may
// set them, its owner and group; a new one gets 0666 less the umask.
TEST_F(OutputFile, AReplacedFileKeepsItsModeAndOwner) {
    const std::string path = dir + "/private";
    std::ofstream(path) << "old";
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // Giving a file to another owner needs privileges, so ownership is checked when running as
    // root and just the mode otherwise.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    std::string error;
    ASSERT_TRUE(writeOutput(path, std::string("new"), error)) << error;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask 07777 includes the set-user-ID, set-group-ID and sticky bits, so none of them may
    // appear on the replacement either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(contents(path), "new");
}

// A batch's files appear together on commit; a batch given up leaves the directory as it was.
TEST_F(OutputFile, ABatchIsAllOrNothing) {
    std::ofstream(dir + "/1") << "old";
    std::string error;
    {
        // This batch goes out of scope without a commit, so its destructor has to remove the three
        // temporaries. Until then file 1 keeps its old contents.
        outputBatch batch;
        for (const char* name : {"1", "2", "3"})
            ASSERT_TRUE(batch.add(dir + "/" + name, "new", 3, error)) << error;
        EXPECT_EQ(contents(dir + "/1"), "old");
        EXPECT_EQ(entries().size(), 4u) << "the old file and three temporaries";
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"1"});
    EXPECT_EQ(contents(dir + "/1"), "old");

    outputBatch batch;
    for (const char* name : {"1", "2"}) ASSERT_TRUE(batch.add(dir + "/" + name, "new", 3, error));
    ASSERT_TRUE(batch.commit(error)) << error;
    // Exactly two names after the commit: the temporaries have become the targets, and file 3 of
    // the abandoned batch has not come back.
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(contents(dir + "/1"), "new");
}

// A batch's directory: made when missing and kept by a commit; taken away with the
// temporaries when the batch is given up, but only one it made and only when empty.
TEST_F(OutputFile, ABatchRemovesOnlyTheDirectoryItMade) {
    std::string error;
    const std::string made = dir + "/made";
    {
        outputBatch batch;
        ASSERT_TRUE(batch.makeDirectory(made, error)) << error;
        ASSERT_TRUE(batch.add(made + "/a.png", "new", 3, error)) << error;
    }
    EXPECT_TRUE(entries().empty()) << "a directory given up with its batch is removed";

    {
        outputBatch batch;
        ASSERT_TRUE(batch.makeDirectory(made + "/", error)) << error;
        ASSERT_TRUE(batch.add(made + "/a.png", "new", 3, error)) << error;
        ASSERT_TRUE(batch.commit(error)) << error;
    }
    EXPECT_EQ(contents(made + "/a.png"), "new") << "a committed batch keeps its directory";

    {
        outputBatch batch;  // the directory exists now: used, never removed
        ASSERT_TRUE(batch.makeDirectory(made, error)) << error;
        ASSERT_TRUE(batch.add(made + "/b.png", "new", 3, error)) << error;
    }
    {
        outputBatch batch;  // made, but someone else's file lands in it: left
        ASSERT_TRUE(batch.makeDirectory(dir + "/other", error)) << error;
        std::ofstream(dir + "/other/theirs") << "x";
    }
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"made", "other"}));
    EXPECT_EQ(contents(made + "/a.png"), "new");
    unlink((made + "/a.png").c_str());
    unlink((dir + "/other/theirs").c_str());

    const struct {
        std::string path;
        const char* reason;
    } refused[] = {{dir + "/missing/frames", "No such file or directory"},
                   {made + "/file", "Not a directory"}};
    std::ofstream(made + "/file") << "x";
    for (const auto& r : refused) {
        outputBatch batch;
        EXPECT_FALSE(batch.makeDirectory(r.path, error)) << r.path;
        EXPECT_NE(error.find("cannot write into " + r.path + ": " + r.reason), std::string::npos)
            << error;
    }
    unlink((made + "/file").c_str());
}

// Three failures: a missing parent directory, a target that is itself a directory, and a device
// that refuses the data. The last check also shows that none of them left a temporary in the
// scratch directory.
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
