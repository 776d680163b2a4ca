// Frame pacing for a pet window: while nothing but its slow idle animation moves, the window is
// painted at most about 15 times a second, which paces the web view's compositor (it renders
// the next frame once the last one is painted). Input on the view or a move of the window brings
// back every frame for a while, for the quick animations that follow a poke, a drag or a stroke.
#pragma once

#include <gtk/gtk.h>

namespace shell::gtk {

// Lives at a fixed address from start_frame_pacing to stop_frame_pacing: the handlers point to it.
struct FramePacing {
    gint64 lively_until = 0;  // g_get_monotonic_time() until which every frame is painted
    guint thaw_source = 0;    // pending end of a held paint, 0 when none
    bool held = false;        // the window's updates are frozen until thaw_source fires
    GtkWidget* window = nullptr;
    GdkFrameClock* clock = nullptr;
    gulong after_paint = 0;  // the frame clock handler
    gulong unrealize = 0;    // the window handler that stops the pacing
    GtkWidget* view = nullptr;
    gulong input = 0;  // the view's event handler
};

// Starts pacing `window` (realized) and watching `view` for input, until the window is
// unrealized.
void start_frame_pacing(FramePacing& pacing, GtkWidget* window, GtkWidget* view);
// Something on the window moves quickly now: paint every frame for a while.
void frame_pacing_lively(FramePacing& pacing);
// No source or handler outlives this; nothing when not pacing.
void stop_frame_pacing(FramePacing& pacing);

}  // namespace shell::gtk
