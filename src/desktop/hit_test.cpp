// The hit test against a page's mask, in the page's logical pixels.
#include "desktop/hit_test.h"

#include <cmath>
#include <cstdint>

namespace desktop {

bool is_over_pet(const core::HitMask* mask, double x, double y) {
    if (mask == nullptr)
        return false;
    // NaN passes every comparison below and must never reach the integer conversion.
    if (std::isnan(x) || std::isnan(y))
        return false;
    if (y < 0.0 || x < 0.0)
        return false;
    if (mask->cell == 0)
        return false;
    if (x >= static_cast<double>(mask->w) || y >= static_cast<double>(mask->h))
        return false;

    const std::uint32_t cell = mask->cell;
    const std::uint32_t cols = mask->w / cell + (mask->w % cell != 0 ? 1u : 0u);
    // In range by the checks above: 0 <= x < w <= 2^32 - 1.
    const auto xi = static_cast<std::uint32_t>(x);
    const auto yi = static_cast<std::uint32_t>(y);
    // Wraps modulo 2^32 on purpose; the length check below catches what lands outside.
    const std::uint32_t idx = static_cast<std::uint32_t>((yi / cell) * cols + xi / cell);
    if (idx >= mask->bits.size())
        return false;
    return mask->bits[idx] != 0;
}

}  // namespace desktop
