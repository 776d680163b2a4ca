// Regions of a window made from what a page reports it draws: cells of a mask, and boxes with
// rounded corners. Page pixels, which are the window's own coordinates. Needs cairo alone.
#pragma once

#include <memory>

#include <cairo.h>

#include "shell/shell.h"

namespace shell::gtk {

struct DrawnRegionDestroy {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using DrawnRegion = std::unique_ptr<cairo_region_t, DrawnRegionDestroy>;

// `{w, h, cell, bits}`: rows of ceil(w / cell) cells, top row first, non-zero is drawn.
Result<DrawnRegion> region_from_cells(const Json& cells);
// `[{x, y, width, height, radius}]`, numbers; `radius` (optional) rounds the corners.
Result<DrawnRegion> region_from_boxes(const Json& boxes);

}  // namespace shell::gtk
