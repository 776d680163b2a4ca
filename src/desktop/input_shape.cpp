// The hit mask as rectangles of the window's pixels: runs of opaque cells along each row of
// cells, and rows with the same runs joined into one band.
#include "desktop/input_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "context/product.h"

namespace desktop {

namespace {

// The first pixel p whose logical point p / scale is at or after `logical`, computed with the
// very division the hit test's point comes from, so that no rounding puts an edge one pixel off.
double first_pixel_from(double logical, double scale) {
    double p = std::ceil(logical * scale);
    // Past the range of pixels the steps of one would no longer change p.
    if (p >= 2147483647.0)
        return p;
    while (p > 0.0 && (p - 1.0) / scale >= logical)
        p -= 1.0;
    while (p / scale < logical)
        p += 1.0;
    return p;
}

std::int32_t to_pixel(double p) {
    constexpr double top = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::min(p, top));
}

struct Span {
    std::int32_t from = 0;  // pixels, end exclusive
    std::int32_t to = 0;
    bool operator==(const Span&) const = default;
};

}  // namespace

std::vector<shell::PhysicalRect> input_shape_of(const core::HitMask* mask, double scale) {
    std::vector<shell::PhysicalRect> rects;
    if (mask == nullptr || mask->cell == 0 || !(scale > 0.0) || !std::isfinite(scale))
        return rects;
    const std::uint32_t cell = mask->cell;
    const std::uint32_t cols = mask->w / cell + (mask->w % cell != 0 ? 1u : 0u);
    // The hit test takes no point at or past w and h, and the window shows no more than its
    // stage: that bounds the cells to look at, whatever the mask claims.
    const double width = std::min(static_cast<double>(mask->w), context::STAGE_WIDTH);
    const double height = std::min(static_cast<double>(mask->h), context::STAGE_HEIGHT);
    const auto cells_across = static_cast<std::uint32_t>(std::ceil(width / cell));
    const auto cells_down = static_cast<std::uint32_t>(std::ceil(height / cell));

    auto edge = [&](double logical, double limit) {
        return to_pixel(first_pixel_from(std::min(logical, limit), scale));
    };

    std::vector<Span> band;  // the runs of the rows joined so far
    std::int32_t band_top = 0;
    std::int32_t band_bottom = 0;
    auto close_band = [&] {
        for (const Span& span : band)
            rects.push_back({span.from, band_top, span.to - span.from, band_bottom - band_top});
        band.clear();
    };

    for (std::uint32_t row = 0; row < cells_down; ++row) {
        std::vector<Span> runs;
        for (std::uint32_t col = 0; col < cells_across; ++col) {
            // Wraps modulo 2^32 as the hit test's index does.
            const std::uint32_t idx = row * cols + col;
            if (idx >= mask->bits.size() || mask->bits[idx] == 0)
                continue;
            const std::int32_t from = edge(static_cast<double>(col) * cell, width);
            const std::int32_t to = edge(static_cast<double>(col + 1) * cell, width);
            if (to <= from)
                continue;
            if (!runs.empty() && runs.back().to == from) {
                runs.back().to = to;
            } else {
                runs.push_back({from, to});
            }
        }
        const std::int32_t top = edge(static_cast<double>(row) * cell, height);
        const std::int32_t bottom = edge(static_cast<double>(row + 1) * cell, height);
        if (bottom <= top)
            continue;
        if (runs == band && band_bottom == top) {
            band_bottom = bottom;
            continue;
        }
        close_band();
        band = std::move(runs);
        band_top = top;
        band_bottom = bottom;
    }
    close_band();
    return rects;
}

shell::Status apply_input_shape(const shell::App& app, const shell::Window& window, double scale) {
    // A copy, so that no window request is made under the mask lock.
    const std::optional<core::HitMask> mask = core::pets_of(app).hit_mask_of(window.label());
    return app.set_window_input_shape(window, input_shape_of(mask ? &*mask : nullptr, scale));
}

shell::Status apply_input_shape(const shell::App& app, const shell::Window& window) {
    auto scale = app.query_window_scale(window);
    if (!scale)
        return shell::fail(scale.error());
    return apply_input_shape(app, window, *scale);
}

}  // namespace desktop
