// Kept apart: the X headers' macros (Status, None, Window) clash with the shell's names.
#include "shell/gtk/backend/x_attention.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace shell::gtk {

void withdraw_attention(GdkWindow* window) {
    if (!GDK_IS_X11_WINDOW(window))
        return;
    GdkScreen* screen = gdk_window_get_screen(window);
    GdkAtom state = gdk_atom_intern_static_string("_NET_WM_STATE_DEMANDS_ATTENTION");
    if (!gdk_x11_screen_supports_net_wm_hint(screen, state))
        return;
    GdkDisplay* display = gdk_window_get_display(window);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    // A change of the window's state asked of the window manager (EWMH _NET_WM_STATE).
    constexpr long kRemove = 0;
    constexpr long kFromApplication = 1;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.window = GDK_WINDOW_XID(window);
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = kRemove;
    event.xclient.data.l[1] = static_cast<long>(gdk_x11_atom_to_xatom_for_display(display, state));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = kFromApplication;
    XSendEvent(xdisplay, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace shell::gtk
