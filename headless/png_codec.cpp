#include "headless/png_codec.h"

#include <png.h>

std::vector<unsigned char> encodePng(const rgbImage& image, std::string& reason) {
    std::vector<unsigned char> bytes;
    if (image.width < 1 || image.height < 1 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        reason = "cannot encode an empty or inconsistent picture as PNG";
        return bytes;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // Room for the worst case, so that the picture is compressed once, not first measured.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    bytes.resize(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(), 0, nullptr)) {
        reason = std::string("PNG encoding failed: ") + png.message;
        png_image_free(&png);
        bytes.clear();
        return bytes;
    }
    bytes.resize(size);
    return bytes;
}

bool decodePng(const unsigned char* data, std::size_t size, rgbImage& image, std::string& reason) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        reason = std::string("not a readable PNG: ") + png.message;
        return false;
    }
    if (png.format != PNG_FORMAT_RGB) {
        reason = "the PNG is not 8-bit RGB without alpha";
        png_image_free(&png);
        return false;
    }
    rgbImage out;
    out.width = static_cast<int>(png.width);
    out.height = static_cast<int>(png.height);
    out.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr)) {
        reason = std::string("the PNG's pixels could not be read: ") + png.message;
        png_image_free(&png);
        return false;
    }
    image = std::move(out);
    return true;
}
