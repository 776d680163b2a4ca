// Reads a PNG file into RGBA rows, for the icon the program embeds as raw pixels.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace packer {

struct RgbaPixels {
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::expected<RgbaPixels, std::string> decode_png_rgba(std::span<const std::uint8_t> png);

}  // namespace packer
