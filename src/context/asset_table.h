// The tables the asset packer writes at build time (see tools/asset_packer.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "context/app_context.h"

namespace context {

struct EmbeddedIcon {
    std::string_view rgba;  // 4 bytes a pixel, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Sorted by path, byte for byte.
std::span<const AssetEntry> embedded_asset_table();
std::string_view embedded_script_hash();
// The application icon at the size the program uses on this platform.
EmbeddedIcon embedded_icon();

}  // namespace context
