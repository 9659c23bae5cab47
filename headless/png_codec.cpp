/*
 * Turns pictures into PNG bytes in memory and back through libpng. encodePng and readPngText use
 * its full interface, with callbacks that reach the byte buffers through libpng's io pointer and
 * report errors by a jump to the setjmp point of the calling function. decodePng uses the
 * simplified png_image interface, which returns failures instead. The readers assign their output
 * only after success.
 */
#include "headless/png_codec.h"

#include <png.h>

#include <algorithm>

namespace {

void appendBytes(png_structp png, png_bytep data, std::size_t size) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void noFlush(png_structp) {}

struct memoryInput {
    const unsigned char* data;
    std::size_t size, at;
};

void readBytes(png_structp png, png_bytep out, std::size_t size) {
    auto* in = static_cast<memoryInput*>(png_get_io_ptr(png));
    // at never passes size, so the subtraction cannot wrap. With 100 bytes and at = 90, a request
    // for 12 exceeds the 10 left and fails.
    if (size > in->size - in->at) png_error(png, "the file ends early");
    std::copy(in->data + in->at, in->data + in->at + size, out);
    in->at += size;
}

// libpng's errors end in a longjmp back into encodePng, its message kept for the reason.
void keepError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    // libpng requires an error handler not to return, so this jump has to be the last step.
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

}  // namespace

// zlib's level 3 with the Up filter on every row: about a fifth of the time of libpng's
// defaults (level 6, a filter chosen row by row) for files 1.2 to 1.7 times as large, the
// better trade for sweeps of many frames (measured in bench/headless_bench.cpp).
std::vector<unsigned char> encodePng(const rgbImage& image, std::string& reason,
                                     const std::vector<pngText>& texts) {
    std::vector<unsigned char> bytes;
    // The width is widened before multiplying, so the byte count is not computed in int. A 4 x 2
    // picture must hold exactly 24 bytes.
    if (image.width < 1 || image.height < 1 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        reason = "cannot encode an empty or inconsistent picture as PNG";
        return bytes;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    // The row pointers refer to the picture's own pixels, nothing is copied; the cast only
    // satisfies libpng's non-const type, as writing leaves the pixels unchanged.
    for (int y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.at(0, y));
    std::string message;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, keepError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        // Also reached when png itself is null, which the destroy call accepts.
        png_destroy_write_struct(&png, nullptr);
        reason = "PNG encoding failed: no memory for libpng";
        return {};
    }
    // Set before the first call that can raise an error: keepError lands here with message filled
    // in. Bytes already appended are dropped, so a failure never yields part of a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        reason = "PNG encoding failed: " + message;
        return {};
    }
    png_set_write_fn(png, &bytes, appendBytes, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_text> chunks(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<png_charp>(texts[i].key.c_str());
        chunks[i].text = const_cast<png_charp>(texts[i].text.c_str());
        chunks[i].text_length = texts[i].text.size();
    }
    // libpng copies the strings here, but the rows set below stay borrowed, so they must live
    // until the write is done.
    if (!chunks.empty()) png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

bool decodePng(const unsigned char* data, std::size_t size, rgbImage& image, std::string& reason) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        reason = std::string("not a readable PNG: ") + png.message;
        return false;
    }
    // format still describes the file's own pixels here. Leaving it as it is makes the finishing
    // read deliver 3 bytes a pixel without conversion.
    if (png.format != PNG_FORMAT_RGB) {
        reason = "the PNG is not 8-bit RGB without alpha";
        png_image_free(&png);
        return false;
    }
    rgbImage out;
    out.width = static_cast<int>(png.width);
    out.height = static_cast<int>(png.height);
    out.rgb.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows packed tightly from the top down, the layout rgbImage uses.
    if (!png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr)) {
        reason = std::string("the PNG's pixels could not be read: ") + png.message;
        png_image_free(&png);
        return false;
    }
    image = std::move(out);
    return true;
}

bool readPngText(const unsigned char* data, std::size_t size, std::vector<pngText>& texts,
                 std::string& reason) {
    // The signature is 8 bytes long, so shorter input is refused before it is compared.
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        reason = "not a PNG file";
        return false;
    }
    std::string message;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, keepError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        reason = "no memory for libpng";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        reason = "not a readable PNG: " + message;
        return false;
    }
    memoryInput in{data, size, 0};
    png_set_read_fn(png, &in, readBytes);
    // Stops at the first pixel data, so the image is never decompressed.
    png_read_info(png, info);
    png_textp chunks = nullptr;
    const int count = png_get_text(png, info, &chunks, nullptr);
    // The strings in chunks belong to info, so they are copied out before it is destroyed.
    std::vector<pngText> out;
    for (int i = 0; i < count; ++i)
        out.push_back({chunks[i].key, chunks[i].text ? chunks[i].text : ""});
    png_destroy_read_struct(&png, &info, nullptr);
    texts = std::move(out);
    return true;
}
