/*
 * Small pixel helpers for turning a platform icon into RGBA: a side length from a system metric,
 * an overflow-checked byte count, an alpha test, alpha taken from a mask, and a channel swap.
 */
#include "context/icon_pixels.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace context {

std::uint32_t icon_side_from_metric(int metric) {
    return metric < 1 ? FALLBACK_ICON_SIZE : static_cast<std::uint32_t>(metric);
}

std::optional<std::size_t> icon_byte_count(std::uint32_t width, std::uint32_t height) {
    constexpr auto MAX = std::numeric_limits<std::size_t>::max();
    std::size_t w = width, h = height;
    // The overflow check is done by division before any multiplying, then again for the ×4; for
    // example, 48×48 gives 9216 bytes.
    if (w != 0 && h > MAX / w)
        return std::nullopt;
    if (w * h > MAX / 4)
        return std::nullopt;
    return w * h * 4;
}

bool all_alpha_zero(std::span<const std::uint8_t> pixels) {
    // Starts at byte 3, the alpha of the first pixel; an empty span counts as all zero.
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        if (pixels[i] != 0)
            return false;
    }
    return true;
}

void alpha_from_mask(std::span<std::uint8_t> pixels, std::span<const std::uint8_t> mask) {
    // Bounded by the shorter buffer, so a short mask is never read past its end.
    std::size_t count = std::min(pixels.size(), mask.size()) / 4;
    for (std::size_t i = 0; i < count; ++i)
        pixels[4 * i + 3] = mask[4 * i] == 0 ? 255 : 0;
}

void bgra_to_rgba(std::span<std::uint8_t> pixels) {
    // A trailing partial pixel is left untouched.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
}

}  // namespace context
