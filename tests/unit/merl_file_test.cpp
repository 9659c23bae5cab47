#include "brdf/merl_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "support/fifo_file.h"
#include "support/merl_writer.h"

// Reading measured-BRDF files: the stored numbers and their scales, every kind of bad file,
// and a seeded fuzz of header, data and length. One full-size file (35 MB) is written once
// and patched in place; each case puts back what it changed.

namespace {

using merlWriter::bytes;

// The stored number at each position: distinct values in each channel, a few bins not
// measured, one tiny negative (which rounds to -0 in float) and one -0 (a measured 0).
double patternNumber(std::size_t position) {
    if (position % 4099 == 7) return -1;
    if (position == 5) return -1e-300;
    if (position == 6) return -0.0;
    return double(position % merlWriter::bins % 1009) * 0.75 +
           double(position / merlWriter::bins) * 100 + 0.5;
}

// A valid file on disk and its bytes in memory.
class scratchFile {
  public:
    merlWriter::tempDir dir;
    std::string path = dir.file("scratch.binary");
    std::vector<unsigned char> data;

    scratchFile() {
        merlWriter::stored s(3 * merlWriter::bins);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = patternNumber(i);
        data = merlWriter::fileBytes(s);
        EXPECT_TRUE(merlWriter::writeFile(path, data));
    }
    // The bytes from offset on, as they are on disk now.
    void patch(std::size_t offset, const std::vector<unsigned char>& b) {
        pwriteAll(b.data(), b.size(), offset);
        patched.push_back({offset, b.size()});
    }
    void resize(std::size_t n) {
        EXPECT_EQ(truncate(path.c_str(), off_t(n)), 0);
        resized = true;
    }
    void restore() {
        for (const auto& r : patched) pwriteAll(&data[r.first], r.second, r.first);
        patched.clear();
        if (resized) {
            EXPECT_EQ(truncate(path.c_str(), 0), 0);
            EXPECT_TRUE(merlWriter::writeFile(path, data));
            resized = false;
        }
    }

  private:
    std::vector<std::pair<std::size_t, std::size_t>> patched;
    bool resized = false;

    void pwriteAll(const unsigned char* b, std::size_t n, std::size_t offset) {
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, b, n, off_t(offset)), ssize_t(n));
        close(fd);
    }
};

scratchFile& scratch() {
    static scratchFile s;
    return s;
}

std::vector<unsigned char> doubleBytes(double v) {
    std::vector<unsigned char> b(8);
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
    return b;
}

std::size_t dataOffset(int c, int ih, int id, int ip) {
    return 12 + 8 * merlWriter::position(c, ih, id, ip);
}

void expectOneLineAbout(const merlLoad& r, const std::string& path, const std::string& what,
                        const std::string& label) {
    EXPECT_FALSE(r) << label;
    EXPECT_EQ(r.table, nullptr) << label;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << label << ": " << r.error;
    EXPECT_EQ(r.error.rfind(path + ": ", 0), 0u) << label << ": " << r.error;
    EXPECT_NE(r.error.find(what), std::string::npos) << label << ": " << r.error;
}

