// The monitors and their work areas, and the news that they changed.
#include "shell/gtk/gtk_backend.h"

namespace shell::gtk {

namespace {

// Monitor changes come in bursts (size, then monitors, then each monitor); one answer serves.
constexpr guint SETTLE_MILLISECONDS = 150;

// Turns logical GDK pixels into physical ones: {10, 20, 800, 600} at scale 2 gives {20, 40, 1600,
// 1200}.
PhysicalRect to_physical(const GdkRectangle& area, int scale) {
    return PhysicalRect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

Monitor monitor_of(GdkMonitor* monitor, int scale) {
    GdkRectangle geometry{};
    GdkRectangle work_area{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    return Monitor{to_physical(geometry, scale), to_physical(work_area, scale)};
}

// Every screen and monitor signal leads into the same settling timer.
void on_screen_signal(GdkScreen*, gpointer data) {
    static_cast<GtkBackend*>(data)->screens_changed();
}

void on_monitor_signal(GdkDisplay*, GdkMonitor*, gpointer data) {
    static_cast<GtkBackend*>(data)->screens_changed();
}

gboolean on_settled(gpointer data) {
    static_cast<GtkBackend*>(data)->screens_settled();
    return G_SOURCE_REMOVE;
}

}  // namespace

// Runs the query through the main queue; `self` keeps the backend alive for the call. The primary
// monitor, when there is one, comes first, and the rest follow in the display's order, skipping
// the primary so it is not listed twice. Without a display the result is an error.
Result<std::vector<Monitor>> GtkBackend::query_monitors_impl() {
    auto self = shared_from_this();
    return queue_->call<std::vector<Monitor>>([self]() -> Result<std::vector<Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return fail("no display");
        const int scale = self->scale_factor();
        std::vector<Monitor> monitors;
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        if (primary)
            monitors.push_back(monitor_of(primary, scale));
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            if (monitor && monitor != primary)
                monitors.push_back(monitor_of(monitor, scale));
        }
        return monitors;
    });
}

void GtkBackend::watch_screens(ScreensChangedHandler handler) {
    screens_changed_ = std::move(handler);
    GdkDisplay* display = gdk_display_get_default();
    // The handler is stored even when there is no display to watch; an empty handler connects no
    // signals.
    if (!display || !screens_changed_)
        return;
    // The backend lives as long as the process, so the signals never outlive it.
    GdkScreen* screen = gdk_display_get_default_screen(display);
    g_signal_connect(screen, "size-changed", G_CALLBACK(on_screen_signal), this);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_screen_signal), this);
    g_signal_connect(display, "monitor-added", G_CALLBACK(on_monitor_signal), this);
    g_signal_connect(display, "monitor-removed", G_CALLBACK(on_monitor_signal), this);
}

// Each signal cancels the pending timer and starts a new 150 ms one, so a burst ends in one
// screens_settled call, 150 ms after its last signal.
void GtkBackend::screens_changed() {
    if (screens_settling_ != 0)
        g_source_remove(screens_settling_);
    screens_settling_ = g_timeout_add(SETTLE_MILLISECONDS, on_settled, this);
}

void GtkBackend::screens_settled() {
    // The timer removes itself by returning G_SOURCE_REMOVE, so its id is cleared first, and
    // screens_changed never tries to remove a finished source.
    screens_settling_ = 0;
    if (!screens_changed_)
        return;
    App app = make_app();
    screens_changed_(app);
}

}  // namespace shell::gtk
