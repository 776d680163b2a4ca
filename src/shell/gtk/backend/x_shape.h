// The bounding shape of a window, set on the X server straight.
#pragma once

#include <cairo.h>
#include <gdk/gdk.h>

namespace shell::gtk {

// `shape` in the window's coordinates; none makes the whole window show again. Through GDK the
// window would repaint everything it shows, and the engine paints again only what it last
// changed, so what it had painted before would be left black.
void set_bounding_shape(GdkWindow* window, const cairo_region_t* shape);

}  // namespace shell::gtk
