/*
 * Decodes an in-memory PNG to 8-bit RGBA with libpng's simplified API and returns libpng's message
 * when reading fails.
 */
#include "png_rgba.h"

#include <png.h>

namespace packer {

std::expected<RgbaPixels, std::string> decode_png_rgba(std::span<const std::uint8_t> png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected("cannot read PNG: " + message);
    }
    // Set after the header is read and before PNG_IMAGE_SIZE, so the buffer is sized at 4 bytes a
    // pixel; the stride of 0 in finish_read means tightly packed rows.
    image.format = PNG_FORMAT_RGBA;
    RgbaPixels pixels;
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected("cannot decode PNG: " + message);
    }
    return pixels;
}

}  // namespace packer
