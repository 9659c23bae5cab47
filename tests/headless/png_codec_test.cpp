// The PNG bytes read back by hand (chunks, CRCs, zlib, the row filters) rather than with
// libpng, which wrote them.

#include "headless/png_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// PNG stores its integers most significant byte first: 0, 0, 1, 44 gives 300. Each byte is widened
// before its shift, so a top byte of 128 or more never reaches an int's sign bit. The caller must
// have four bytes at p.
uint32_t bigEndian(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct parsedPng {
    // Interlace starts at -1 because 0 is the value the test expects, so a header never read
    // cannot pass for a correct one.
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = -1;
    std::vector<unsigned char> rgb;  // rows from the top, unfiltered
};

// Picks the neighbour nearest to a + b - c, ties going to a, then b. For a = 10, b = 20, c = 15
// the estimate is 15, so c wins.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the five filters of PNG's filter method 0 on 3-byte pixels.
std::vector<unsigned char> unfilter(const std::vector<unsigned char>& raw, uint32_t w, uint32_t h) {
    const size_t stride = size_t(w) * 3;
    std::vector<unsigned char> out(stride * h);
    for (uint32_t y = 0; y < h; ++y) {
        // Each row is preceded by its filter byte: at width 3 the stride is 9 and rows start at 0,
        // 10, 20.
        const unsigned char type = raw[y * (stride + 1)];
        const unsigned char* in = &raw[y * (stride + 1) + 1];
        unsigned char* row = &out[y * stride];
        const unsigned char* up = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // Neighbours are read from bytes already restored, which forces the order top down and
            // left to right. Three bytes back is the same channel of the previous pixel;
            // neighbours outside the picture count as 0.
            const int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0;
            const int c = i >= 3 && up ? up[i - 3] : 0;
            const int predictor[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
            EXPECT_LE(type, 4) << "row " << y;
            // The sum wraps modulo 256: 250 + 10 gives 4. An unknown type fails the check above
            // and is then read as filter 0, keeping the index inside the table.
            row[i] = static_cast<unsigned char>(in[i] + predictor[type <= 4 ? type : 0]);
        }
    }
    return out;
}

parsedPng parse(const std::vector<unsigned char>& png) {
    parsedPng out;
    const unsigned char signature[] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
    EXPECT_TRUE(png.size() > 8 && std::equal(signature, signature + 8, png.begin()));
    std::vector<unsigned char> compressed;
    std::vector<std::string> order;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = bigEndian(&png[at]);
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        const unsigned char* data = &png[at + 8];
        // The CRC covers the type and the data but not the length field, hence length + 4 bytes
        // from the type on.
        EXPECT_EQ(bigEndian(data + length), crc32(0, &png[at + 4], length + 4)) << type;
        if (type == "IHDR") {
            out.width = bigEndian(data);
            out.height = bigEndian(data + 4);
            out.bitDepth = data[8];
            out.colourType = data[9];
            out.interlace = data[12];
        }
        // One zlib stream may be split over several IDAT chunks, so the pieces are joined before
        // inflating.
        if (type == "IDAT") compressed.insert(compressed.end(), data, data + length);
        // Runs of one type are entered once, so the count below does not depend on how many IDAT
        // chunks there are.
        if (order.empty() || order.back() != type) order.push_back(type);
        at += 12 + length;
    }
    EXPECT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), "IHDR");
    EXPECT_EQ(order.back(), "IEND");
    // Filter bytes included, 37 x 5 needs (111 + 1) * 5 = 560 bytes.
    std::vector<unsigned char> raw((size_t(out.width) * 3 + 1) * out.height);
    uLongf rawSize = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &rawSize, compressed.data(), compressed.size()), Z_OK);
    EXPECT_EQ(rawSize, raw.size());
    out.rgb = unfilter(raw, out.width, out.height);
    return out;
}

TEST(PngCodec, WritesEightBitRgbRowsFromTheTop) {
    for (const auto& [w, h] : {std::pair<int, int>{1, 1}, {3, 2}, {37, 5}}) {
        rgbImage image;
        image.width = w;
        image.height = h;
        // Steps of 7, wrapping at 256, make neighbouring bytes differ, so swapped channels or
        // shifted pixels show.
        for (int i = 0; i < w * h * 3; ++i) image.rgb.push_back(static_cast<unsigned char>(i * 7));
        std::string reason;
        const std::vector<unsigned char> png = encodePng(image, reason);
        ASSERT_FALSE(png.empty()) << reason;
        const parsedPng read = parse(png);
        EXPECT_EQ(read.width, uint32_t(w));
        EXPECT_EQ(read.height, uint32_t(h));
        EXPECT_EQ(read.bitDepth, 8);
        EXPECT_EQ(read.colourType, 2);  // truecolour, no alpha
        EXPECT_EQ(read.interlace, 0);
        EXPECT_EQ(read.rgb, image.rgb) << w << " x " << h;

        rgbImage back;
        ASSERT_TRUE(decodePng(png.data(), png.size(), back, reason)) << reason;
        EXPECT_EQ(back.rgb, image.rgb);
    }
}

TEST(PngCodec, RefusesAnEmptyOrInconsistentPicture) {
    rgbImage empty, shortRows;
    shortRows.width = 2;
    shortRows.height = 2;
    // One byte short of the 12 that 2 x 2 pixels need.
    shortRows.rgb.resize(11);
    for (const rgbImage* image : {&empty, &shortRows}) {
        std::string reason;
        EXPECT_TRUE(encodePng(*image, reason).empty());
        EXPECT_FALSE(reason.empty());
    }
    rgbImage out;
    std::string reason;
    const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(decodePng(junk, sizeof junk, out, reason));
    EXPECT_NE(reason.find("PNG"), std::string::npos) << reason;
}

}  // namespace