TEST(MerlFile, ReadsEveryStoredNumberTimesItsChannelScale) {
    const merlLoad r = loadMerlFile(scratch().path);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.table->name, "scratch.binary");
    ASSERT_EQ(r.table->values.size(), 3 * merlWriter::bins);
    const double scale[3] = {1.0 / 1500, 1.15 / 1500, 1.66 / 1500};
    std::size_t mismatches = 0, unmeasured = 0;
    for (int c = 0; c < 3; ++c) {
        for (std::size_t b = 0; b < merlWriter::bins; ++b) {
            const double s = patternNumber(c * merlWriter::bins + b);
            const float want = s < 0 ? -1.0f : float(s * scale[c]);
            const float got = r.table->values[3 * b + c];
            if (got != want) ++mismatches;
            if (got < 0) ++unmeasured;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // Every 4099th position, and position 5 whose tiny negative must not become a measured -0.
    EXPECT_EQ(unmeasured, (3 * merlWriter::bins - 8) / 4099 + 1 + 1);
    EXPECT_EQ(r.table->values[3 * 5], -1.0f);
    EXPECT_EQ(r.table->values[3 * 6], 0.0f);
    // 1500 stored in green is 1.15 / sr; the stored 100 * c + 0.5 at bin 0 of each channel.
    EXPECT_EQ(r.table->values[1], float(100.5 * 1.15 / 1500));
    EXPECT_EQ(r.table->values[2], float(200.5 * 1.66 / 1500));
}

// Each bad file, prepared by its row, and a word of the message it must give.
struct badFile {
    const char* what;
    std::function<std::string(scratchFile&)> prepare;
    const char* message;
};

std::string smallFile(scratchFile& s, const std::string& name, std::size_t n) {
    const std::string path = s.dir.file(name);
    EXPECT_TRUE(merlWriter::writeFile(
        path, std::vector<unsigned char>(s.data.begin(), s.data.begin() + std::ptrdiff_t(n))));
    return path;
}

std::string withEntry(scratchFile& s, double v) {
    s.patch(dataOffset(1, 45, 17, 99), doubleBytes(v));
    return s.path;
}

TEST(MerlFile, RefusesEachBadFileWithOneLineNamingIt) {
    const std::vector<badFile> cases = {
        {"missing", [](scratchFile& s) { return s.dir.file("absent.binary"); }, "No such file"},
        {"directory", [](scratchFile& s) { return s.dir.path(); }, "is a directory"},
        {"path through a file", [](scratchFile& s) { return s.path + "/inner.binary"; },
         "Not a directory"},
        {"empty name", [](scratchFile&) { return std::string(); }, "no file name"},
        {"name too long", [](scratchFile& s) { return s.dir.file(std::string(300, 'm')); },
         "File name too long"},
        {"empty", [](scratchFile& s) { return smallFile(s, "empty.binary", 0); }, "empty"},
        {"inside the header", [](scratchFile& s) { return smallFile(s, "seven.binary", 7); },
         "truncated: 7 bytes"},
        {"header alone", [](scratchFile& s) { return smallFile(s, "header.binary", 12); },
         "truncated"},
        {"one byte short",
         [](scratchFile& s) {
             s.resize(bytes - 1);
             return s.path;
         },
         "truncated"},
        {"one byte over",
         [](scratchFile& s) {
             s.resize(bytes + 1);
             return s.path;
         },
         "trailing data"},
        {"a phi_d count of 360",
         [](scratchFile& s) {
             s.patch(8, {0x68, 0x01, 0, 0});
             return s.path;
         },
         "90 x 90 x 360 bins, expected 90 x 90 x 180"},
        {"counts in another order",
         [](scratchFile& s) {
             s.patch(0, {180, 0, 0, 0});
             s.patch(8, {90, 0, 0, 0});
             return s.path;
         },
         "180 x 90 x 90"},
        // Opens, but every read of its first page fails (even for root, unlike a mode of 000).
        {"unreadable data", [](scratchFile&) { return std::string("/proc/self/mem"); },
         "read error: Input/output error"},
        // A device has no end or no size: only a regular file is read.
        {"a device without end", [](scratchFile&) { return std::string("/dev/zero"); },
         "is a character device, not a measured BRDF file"},
        {"NaN entry", [](scratchFile& s) { return withEntry(s, std::nan("")); },
         "NaN green entry at bin (45, 17, 99)"},
        {"negative NaN entry", [](scratchFile& s) { return withEntry(s, -std::nan("")); }, "NaN"},
        {"infinite entry", [](scratchFile& s) { return withEntry(s, HUGE_VAL); }, "infinite"},
        {"negative infinite entry", [](scratchFile& s) { return withEntry(s, -HUGE_VAL); },
         "infinite"},
        {"entry beyond float", [](scratchFile& s) { return withEntry(s, 1e300); },
         "too large for single precision"},
    };
    for (const badFile& c : cases) {
        const std::string path = c.prepare(scratch());
        expectOneLineAbout(loadMerlFile(path), path, c.message, c.what);
        scratch().restore();
    }
    // The file is whole again.
    EXPECT_TRUE(loadMerlFile(scratch().path));
}

// A FIFO would hold the open (or the first read) until a writer came, and a writer may never
// come: it is refused at once, as a directory is.
TEST(MerlFile, RefusesAFifoWithoutWaitingForAWriter) {
    const std::string fifo = fifoAt(scratch().dir.file("pipe.binary"));
    const merlLoad r = loadedWithoutWaiting(fifo, [&] { return loadMerlFile(fifo); });
    expectOneLineAbout(r, fifo, "is a FIFO (named pipe), not a measured BRDF file", "a FIFO");
    ::unlink(fifo.c_str());
}

TEST(MerlFile, RefusesAFileItMayNotRead) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files of any mode";
    const std::string path = smallFile(scratch(), "locked.binary", 12);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    expectOneLineAbout(loadMerlFile(path), path, "Permission denied", "mode 000");
}

