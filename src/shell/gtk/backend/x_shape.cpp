// Kept apart: the X headers' macros (Status, None, Window) clash with the shell's names.
#include "shell/gtk/backend/x_shape.h"

#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace shell::gtk {

void set_bounding_shape(GdkWindow* window, const cairo_region_t* shape) {
    if (!GDK_IS_X11_WINDOW(window))
        return;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
    const ::Window xid = GDK_WINDOW_XID(window);
    if (!shape) {
        XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    const int scale = gdk_window_get_scale_factor(window);
    const int count = cairo_region_num_rectangles(shape);
    std::vector<XRectangle> rects(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(shape, i, &r);
        rects[static_cast<std::size_t>(i)] = {static_cast<short>(r.x * scale),
                                              static_cast<short>(r.y * scale),
                                              static_cast<unsigned short>(r.width * scale),
                                              static_cast<unsigned short>(r.height * scale)};
    }
    // cairo keeps its rectangles in bands, top to bottom and left to right.
    XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rects.data(), count, ShapeSet,
                            YXBanded);
}

}  // namespace shell::gtk
