#include "brdf/merl_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const channelNames[3] = {"red", "green", "blue"};

std::uint32_t littleEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

double littleEndianDouble(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Closes the file on every way out of the reader.
struct fileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using filePtr = std::unique_ptr<std::FILE, fileCloser>;

class reader {
  public:
    explicit reader(const std::string& path) : path_(path) {}
    merlLoad read();

  private:
    const std::string& path_;
    std::string error_;

    bool fail(const std::string& what) {
        error_ = path_ + ": " + what;
        return false;
    }
    bool open(filePtr& f, bool& regular, long long& size);
    bool readHeader(std::FILE* f, bool regular, long long size);
    bool readData(std::FILE* f, merlTable& table);
    bool store(std::size_t position, double stored, merlTable& table);
};

bool reader::open(filePtr& f, bool& regular, long long& size) {
    if (path_.empty()) return fail("no file name");
    f.reset(std::fopen(path_.c_str(), "rb"));
    if (!f) return fail(std::string("cannot open: ") + std::strerror(errno));
    struct stat st;
    if (fstat(fileno(f.get()), &st) != 0)
        return fail(std::string("cannot stat: ") + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail("is a directory, not a measured BRDF file");
    // A pipe or device has no size to check in advance: its length is checked while reading.
    regular = S_ISREG(st.st_mode);
    size = static_cast<long long>(st.st_size);
    if (regular && size == 0)
        return fail("empty file, expected " + std::to_string(merl::fileBytes) + " bytes");
    return true;
}

bool reader::readHeader(std::FILE* f, bool regular, long long size) {
    unsigned char h[merl::headerBytes];
    const std::size_t got = std::fread(h, 1, sizeof h, f);
    if (got < sizeof h) {
        if (std::ferror(f)) return fail(std::string("read error: ") + std::strerror(errno));
        if (got == 0)
            return fail("empty file, expected " + std::to_string(merl::fileBytes) + " bytes");
        return fail("truncated: " + std::to_string(got) +
                    " bytes, shorter than the 12-byte header");
    }
    const std::int32_t n[3] = {std::int32_t(littleEndian32(h)), std::int32_t(littleEndian32(h + 4)),
                               std::int32_t(littleEndian32(h + 8))};
    if (n[0] != merl::thetaHBins || n[1] != merl::thetaDBins || n[2] != merl::phiDBins)
        return fail("header gives " + std::to_string(n[0]) + " x " + std::to_string(n[1]) + " x " +
                    std::to_string(n[2]) + " bins, expected 90 x 90 x 180");
    if (regular && size != static_cast<long long>(merl::fileBytes)) {
        const std::string sizes =
            std::to_string(size) + " bytes, expected " + std::to_string(merl::fileBytes);
        return fail(size < static_cast<long long>(merl::fileBytes) ? "truncated: " + sizes
                                                                   : "trailing data: " + sizes);
    }
    return true;
}

// Stores the number at position (in file order, channel by channel) into the table.
bool reader::store(std::size_t position, double stored, merlTable& table) {
    const std::size_t c = position / merl::binCount;
    const std::size_t bin = position % merl::binCount;
    float& v = table.values[3 * bin + c];
    if (std::isnan(stored) || std::isinf(stored)) {
        const std::size_t ih = bin / (merl::thetaDBins * merl::phiDBins);
        const std::size_t id = bin / merl::phiDBins % merl::thetaDBins;
        const std::size_t ip = bin % merl::phiDBins;
        return fail(std::string(std::isnan(stored) ? "NaN" : "infinite") + " " + channelNames[c] +
                    " entry at bin (" + std::to_string(ih) + ", " + std::to_string(id) + ", " +
                    std::to_string(ip) + ")");
    }
    if (stored < 0) {
        // Every negative number, -1e-300 included (which would round to -0 as a float and read
        // as measured), becomes the one marker.
        v = merl::unmeasured;
        return true;
    }
    // The product in double, rounded once. Beyond the float range the conversion would not be
    // defined, so such an entry is refused rather than turned into infinity.
    const double scaled = stored * merl::channelScale[c];
    if (scaled > FLT_MAX) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", stored);
        return fail(std::string(channelNames[c]) + " entry " + text +
                    " too large for single precision");
    }
    v = static_cast<float>(scaled);
    return true;
}

bool reader::readData(std::FILE* f, merlTable& table) {
    const std::size_t total = 3 * merl::binCount;
    constexpr std::size_t chunkDoubles = 8192;
    std::vector<unsigned char> chunk(chunkDoubles * sizeof(double));
    std::size_t position = 0;
    while (position < total) {
        const std::size_t want = std::min(chunkDoubles, total - position);
        const std::size_t got = std::fread(chunk.data(), 1, want * sizeof(double), f);
        if (got < want * sizeof(double)) {
            if (std::ferror(f)) return fail(std::string("read error: ") + std::strerror(errno));
            return fail("truncated: the data ends after " +
                        std::to_string(position * sizeof(double) + got) + " of " +
                        std::to_string(total * sizeof(double)) + " bytes");
        }
        for (std::size_t i = 0; i < want; ++i, ++position)
            if (!store(position, littleEndianDouble(&chunk[i * sizeof(double)]), table))
                return false;
    }
    if (std::fgetc(f) != EOF) return fail("trailing data after the 3 x 90 x 90 x 180 values");
    return true;
}

merlLoad reader::read() {
    merlLoad result;
    filePtr f;
    bool regular = false;
    long long size = 0;
    if (open(f, regular, size) && readHeader(f.get(), regular, size)) {
        auto table = std::make_shared<merlTable>();
        const std::size_t slash = path_.find_last_of('/');
        table->name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        table->values.resize(3 * merl::binCount);
        if (readData(f.get(), *table)) result.table = std::move(table);
    }
    result.error = error_;
    return result;
}

}  // namespace

merlLoad loadMerlFile(const std::string& path) {
    try {
        return reader(path).read();
    } catch (const std::bad_alloc&) {
        merlLoad failed;
        failed.error = path + ": out of memory for the 17.5 MB table";
        return failed;
    } catch (const std::exception& e) {
        merlLoad failed;
        failed.error = path + ": " + e.what();
        return failed;
    }
}
