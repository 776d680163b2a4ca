// The pixel rules for turning a platform icon into RGBA: its size, its transparency, its order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace context {

inline constexpr std::uint32_t FALLBACK_ICON_SIZE = 32;

// A system icon metric as a side length: anything below 1 falls back to 32.
std::uint32_t icon_side_from_metric(int metric);

// width × height × 4, or none when that does not fit an address-sized number.
std::optional<std::size_t> icon_byte_count(std::uint32_t width, std::uint32_t height);

bool all_alpha_zero(std::span<const std::uint8_t> pixels);

// For an icon without alpha: every pixel both buffers hold becomes opaque where the mask's
// pixel starts with 0 (black) and transparent where it does not.
void alpha_from_mask(std::span<std::uint8_t> pixels, std::span<const std::uint8_t> mask);

// Blue, green, red, alpha to red, green, blue, alpha.
void bgra_to_rgba(std::span<std::uint8_t> pixels);

}  // namespace context
