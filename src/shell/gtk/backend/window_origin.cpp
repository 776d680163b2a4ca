// Kept apart: the X headers' macros (Status, None, Window) clash with the shell's names.
#include "shell/gtk/backend/window_origin.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace shell::gtk {

namespace {

// Where the server has the window's top-left corner, in X pixels from the root's.
bool read_root_origin(GdkWindow* window, int& x, int& y) {
    GdkDisplay* display = gdk_window_get_display(window);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const ::Window root = RootWindowOfScreen(GDK_SCREEN_XSCREEN(gdk_window_get_screen(window)));
    ::Window child = 0;
    gdk_x11_display_error_trap_push(display);
    const bool read =
        XTranslateCoordinates(xdisplay, GDK_WINDOW_XID(window), root, 0, 0, &x, &y, &child) != 0;
    gdk_x11_display_error_trap_pop_ignored(display);
    return read;
}

// A configure notice of the window's place as the server has it, to the window's own program
// alone (no event mask: no window manager or compositor sees it), as a window manager sends
// one when it moves a window's frame.
void send_place_notice(GdkWindow* window, int x, int y) {
    GdkDisplay* display = gdk_window_get_display(window);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const ::Window xid = GDK_WINDOW_XID(window);
    ::Window root = 0;
    int parent_x = 0;
    int parent_y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    gdk_x11_display_error_trap_push(display);
    if (XGetGeometry(xdisplay, xid, &root, &parent_x, &parent_y, &width, &height, &border,
                     &depth) != 0) {
        XEvent notice{};
        XConfigureEvent& configure = notice.xconfigure;
        configure.type = ConfigureNotify;
        configure.display = xdisplay;
        configure.event = xid;
        configure.window = xid;
        configure.x = x;
        configure.y = y;
        // The size as it stands, so that GDK sees no resize in the notice.
        configure.width = static_cast<int>(width);
        configure.height = static_cast<int>(height);
        configure.border_width = static_cast<int>(border);
        configure.above = None;
        configure.override_redirect = False;
        XSendEvent(xdisplay, xid, False, NoEventMask, &notice);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    gdk_display_flush(display);
}

void bring_origin_in_step(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !GDK_IS_X11_WINDOW(window))
        return;
    int x = 0;
    int y = 0;
    if (!read_root_origin(window, x, y))
        return;
    // GDK keeps the origin divided by the scale, as it divides what a notice says.
    const int scale = gdk_window_get_scale_factor(window);
    int kept_x = 0;
    int kept_y = 0;
    gdk_window_get_position(window, &kept_x, &kept_y);
    if (kept_x != x / scale || kept_y != y / scale)
        send_place_notice(window, x, y);
}

gboolean on_placed(GtkWidget* widget, GdkEvent*, gpointer) {
    bring_origin_in_step(widget);
    return FALSE;
}

}  // namespace

void keep_origin_in_step(GtkWidget* toplevel) {
    g_signal_connect(toplevel, "map-event", G_CALLBACK(on_placed), nullptr);
    g_signal_connect(toplevel, "configure-event", G_CALLBACK(on_placed), nullptr);
}

}  // namespace shell::gtk
