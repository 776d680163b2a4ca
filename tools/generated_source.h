// Writes the C++ source that carries the packed assets, the script hash and the icon pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "png_rgba.h"

namespace packer {

struct PackedAsset {
    std::string path;  // begins with "/"
    std::vector<std::uint8_t> stored;
};

// A C++ string literal (split over lines) that holds exactly these bytes.
std::string cpp_bytes_literal(std::span<const std::uint8_t> bytes);

// Entries must be sorted by path (byte order): lookups search the table.
std::string generated_source(const std::vector<PackedAsset>& assets, std::string_view script_hash,
                             const RgbaPixels& icon);

}  // namespace packer
