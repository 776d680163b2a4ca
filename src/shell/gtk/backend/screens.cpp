// The monitors and their work areas, the news that they changed, and the pointer.
#include "shell/gtk/backend/screens.h"

#include "shell/gtk/backend/gtk_backend.h"

namespace shell::gtk {

namespace {

// Monitor changes come in bursts (size, then monitors, then each monitor); one answer serves.
constexpr guint SETTLE_MILLISECONDS = 150;

// Scales logical GDK pixels to physical ones. For example, {10, 20, 800, 600} at scale 2 becomes
// {20, 40, 1600, 1200}.
PhysicalRect to_physical(const GdkRectangle& area, int scale) {
    return PhysicalRect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

// The full geometry and the work area, which leaves out panels and docks, are both scaled by the
// same factor.
Monitor monitor_of(GdkMonitor* monitor, int scale) {
    GdkRectangle geometry{};
    GdkRectangle work_area{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    return Monitor{to_physical(geometry, scale), to_physical(work_area, scale)};
}

// The data pointer is the Screens that watch connected. Every kind of change leads to the same
// debounced changed().
void on_screen_signal(GdkScreen*, gpointer data) {
    static_cast<Screens*>(data)->changed();
}

void on_monitor_signal(GdkDisplay*, GdkMonitor*, gpointer data) {
    static_cast<Screens*>(data)->changed();
}

// Returning G_SOURCE_REMOVE makes the timeout one-shot. settled() then clears settling_, so the id
// is never removed a second time.
gboolean on_settled(gpointer data) {
    static_cast<Screens*>(data)->settled();
    return G_SOURCE_REMOVE;
}

}  // namespace

Screens::Screens(GtkBackend& backend) : backend_(backend) {
    GdkDisplay* display = gdk_display_get_default();
    const char* display_name = display ? gdk_display_get_name(display) : nullptr;
    // Without a display, the reader gets an empty display name.
    pointer_reader_ = std::make_unique<PointerReader>(display_name ? display_name : "");
}

Screens::~Screens() {
    // The signals and the pending timeout must not reach a backend that is gone.
    if (settling_ != 0)
        g_source_remove(settling_);
    // Disconnecting by data drops every handler that watch connected with this as data, and does
    // nothing if watch never connected any.
    if (GdkDisplay* display = gdk_display_get_default()) {
        g_signal_handlers_disconnect_by_data(gdk_display_get_default_screen(display), this);
        g_signal_handlers_disconnect_by_data(display, this);
    }
}

// Runs on the main thread through the queue. The captured shared pointer keeps the backend alive
// until the call ends.
Result<std::vector<Monitor>> Screens::query_monitors() {
    auto self = backend_.shared_from_this();
    return backend_.queue()->call<std::vector<Monitor>>([self]() -> Result<std::vector<Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return fail("no display");
        const int scale = self->scale_factor();
        std::vector<Monitor> monitors;
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        if (primary)
            monitors.push_back(monitor_of(primary, scale));
        // The primary monitor is skipped here because it was already put first. Without a primary
        // monitor, the list keeps GDK's order.
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            if (monitor && monitor != primary)
                monitors.push_back(monitor_of(monitor, scale));
        }
        return monitors;
    });
}

// An empty handler connects nothing, but it still replaces any earlier handler.
void Screens::watch(ScreensChangedHandler handler) {
    handler_ = std::move(handler);
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !handler_)
        return;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    g_signal_connect(screen, "size-changed", G_CALLBACK(on_screen_signal), this);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_screen_signal), this);
    g_signal_connect(display, "monitor-added", G_CALLBACK(on_monitor_signal), this);
    g_signal_connect(display, "monitor-removed", G_CALLBACK(on_monitor_signal), this);
}

// Each signal restarts the timer. Signals at 0, 50 and 100 ms give a single settled() at 250 ms.
void Screens::changed() {
    if (settling_ != 0)
        g_source_remove(settling_);
    settling_ = g_timeout_add(SETTLE_MILLISECONDS, on_settled, this);
}

void Screens::settled() {
    settling_ = 0;
    if (!handler_)
        return;
    App app = backend_.make_app();
    handler_(app);
}

// Off the main thread the reader is tried first, and only when it has no position does the query
// go through the queue.
Result<CursorPosition> Screens::query_cursor_position() {
    // Nothing the main thread does moves the pointer, so other threads read it directly.
    const auto& queue = backend_.queue();
    if (!queue->on_main_thread()) {
        if (auto position = pointer_reader_->read())
            return *position;
    }
    auto self = backend_.shared_from_this();
    return queue->call<CursorPosition>([self]() -> Result<CursorPosition> {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return fail("no pointer device");
        int x = 0, y = 0;
        // With no screen asked for, the position is in logical pixels. It is scaled as a double to
        // give physical coordinates.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        double scale = self->scale_factor();
        return CursorPosition{x * scale, y * scale};
    });
}

}  // namespace shell::gtk
