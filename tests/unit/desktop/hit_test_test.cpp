/*
 * Checks desktop::is_over_pet against a table of masks and points, then against a null mask. Most
 * masks have exactly one opaque byte, so a hit shows which byte a point was mapped to. The cases
 * cover cell boundaries, points on or outside the mask edges, zero sizes, bit vectors shorter than
 * the grid, an index that wraps, NaN and infinite coordinates, and a missing mask.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "desktop/hit_test.h"

namespace {

using core::HitMask;

// A mask whose only opaque cell is byte `opaque`, so a hit tells which byte was read.
HitMask one_cell(std::uint32_t w, std::uint32_t h, std::uint32_t cell, std::size_t length,
                 std::size_t opaque) {
    // Every byte starts transparent; when `opaque` is not below `length` no byte is set, so no
    // point can hit.
    HitMask mask{w, h, cell, std::vector<std::uint8_t>(length, 0)};
    if (opaque < length)
        mask.bits[opaque] = 1;
    return mask;
}

HitMask page_mask_with(std::size_t opaque) {
    // 320 / 4 gives 80 columns and 360 / 4 gives 90 rows, so 7200 bytes; the point (40, 100) falls
    // in column 10, row 25, which is byte 25 * 80 + 10 = 2010.
    return one_cell(320, 360, 4, 7200, opaque);
}
HitMask solid_page_mask() {
    return HitMask{320, 360, 4, std::vector<std::uint8_t>(7200, 1)};
}

struct Case {
    const char* name;
    HitMask mask;
    double x, y;
    bool over;
};

TEST(HitTest, AnswersByTheRulesInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // With w 10 and cell 4 a row has 3 columns, the last one partial; (0, 4) is row 1, column 0,
    // so byte 3.
    const Case cases[] = {
        {"page mask reads row 25 col 10 = byte 2010", page_mask_with(2010), 40.0, 100.0, true},
        {"last point of that cell", page_mask_with(2010), 43.999, 103.999, true},
        {"next cell right is byte 2011", page_mask_with(2010), 44.0, 100.0, false},
        {"cell above is byte 1930", page_mask_with(2010), 40.0, 99.999, false},
        {"corner reads byte 0", page_mask_with(0), 0.0, 0.0, true},
        {"negative zero is the corner", page_mask_with(0), -0.0, -0.0, true},
        {"x just below w", solid_page_mask(), 319.999, 0.0, true},
        {"x equal to w", solid_page_mask(), 320.0, 0.0, false},
        {"y equal to h", solid_page_mask(), 0.0, 360.0, false},
        {"x -0.001", solid_page_mask(), -0.001, 10.0, false},
        {"y -0.001", solid_page_mask(), 10.0, -0.001, false},
        {"10x8 cell 4: 3 columns, (9.9, 0) is byte 2", one_cell(10, 8, 4, 6, 2), 9.9, 0.0, true},
        {"10x8 cell 4: (0, 4) is byte 3", one_cell(10, 8, 4, 6, 3), 0.0, 4.0, true},
        {"10x8 cell 4: (9.9, 0) is not byte 3", one_cell(10, 8, 4, 6, 3), 9.9, 0.0, false},
        {"short bits: a missing cell", HitMask{10, 8, 4, {1, 1, 1}}, 0.0, 4.0, false},
        {"short bits: a present cell", HitMask{10, 8, 4, {1, 1, 1}}, 9.9, 0.0, true},
        {"no bits at all", HitMask{10, 8, 4, {}}, 0.0, 0.0, false},
        {"cell 0", HitMask{10, 8, 0, {1, 1, 1}}, 0.0, 0.0, false},
        {"cell 0 with zero size", HitMask{0, 0, 0, {1}}, 0.0, 0.0, false},
        {"w 0", HitMask{0, 8, 4, {1}}, 0.0, 0.0, false},
        {"cell larger than the mask", HitMask{10, 8, 16, {1}}, 9.0, 7.0, true},
        // rows of 2^32 - 1 cells: row 1 col 1 wraps round to byte 0
        {"index wraps modulo 2^32", HitMask{4294967295u, 4294967295u, 1, {1, 0}}, 1.0, 1.0, true},
        {"NaN x", solid_page_mask(), nan, 10.0, false},
        {"NaN y", solid_page_mask(), 10.0, nan, false},
        {"infinite x", solid_page_mask(), inf, 10.0, false},
        {"minus infinite y", solid_page_mask(), 10.0, -inf, false},
    };
    for (const Case& c : cases) {
        // The case name goes into the failure message, so a failing row can be picked out of the
        // table.
        EXPECT_EQ(desktop::is_over_pet(&c.mask, c.x, c.y), c.over) << c.name;
    }
}

TEST(HitTest, NoMaskIsNeverOver) {
    // A null mask is never over, whatever the point.
    EXPECT_FALSE(desktop::is_over_pet(nullptr, 0.0, 0.0));
    EXPECT_FALSE(desktop::is_over_pet(nullptr, 40.0, 100.0));
}

}  // namespace
