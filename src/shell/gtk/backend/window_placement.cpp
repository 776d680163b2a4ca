#include "shell/gtk/backend/window_placement.h"

#include "shell/gtk/backend/page_window.h"
#include "shell/gtk/backend/page_windows.h"
#include "shell/gtk/backend/x_requests.h"

namespace shell::gtk {

namespace {

// A window manager that grants neither request leaves the window where it put it; after this
// long it is left there (the saved place stays as it was) and no longer held.
constexpr guint GIVE_UP_MS = 3000;

// Asks the window manager to move the mapped window to its place. KWin keeps a window that an
// application's configure request would move partly off the work area inside it, but carries out
// _NET_MOVERESIZE_WINDOW as it is asked.
void ask_for(GtkWidget* widget, std::pair<int, int> place) {
    if (!request_move(widget, place.first, place.second))
        gtk_window_move(GTK_WINDOW(widget), place.first, place.second);
}

// Mutter and marco hold every normal window inside the work area against any request of its
// application, and leave a dock where it is put; they keep a window where it stands when it
// turns normal again, until something moves it. So the window is a dock while it is put back.
void hold(GtkWidget* widget, bool held) {
    GdkWindow* native = gtk_widget_get_window(widget);
    if (!native)
        return;
    gdk_window_set_type_hint(
        native, held ? GDK_WINDOW_TYPE_HINT_DOCK : gtk_window_get_type_hint(GTK_WINDOW(widget)));
}

std::pair<int, int> standing_at(PageWindow& window) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(window.window), &frame);
    return {frame.x, frame.y};
}

gboolean give_up(gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    window->placement->give_up = 0;
    end_placement(*window);
    // Where the window manager keeps it is where it stands, but not a move to report.
    window->position = standing_at(*window);
    window->owner->refresh_mirror(*window);
    return G_SOURCE_REMOVE;
}

}  // namespace

void begin_placement(PageWindow& window) {
    if (window.map_seen || !window.position)
        return;
    end_placement(window);
    window.placement = Placement{*window.position};
}

bool placement_saw(PageWindow& window, std::pair<int, int> origin) {
    if (!window.placement)
        return false;
    Placement& placement = *window.placement;
    if (origin == placement.place) {
        end_placement(window);
        window.position = origin;
        return true;
    }
    if (!placement.put_back) {
        // Placed elsewhere as it was mapped: asked back once.
        placement.put_back = true;
        hold(window.window, true);
        ask_for(window.window, placement.place);
        placement.give_up = g_timeout_add(GIVE_UP_MS, give_up, &window);
    }
    return true;
}

void end_placement(PageWindow& window) {
    if (!window.placement)
        return;
    if (window.placement->give_up)
        g_source_remove(window.placement->give_up);
    const bool held = window.placement->put_back;
    window.placement.reset();
    if (held)
        hold(window.window, false);
}

std::optional<std::pair<int, int>> placing_at(const PageWindow& window) {
    if (!window.placement)
        return std::nullopt;
    return window.placement->place;
}

}  // namespace shell::gtk
