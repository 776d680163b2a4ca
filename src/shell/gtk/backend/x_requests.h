// Requests to the window manager that GTK does not make.
#pragma once

#include <gtk/gtk.h>

namespace shell::gtk {

// Asks the window manager, as an application, to move the mapped window's outer top-left corner
// to (x, y), GDK coordinates (_NET_MOVERESIZE_WINDOW). False when it does not take that request.
bool request_move(GtkWidget* window, int x, int y);

}  // namespace shell::gtk
