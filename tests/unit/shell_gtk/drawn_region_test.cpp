/*
 * Checks building cairo regions from two JSON shapes: a grid of on/off cells over a width and
 * height, and a list of boxes with an optional corner radius. Input of the wrong shape or size is
 * refused with an error text.
 */
#include "shell/gtk/backend/drawn_region.h"

#include <gtest/gtest.h>

namespace {

using shell::Json;
using shell::gtk::region_from_boxes;
using shell::gtk::region_from_cells;

bool holds(cairo_region_t* region, int x, int y) {
    return cairo_region_contains_point(region, x, y);
}

TEST(DrawnRegion, CellsBecomeTheirPixelsRunsJoined) {
    // 5 x 3 pixels in cells of 2: 3 columns, 2 rows.
    auto region = region_from_cells(
        Json::parse(R"({"w": 5, "h": 3, "cell": 2, "bits": [1, 1, 0, 0, 0, 1]})"));
    ASSERT_TRUE(region) << region.error();
    EXPECT_EQ(cairo_region_num_rectangles(region->get()), 2);
    const struct {
        int x, y;
        bool drawn;
    } points[] = {{0, 0, true}, {3, 1, true}, {4, 0, false}, {0, 2, false},
                  {5, 3, true}, {4, 2, true}, {6, 3, false}};
    for (const auto& p : points)
        EXPECT_EQ(holds(region->get(), p.x, p.y), p.drawn) << p.x << "," << p.y;
}

TEST(DrawnRegion, APillKeepsItsMiddleAndCutsItsCorners) {
    // A radius far above half the 30-pixel height still gives a pill with rounded ends rather than
    // failing.
    auto region = region_from_boxes(Json::parse(R"([{"x": 10.5, "y": 20, "width": 99, "height": 30,
                                           "radius": 999}, {"x": 0, "y": 0, "width": 4,
                                           "height": 4}])"));
    ASSERT_TRUE(region) << region.error();
    const struct {
        int x, y;
        bool drawn;
    } points[] = {
        {10, 35, true},    // the left end's middle (the box's left edge rounds outwards)
        {109, 35, true},   // the right end's middle
        {60, 20, true},    // the top edge's middle
        {60, 49, true},    // the bottom edge's middle
        {10, 20, false},   // the corners are cut
        {109, 49, false},  // ...
        {12, 22, false},   // ...
        {60, 50, false},   // below the box
        {3, 3, true},      // a box without a radius keeps its corners
    };
    for (const auto& p : points)
        EXPECT_EQ(holds(region->get(), p.x, p.y), p.drawn) << p.x << "," << p.y;
}

TEST(DrawnRegion, ReportsThatDoNotFitAreRefused) {
    const char* cells[] = {
        R"([])",
        R"({"w": 4, "h": 4, "cell": 0, "bits": []})",
        R"({"w": 4, "h": 4, "cell": 2, "bits": [1, 1, 1]})",
        R"({"w": 4, "h": 4, "cell": 2, "bits": [1, 1, 1, "1"]})",
        R"({"w": -4, "h": 4, "cell": 2, "bits": []})",
        R"({"w": 100000, "h": 100000, "cell": 1, "bits": []})",
    };
    // Refused: not an object, a zero cell, too few bits for the 2 by 2 grid, a non-number bit, a
    // negative width and an enormous grid.
    for (const char* text : cells)
        EXPECT_FALSE(region_from_cells(Json::parse(text))) << text;
    const char* boxes[] = {
        R"({})",
        R"([{"x": 0, "y": 0, "width": 4}])",
        R"([{"x": 0, "y": 0, "width": 4, "height": "4"}])",
        R"([{"x": 1e300, "y": 0, "width": 4, "height": 4}])",
        R"([7])",
    };
    for (const char* text : boxes)
        EXPECT_FALSE(region_from_boxes(Json::parse(text))) << text;
    // An empty box list is a valid, empty region, while an object is refused.
    auto empty = region_from_boxes(Json::array());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(cairo_region_is_empty(empty->get()));
}

}  // namespace
