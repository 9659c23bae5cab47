#include "brdf/merl_file.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "brdf/input_file.h"

namespace {

const char* const channelNames[3] = {"red", "green", "blue"};
constexpr std::size_t totalValues = 3 * merl::binCount;

std::uint32_t littleEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// On a little-endian host the bytes are the double as they stand; elsewhere they are turned.
inline double littleEndianDouble(const unsigned char* p) {
    std::uint64_t bits;
    std::memcpy(&bits, p, sizeof bits);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    bits = __builtin_bswap64(bits);
#endif
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Closes the file on every way out of the reader.
struct fileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using filePtr = std::unique_ptr<std::FILE, fileCloser>;

// The checks and the conversion, fed the bytes in file order by either reader. Every failure
// sets the one-line message and returns false.
class decoder {
  public:
    explicit decoder(const std::string& name) : name_(name) {}
    std::string error;
    // Made once the header and the length are known to be right.
    std::shared_ptr<merlTable> table;

    void allocate(const std::string& tableName) {
        table = std::make_shared<merlTable>();
        table->name = tableName;
        table->values.resize(totalValues);
    }

    bool fail(const std::string& what) {
        error = name_ + ": " + what;
        return false;
    }
    bool failShort(std::size_t got) {
        if (got == 0)
            return fail("empty file, expected " + std::to_string(merl::fileBytes) + " bytes");
        if (got < merl::headerBytes)
            return fail("truncated: " + std::to_string(got) +
                        " bytes, shorter than the 12-byte header");
        return fail("truncated: " + std::to_string(got) + " bytes, expected " +
                    std::to_string(merl::fileBytes));
    }
    bool failLong(const std::string& size) {
        return fail("trailing data: " + size + " bytes, expected " +
                    std::to_string(merl::fileBytes));
    }
    bool header(const unsigned char* h);
    // A whole file in memory.
    bool wholeFile(const unsigned char* data, std::size_t size);
    // count whole doubles of data that start at value number position (in file order).
    bool values(const unsigned char* bytes, std::size_t position, std::size_t count);

  private:
    const std::string& name_;

    bool store(std::size_t c, std::size_t bin, double stored);
};

bool decoder::header(const unsigned char* h) {
    const std::int32_t n[3] = {std::int32_t(littleEndian32(h)), std::int32_t(littleEndian32(h + 4)),
                               std::int32_t(littleEndian32(h + 8))};
    if (n[0] == merl::thetaHBins && n[1] == merl::thetaDBins && n[2] == merl::phiDBins) return true;
    return fail("header gives " + std::to_string(n[0]) + " x " + std::to_string(n[1]) + " x " +
                std::to_string(n[2]) + " bins, expected 90 x 90 x 180");
}

// The slow path, for every number that is not plainly a measured value in range.
bool decoder::store(std::size_t c, std::size_t bin, double stored) {
    float& v = table->values[3 * bin + c];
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

bool decoder::values(const unsigned char* bytes, std::size_t position, std::size_t count) {
    while (count > 0) {
        // A run within one channel, so that its scale and limit are fixed for the loop.
        const std::size_t c = position / merl::binCount;
        const std::size_t first = position % merl::binCount;
        const std::size_t run = std::min(count, merl::binCount - first);
        const double scale = merl::channelScale[c];
        // Below this a number scales into the float range with room to spare.
        const double limit = 0.5 * FLT_MAX / scale;
        float* out = table->values.data() + c;
        for (std::size_t i = 0; i < run; ++i) {
            const double d = littleEndianDouble(bytes + i * sizeof(double));
            if (d >= 0 && d < limit) {
                out[3 * (first + i)] = static_cast<float>(d * scale);
            } else if (!store(c, first + i, d)) {
                return false;
            }
        }
        bytes += run * sizeof(double);
        position += run;
        count -= run;
    }
    return true;
}

bool decoder::wholeFile(const unsigned char* data, std::size_t size) {
    if (size < merl::headerBytes) return failShort(size);
    if (!header(data)) return false;
    if (size < merl::fileBytes) return failShort(size);
    if (size > merl::fileBytes) return failLong(std::to_string(size));
    allocate(name_);
    return values(data + merl::headerBytes, 0, totalValues);
}

class fileReader {
  public:
    explicit fileReader(const std::string& path) : dec(path), path_(path) {}
    decoder dec;
    bool read();

  private:
    const std::string& path_;
    bool open(filePtr& f, long long& size);
};

bool fileReader::open(filePtr& f, long long& size) {
    if (path_.empty()) return dec.fail("no file name");
    inputFile in;
    openInputFile(path_, in);
    if (in.kind) return dec.fail(std::string("is ") + in.kind + ", not a measured BRDF file");
    if (!in) return dec.fail(std::string("cannot open: ") + std::strerror(in.error));
    size = in.size;
    f.reset(fdopen(in.fd, "rb"));
    if (!f) return dec.fail(std::string("cannot open: ") + std::strerror(errno));
    in.release();
    return true;
}

bool fileReader::read() {
    filePtr f;
    long long size = 0;
    if (!open(f, size)) return false;
    unsigned char h[merl::headerBytes];
    const std::size_t got = std::fread(h, 1, sizeof h, f.get());
    if (std::ferror(f.get())) return dec.fail(std::string("read error: ") + std::strerror(errno));
    if (got < sizeof h) return dec.failShort(got);
    if (!dec.header(h)) return false;
    if (size < static_cast<long long>(merl::fileBytes))
        return dec.failShort(static_cast<std::size_t>(size));
    if (size > static_cast<long long>(merl::fileBytes)) return dec.failLong(std::to_string(size));
    const std::size_t slash = path_.find_last_of('/');
    dec.allocate(slash == std::string::npos ? path_ : path_.substr(slash + 1));

    // Large blocks of whole doubles; the block itself stays small beside the table.
    constexpr std::size_t blockDoubles = 1 << 17;
    std::vector<unsigned char> block(blockDoubles * sizeof(double));
    std::size_t position = 0;
    while (position < totalValues) {
        const std::size_t want = std::min(blockDoubles, totalValues - position);
        const std::size_t n = std::fread(block.data(), 1, want * sizeof(double), f.get());
        if (std::ferror(f.get()))
            return dec.fail(std::string("read error: ") + std::strerror(errno));
        if (n < want * sizeof(double))
            return dec.failShort(merl::headerBytes + position * sizeof(double) + n);
        if (!dec.values(block.data(), position, want)) return false;
        position += want;
    }
    if (std::fgetc(f.get()) != EOF)
        return dec.failLong("more than " + std::to_string(merl::fileBytes));
    return true;
}

merlLoad outOfMemory(const std::string& name) {
    merlLoad failed;
    failed.error = name + ": out of memory for the 17.5 MB table";
    return failed;
}

}  // namespace

merlLoad loadMerlFile(const std::string& path) {
    try {
        fileReader r(path);
        merlLoad result;
        if (r.read()) result.table = std::move(r.dec.table);
        result.error = r.dec.error;
        return result;
    } catch (const std::bad_alloc&) {
        return outOfMemory(path);
    }
}

merlLoad parseMerlBytes(const unsigned char* data, std::size_t size, const std::string& name) {
    try {
        decoder dec(name);
        merlLoad result;
        if (dec.wholeFile(data, size)) result.table = std::move(dec.table);
        result.error = dec.error;
        return result;
    } catch (const std::bad_alloc&) {
        return outOfMemory(name);
    }
}
