#include "shell/gtk/frame_pacing.h"

#include <algorithm>

namespace shell::gtk {
namespace {

// About 15 frames a second: the breathe then moves the head by at most about 0.4 px a frame,
// which no one sees, and an idle pet costs a third less than at 30.
constexpr gint64 kHeldFrameUs = 66'000;
// Long enough for what input sets off: the bubble (1.6 s), the hearts (1 s after the last
// stroke) and the tilt spring settling.
constexpr gint64 kLivelyUs = 2'500'000;

void release(FramePacing& pacing) {
    if (pacing.thaw_source) {
        g_source_remove(pacing.thaw_source);
        pacing.thaw_source = 0;
    }
    if (pacing.held) {
        pacing.held = false;
        if (GdkWindow* gdk = gtk_widget_get_window(pacing.window))
            gdk_window_thaw_updates(gdk);
    }
}

gboolean thaw(gpointer data) {
    auto* pacing = static_cast<FramePacing*>(data);
    pacing->thaw_source = 0;
    release(*pacing);
    return G_SOURCE_REMOVE;
}

void on_after_paint(GdkFrameClock* clock, gpointer data) {
    FramePacing& pacing = *static_cast<FramePacing*>(data);
    if (pacing.held || g_get_monotonic_time() < pacing.lively_until)
        return;
    GdkWindow* gdk = gtk_widget_get_window(pacing.window);
    if (!gdk)
        return;
    // Frozen, the window collects what the view asks to repaint and paints it when thawed.
    const gint64 elapsed = g_get_monotonic_time() - gdk_frame_clock_get_frame_time(clock);
    const gint64 wait_us = std::max<gint64>(1'000, kHeldFrameUs - elapsed);
    gdk_window_freeze_updates(gdk);
    pacing.held = true;
    pacing.thaw_source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait_us / 1000),
                                            thaw, &pacing, nullptr);
}

// The frame clock goes with the window's GdkWindow, which goes before the "destroy" signal.
void on_unrealize(GtkWidget*, gpointer data) {
    stop_frame_pacing(*static_cast<FramePacing*>(data));
}

gboolean on_input(GtkWidget*, GdkEvent* event, gpointer data) {
    switch (event->type) {
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_MOTION_NOTIFY:
        case GDK_SCROLL:
        case GDK_KEY_PRESS:
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_UPDATE:
            frame_pacing_lively(*static_cast<FramePacing*>(data));
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

void start_frame_pacing(FramePacing& pacing, GtkWidget* window, GtkWidget* view) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (!gdk || pacing.window)
        return;
    pacing.window = window;
    pacing.clock = gdk_window_get_frame_clock(gdk);
    pacing.after_paint =
        g_signal_connect(pacing.clock, "after-paint", G_CALLBACK(on_after_paint), &pacing);
    pacing.unrealize = g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), &pacing);
    pacing.view = view;
    pacing.input = g_signal_connect(view, "event", G_CALLBACK(on_input), &pacing);
}

void frame_pacing_lively(FramePacing& pacing) {
    pacing.lively_until = g_get_monotonic_time() + kLivelyUs;
    release(pacing);
}

void stop_frame_pacing(FramePacing& pacing) {
    if (!pacing.window)
        return;
    release(pacing);
    g_signal_handler_disconnect(pacing.clock, pacing.after_paint);
    g_signal_handler_disconnect(pacing.window, pacing.unrealize);
    g_signal_handler_disconnect(pacing.view, pacing.input);
    pacing = FramePacing{};
}

}  // namespace shell::gtk
