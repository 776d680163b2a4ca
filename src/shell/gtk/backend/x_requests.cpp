// Kept apart: the X headers' macros (Status, None, Window) clash with the shell's names.
#include "shell/gtk/backend/x_requests.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace shell::gtk {

namespace {

// The window's own gravity, x and y given, from an application.
constexpr long MOVE_X_Y_FROM_APPLICATION = (1L << 8) | (1L << 9) | (1L << 12);

}  // namespace

bool request_move(GtkWidget* window, int x, int y) {
    GdkWindow* native = gtk_widget_get_window(window);
    if (!native || !GDK_IS_X11_WINDOW(native))
        return false;
    GdkScreen* screen = gdk_window_get_screen(native);
    if (!gdk_x11_screen_supports_net_wm_hint(
            screen, gdk_atom_intern_static_string("_NET_MOVERESIZE_WINDOW")))
        return false;
    GdkDisplay* display = gdk_window_get_display(native);
    const int scale = gdk_window_get_scale_factor(native);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = GDK_WINDOW_XID(native);
    request.xclient.message_type =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_MOVERESIZE_WINDOW");
    request.xclient.format = 32;
    request.xclient.data.l[0] = MOVE_X_Y_FROM_APPLICATION;
    request.xclient.data.l[1] = x * scale;
    request.xclient.data.l[2] = y * scale;
    XSendEvent(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk_screen_get_root_window(screen)),
               False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    return true;
}

}  // namespace shell::gtk
