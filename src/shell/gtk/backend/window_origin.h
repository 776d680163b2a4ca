// GDK's idea of where a toplevel stands, kept equal to the X server's.
#pragma once

#include <gtk/gtk.h>

namespace shell::gtk {

// GDK takes a toplevel's root origin from its configure notices, and for a real notice asks the
// server where the window is when it handles the notice. Openbox reparents a new window into a
// frame at (0, 0), lets the window's notice go and only then moves the frame; a window that
// comes up where it asked to be gets no further notice. When GDK asked in between, it keeps
// (0, 0), and GTK then looks for a drop's target that far off: every drop on the window is
// refused until it next moves. So after each map and configure notice the origin GDK keeps is
// compared with the server's, and a stale one is put right with the notice that a window
// manager owes a window it moved, sent to the window's own program alone.
void keep_origin_in_step(GtkWidget* toplevel);

}  // namespace shell::gtk