double decodeDouble(const unsigned char* b) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The first n bytes of the file in a buffer of exactly that size, so that AddressSanitizer
// sees any read past the end.
merlLoad parsePrefix(const std::vector<unsigned char>& data, std::size_t n) {
    const std::vector<unsigned char> exact(data.begin(), data.begin() + std::ptrdiff_t(n));
    return parseMerlBytes(exact.data(), exact.size(), "prefix.binary");
}

TEST(MerlFile, BytesInMemoryReadAsTheFile) {
    scratchFile& s = scratch();
    const merlLoad fromFile = loadMerlFile(s.path);
    const merlLoad fromMemory = parseMerlBytes(s.data.data(), s.data.size(), "memory.binary");
    ASSERT_TRUE(fromFile) << fromFile.error;
    ASSERT_TRUE(fromMemory) << fromMemory.error;
    EXPECT_EQ(fromMemory.table->name, "memory.binary");
    EXPECT_TRUE(fromMemory.table->values == fromFile.table->values);
}

// Any single flipped byte of the header changes a bin count: always refused. A flipped byte of
// the data is read back as the changed number when it is one the table can hold, and refused
// otherwise; half the flips hit the exponent bytes, where NaNs and infinities come from.
TEST(MerlFile, FuzzFlippedBytes) {
    std::vector<unsigned char>& data = scratch().data;
    std::mt19937 rng(1234567);
    for (int k = 0; k < 12; ++k) {
        const std::size_t offset = rng() % 12;
        const unsigned char was = data[offset];
        data[offset] ^= static_cast<unsigned char>(1 + rng() % 255);
        expectOneLineAbout(parsePrefix(data, 12), "prefix.binary", "header gives", "header flip");
        expectOneLineAbout(parseMerlBytes(data.data(), data.size(), "flip.binary"), "flip.binary",
                           "header gives", "header flip");
        data[offset] = was;
    }
    for (int k = 0; k < 16; ++k) {
        const std::size_t value = rng() % (3 * merlWriter::bins);
        const std::size_t offset = 12 + 8 * value + (k % 2 ? 6 + rng() % 2 : rng() % 8);
        const unsigned char was = data[offset];
        data[offset] ^= static_cast<unsigned char>(1 + rng() % 255);
        const double v = decodeDouble(&data[12 + 8 * value]);
        const int c = int(value / merlWriter::bins);
        const merlLoad r = parseMerlBytes(data.data(), data.size(), "flip.binary");
        const std::string label = "flip at " + std::to_string(offset);
        if (std::isnan(v)) {
            expectOneLineAbout(r, "flip.binary", "NaN", label);
        } else if (std::isinf(v)) {
            expectOneLineAbout(r, "flip.binary", "infinite", label);
        } else if (v * merlWriter::toBrdf[c] > FLT_MAX) {
            expectOneLineAbout(r, "flip.binary", "too large", label);
        } else {
            ASSERT_TRUE(r) << label << ": " << r.error;
            const float want = v < 0 ? -1.0f : float(v * merlWriter::toBrdf[c]);
            EXPECT_EQ(r.table->values[3 * (value % merlWriter::bins) + c], want) << label;
        }
        data[offset] = was;
    }
}

TEST(MerlFile, FuzzTruncatedAndExtendedLengths) {
    scratchFile& s = scratch();
    std::mt19937 rng(7654321);
    std::vector<std::size_t> lengths = {bytes - 1, bytes - 8, 13, 12, 11, 1, 0};
    for (int k = 0; k < 12; ++k) lengths.push_back(rng() % bytes);
    for (std::size_t n : lengths) {
        expectOneLineAbout(parsePrefix(s.data, n), "prefix.binary", n == 0 ? "empty" : "truncated",
                           "length " + std::to_string(n));
    }
    std::vector<unsigned char> longer = s.data;
    for (std::size_t extra : {std::size_t(1), std::size_t(8), std::size_t(rng() % 100000 + 9)}) {
        longer.resize(bytes + extra, static_cast<unsigned char>(rng()));
        expectOneLineAbout(parseMerlBytes(longer.data(), longer.size(), "long.binary"),
                           "long.binary", "trailing data", "extra " + std::to_string(extra));
    }
}

}  // namespace
