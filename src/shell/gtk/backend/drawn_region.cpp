// Regions from a page's report of what it draws.
#include "shell/gtk/backend/drawn_region.h"

#include <algorithm>
#include <cmath>

namespace shell::gtk {

namespace {

// Far larger than any window; keeps every sum inside an int.
constexpr double COORDINATE_LIMIT = 1 << 16;
// Cell count (columns times rows) is capped before bits is compared, so a huge w and h with a cell
// of 1 is refused rather than walked.
constexpr std::uint64_t MAX_CELLS = 1 << 22;
constexpr std::size_t MAX_BOXES = 256;

// Only JSON integers in [least, COORDINATE_LIMIT] pass; 2.0 is stored as a float and is refused.
std::optional<int> whole(const Json& value, int least) {
    if (!value.is_number_integer() && !value.is_number_unsigned())
        return std::nullopt;
    const auto n = value.get<std::int64_t>();
    if (n < least || n > static_cast<std::int64_t>(COORDINATE_LIMIT))
        return std::nullopt;
    return static_cast<int>(n);
}

// A missing key yields 0 unless required; a present one must be a finite number within plus or
// minus COORDINATE_LIMIT.
std::optional<double> number(const Json& box, const char* key, bool required) {
    auto it = box.find(key);
    if (it == box.end())
        return required ? std::nullopt : std::optional<double>(0.0);
    if (!it->is_number())
        return std::nullopt;
    const double n = it->get<double>();
    if (!std::isfinite(n) || std::fabs(n) > COORDINATE_LIMIT)
        return std::nullopt;
    return n;
}

// Zero or negative sizes add nothing, which quietly absorbs empty middles and rows inset to
// nothing.
void add_rect(cairo_region_t* region, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    const cairo_rectangle_int_t rect{x, y, width, height};
    cairo_region_union_rectangle(region, &rect);
}

// Whole pixels that the box touches; the corners cut row by row, so a pill stays a pill.
void add_box(cairo_region_t* region, double x, double y, double width, double height,
             double radius) {
    // Edges round outward so partly covered pixels count: x 0.5 with width 9 gives left 0 and
    // right 10.
    const int left = static_cast<int>(std::floor(x));
    const int top = static_cast<int>(std::floor(y));
    const int right = static_cast<int>(std::ceil(x + width));
    const int bottom = static_cast<int>(std::ceil(y + height));
    const int rows = bottom - top;
    // The radius is clamped to half the shorter whole-pixel side, so a pill's ends meet at most in
    // the middle.
    const double r = std::clamp(radius, 0.0, std::min(right - left, rows) / 2.0);
    const int band = static_cast<int>(std::ceil(r));
    for (int row = 0; row < band && row < rows; ++row) {
        // The row's middle, measured from the corner circle's centre line.
        const double dy = r - (row + 0.5);
        // For r 4, row 0 has dy 3.5, and r minus sqrt(16 - 12.25) floors to an inset of 2; rows 1
        // to 3 floor to 0.
        const int inset =
            dy <= 0 ? 0
                    : static_cast<int>(std::floor(r - std::sqrt(std::max(0.0, r * r - dy * dy))));
        add_rect(region, left + inset, top + row, right - left - 2 * inset, 1);
        // The bottom mirror is skipped for rows already drawn from the top: with 5 rows and band
        // 3, rows 0 and 1 mirror to rows 4 and 3, but row 2 does not.
        if (rows - 1 - row >= band)
            add_rect(region, left + inset, bottom - 1 - row, right - left - 2 * inset, 1);
    }
    // If the two bands overlap, for example 5 rows with band 3, this height is negative and
    // add_rect skips it.
    add_rect(region, left, top + band, right - left, rows - 2 * band);
}

}  // namespace

Result<DrawnRegion> region_from_cells(const Json& cells) {
    if (!cells.is_object())
        return fail("expected an object {w, h, cell, bits}");
    auto w = cells.contains("w") ? whole(cells["w"], 0) : std::nullopt;
    auto h = cells.contains("h") ? whole(cells["h"], 0) : std::nullopt;
    auto cell = cells.contains("cell") ? whole(cells["cell"], 1) : std::nullopt;
    if (!w || !h || !cell)
        return fail("w, h and cell must be whole numbers (cell at least 1)");
    const int size = cell.value_or(1);
    // Ceiling division: w 10 with cell 4 gives 3 columns, the last one reaching past w.
    const std::uint64_t columns = (static_cast<std::uint64_t>(*w) + size - 1) / size;
    const std::uint64_t rows = (static_cast<std::uint64_t>(*h) + size - 1) / size;
    auto bits = cells.find("bits");
    if (bits == cells.end() || !bits->is_array() || columns * rows > MAX_CELLS ||
        bits->size() != columns * rows) {
        return fail("bits must hold ceil(w / cell) * ceil(h / cell) numbers");
    }
    DrawnRegion region(cairo_region_create());
    for (std::uint64_t row = 0; row < rows; ++row) {
        std::uint64_t column = 0;
        while (column < columns) {
            const Json& bit = (*bits)[row * columns + column];
            if (!bit.is_number())
                return fail("bits must hold numbers");
            if (bit.get<double>() == 0) {
                ++column;
                continue;
            }
            // A run of drawn cells is one rectangle.
            std::uint64_t end = column + 1;
            while (end < columns) {
                const Json& next = (*bits)[row * columns + end];
                // A non-number only ends the run here; the outer scan then reaches it and fails.
                if (!next.is_number() || next.get<double>() == 0)
                    break;
                ++end;
            }
            // The products stay below w + cell, at most 2^17, so the int casts cannot overflow.
            add_rect(region.get(), static_cast<int>(column) * size, static_cast<int>(row) * size,
                     static_cast<int>(end - column) * size, size);
            column = end;
        }
    }
    return region;
}

Result<DrawnRegion> region_from_boxes(const Json& boxes) {
    if (!boxes.is_array() || boxes.size() > MAX_BOXES)
        return fail("expected a list of at most 256 boxes");
    DrawnRegion region(cairo_region_create());
    for (const Json& box : boxes) {
        if (!box.is_object())
            return fail("each box must be an object {x, y, width, height, radius}");
        auto x = number(box, "x", true);
        auto y = number(box, "y", true);
        auto width = number(box, "width", true);
        auto height = number(box, "height", true);
        auto radius = number(box, "radius", false);
        if (!x || !y || !width || !height || !radius)
            return fail("a box's x, y, width, height and radius must be numbers");
        // A later bad box fails the whole call, and the partly built region is released with it.
        add_box(region.get(), *x, *y, *width, *height, *radius);
    }
    return region;
}

}  // namespace shell::gtk
