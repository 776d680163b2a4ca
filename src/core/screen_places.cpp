#include "core/screen_places.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/pet_windows.h"
#include "core/pets.h"

namespace core {

namespace {

// Rectangles in 64-bit arithmetic, so sums of 32-bit coordinates never overflow.
struct Box {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;  // exclusive
    std::int64_t bottom = 0;
};

Box box_of(const shell::PhysicalRect& r) {
    return Box{r.x, r.y, std::int64_t{r.x} + r.width, std::int64_t{r.y} + r.height};
}

std::int64_t scaled(double logical, double scale) {
    return std::llround(logical * scale);
}

struct Square {
    std::int64_t dx = 0;  // from the window's corner to the square's
    std::int64_t dy = 0;
    std::int64_t side = 0;
};

Square square_in_window(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    return Square{scaled(PET_SQUARE_LEFT, scale), scaled(PET_SQUARE_TOP, scale),
                  scaled(PET_SQUARE_SIDE, scale)};
}

Box square_at(std::int64_t x, std::int64_t y, const Square& s) {
    return Box{x + s.dx, y + s.dy, x + s.dx + s.side, y + s.dy + s.side};
}

std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Squared gap between two boxes; 0 when they touch or overlap.
double gap(const Box& a, const Box& b) {
    const double dx =
        static_cast<double>(std::max<std::int64_t>({0, b.left - a.right, a.left - b.right}));
    const double dy =
        static_cast<double>(std::max<std::int64_t>({0, b.top - a.bottom, a.top - b.bottom}));
    return dx * dx + dy * dy;
}

// Where windows may go on a monitor; a monitor that reports no work area offers all of it.
Box usable(const shell::Monitor& monitor) {
    const Box work = box_of(monitor.work_area);
    if (work.right > work.left && work.bottom > work.top)
        return work;
    return box_of(monitor.geometry);
}

const shell::Monitor* nearest(const Box& square, const std::vector<shell::Monitor>& monitors) {
    const shell::Monitor* best = nullptr;
    double best_gap = std::numeric_limits<double>::infinity();
    for (const shell::Monitor& monitor : monitors) {
        const double g = gap(square, usable(monitor));
        if (g < best_gap) {
            best_gap = g;
            best = &monitor;
        }
    }
    return best;
}

// The monitor a square is on: the one it covers most, else the nearest.
const shell::Monitor* monitor_of(const Box& square, const std::vector<shell::Monitor>& monitors) {
    const shell::Monitor* best = nullptr;
    std::int64_t best_area = 0;
    for (const shell::Monitor& monitor : monitors) {
        const Box g = box_of(monitor.geometry);
        const std::int64_t area = overlap(square.left, square.right, g.left, g.right) *
                                  overlap(square.top, square.bottom, g.top, g.bottom);
        if (area > best_area) {
            best_area = area;
            best = &monitor;
        }
    }
    return best ? best : nearest(square, monitors);
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The nearest start of a span of `length` inside [low, high): `at` itself when it fits.
std::int64_t fit(std::int64_t at, std::int64_t length, std::int64_t low, std::int64_t high) {
    if (high - low <= length)
        return low;
    return std::clamp(at, low, high - length);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
    return -floor_div(-a, b);
}

bool is_taken(std::int64_t x, std::int64_t y, const std::vector<shell::PhysicalPosition>& others) {
    return std::any_of(others.begin(), others.end(), [&](const shell::PhysicalPosition& p) {
        return std::llabs(x - p.x) <= SAME_PLACE_DISTANCE &&
               std::llabs(y - p.y) <= SAME_PLACE_DISTANCE;
    });
}

}  // namespace

shell::PhysicalRect pet_square(shell::PhysicalPosition window, double scale) {
    const Square s = square_in_window(scale);
    const Box b = square_at(window.x, window.y, s);
    return shell::PhysicalRect{clamp32(b.left), clamp32(b.top), clamp32(s.side), clamp32(s.side)};
}

std::optional<shell::PhysicalPosition> reachable_position(
    shell::PhysicalPosition window, double scale, const std::vector<shell::Monitor>& monitors) {
    const Square s = square_in_window(scale);
    const std::int64_t piece = scaled(REACHABLE_PIECE, scale > 0.0 ? scale : 1.0);
    const Box square = square_at(window.x, window.y, s);
    for (const shell::Monitor& monitor : monitors) {
        const Box g = box_of(monitor.geometry);
        if (overlap(square.left, square.right, g.left, g.right) >= piece &&
            overlap(square.top, square.bottom, g.top, g.bottom) >= piece) {
            return std::nullopt;
        }
    }
    const shell::Monitor* target = nearest(square, monitors);
    if (!target)
        return std::nullopt;
    const Box area = usable(*target);
    const std::int64_t left = fit(square.left, s.side, area.left, area.right);
    const std::int64_t top = fit(square.top, s.side, area.top, area.bottom);
    return shell::PhysicalPosition{clamp32(left - s.dx), clamp32(top - s.dy)};
}

shell::PhysicalPosition free_place(shell::PhysicalPosition start, double scale,
                                   const std::vector<shell::Monitor>& monitors,
                                   const std::vector<shell::PhysicalPosition>& taken,
                                   std::optional<shell::PhysicalPosition> last_new) {
    const Square s = square_in_window(scale);
    const std::int64_t step = SPAWN_OFFSET_X;
    const std::int64_t x0 = start.x;
    const std::int64_t y0 = start.y;
    const shell::Monitor* monitor = monitor_of(square_at(x0, y0, s), monitors);
    if (!monitor) {
        // Nowhere to wrap: across until free, which a finite list of pets always leaves.
        for (std::int64_t x = x0;; x += step) {
            if (!is_taken(x, y0, taken))
                return shell::PhysicalPosition{clamp32(x), start.y};
        }
    }
    const Box area = usable(*monitor);
    // The corners that keep the square inside the work area.
    const std::int64_t x_low = area.left - s.dx;
    const std::int64_t x_high = area.right - s.side - s.dx;
    const std::int64_t y_low = area.top - s.dy;
    const std::int64_t y_high = area.bottom - s.side - s.dy;
    if (x_low > x_high || y_low > y_high) {
        // No place in it holds the whole square: its corner, stepped off whatever stands there.
        const std::int64_t corner_x = x_low;
        const std::int64_t corner_y = y_low;
        for (std::int64_t i = 0;; ++i) {
            if (!is_taken(corner_x + i * CASCADE_STEP, corner_y + i * CASCADE_STEP, taken))
                return shell::PhysicalPosition{clamp32(corner_x + i * CASCADE_STEP),
                                               clamp32(corner_y + i * CASCADE_STEP)};
        }
    }
    // The steps across (k) and down (r) from the start that keep the square in the work area.
    const std::int64_t k_low = ceil_div(x_low - x0, step);
    const std::int64_t k_high = floor_div(x_high - x0, step);
    const std::int64_t r_low = ceil_div(y_low - y0, step);
    const std::int64_t r_high = floor_div(y_high - y0, step);
    if (k_low <= k_high && r_low <= r_high) {
        const std::int64_t columns = k_high - k_low + 1;
        const std::int64_t rows = r_high - r_low + 1;
        // Row by row from the start, wrapping. A start beyond the right end of its row goes on
        // at the next row; one whose row lies outside the work area, at the first row.
        std::int64_t first = 0;
        if (0 >= r_low && 0 <= r_high) {
            const std::int64_t row = -r_low;
            if (0 < k_low)
                first = row * columns;
            else if (0 > k_high)
                first = (row + 1) * columns;
            else
                first = row * columns - k_low;
        }
        const std::int64_t count = std::min<std::int64_t>(rows * columns, 1'000'000);
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t index = (first + i) % (rows * columns);
            const std::int64_t x = x0 + (k_low + index % columns) * step;
            const std::int64_t y = y0 + (r_low + index / columns) * step;
            if (!is_taken(x, y, taken))
                return shell::PhysicalPosition{clamp32(x), clamp32(y)};
        }
    }
    // Full: a cascade from the last new window, each coordinate wrapping inside the work area.
    const shell::PhysicalPosition base = last_new.value_or(start);
    const std::int64_t width = x_high - x_low + 1;
    const std::int64_t height = y_high - y_low + 1;
    auto wrap = [](std::int64_t v, std::int64_t low, std::int64_t span) {
        const std::int64_t m = (v - low) % span;
        return low + (m < 0 ? m + span : m);
    };
    auto cascaded = [&](std::int64_t i) {
        return shell::PhysicalPosition{
            clamp32(wrap(std::int64_t{base.x} + i * CASCADE_STEP, x_low, width)),
            clamp32(wrap(std::int64_t{base.y} + i * CASCADE_STEP, y_low, height))};
    };
    const std::int64_t tries = std::max<std::int64_t>(width, height) / CASCADE_STEP + 1;
    for (std::int64_t i = 1; i <= tries; ++i) {
        const shell::PhysicalPosition at = cascaded(i);
        if (!is_taken(at.x, at.y, taken))
            return at;
    }
    return cascaded(1);
}

shell::PhysicalPosition free_place_beside(shell::PhysicalPosition anchor, double scale,
                                          const std::vector<shell::Monitor>& monitors,
                                          const std::vector<shell::PhysicalPosition>& others) {
    return free_place(beside(anchor), scale, monitors, others);
}

}  // namespace core
