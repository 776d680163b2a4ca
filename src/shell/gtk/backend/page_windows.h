// The page windows: the registry any thread reads, the mirrors that answer window queries
// without the main thread, making windows and the operations on them, and the window events
// their signals turn into.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/gtk/backend/page_window.h"
#include "shell/gtk/reload_pacing.h"

namespace shell::gtk {

class GtkBackend;

class PageWindows {
  public:
    explicit PageWindows(GtkBackend& backend) : backend_(backend) {}
    ~PageWindows();
    PageWindows(const PageWindows&) = delete;
    PageWindows& operator=(const PageWindows&) = delete;

    void set_event_handler(WindowEventHandler handler) { event_handler_ = std::move(handler); }

    // ---- any thread ----
    std::vector<std::pair<std::string, Window>> list();
    std::optional<Window> find(std::string_view label);
    // Off the main thread this returns before the window exists; later requests act on it.
    Result<Window> create(const WindowDescription& description);
    Status move_to(const Window& handle, PhysicalPosition position);
    Result<PhysicalPosition> query_position(const Window& handle);
    Result<bool> query_visible(const Window& handle);
    Result<double> query_scale(const Window& handle);
    Status show(const Window& handle);
    Status hide(const Window& handle);
    Status destroy(const Window& handle);
    Status set_input_shape(const Window& handle, std::vector<PhysicalRect> shape);

    // ---- main thread ----
    PageWindow* live_window(const Window& handle);
    PageWindow* window_of_view(WebKitWebView* view);
    // Every live window with `label`.
    void for_each_labelled(std::string_view label, const std::function<void(PageWindow&)>& body);
    void for_each_window(const std::function<void(PageWindow&)>& body);

    // Called by the window's signal handlers; `origin` is the outer top-left in GDK
    // coordinates, as the mirror has just taken it.
    void window_moved(PageWindow& window, std::pair<int, int> origin);
    // The window's map and its later configures. Where the window manager puts it while it is
    // being placed is never reported as a move.
    void window_seen(PageWindow& window, std::pair<int, int> origin);
    // The user takes the window (a drag begins): whatever comes next is the user's move.
    void placing_ends(PageWindow& window);
    void files_dropped(PageWindow& window, std::vector<std::string> paths);
    // Its scale factor may have changed (the window's property says so).
    void scale_maybe_changed(PageWindow& window);
    void window_destroyed(PageWindow* window);
    // The window's page has ended (its web process died): what the page held goes with it.
    void page_lost(PageWindow& window);
    // Loads the window's page again, together with every other page lost meanwhile, as soon as
    // the pacing of reloads allows.
    void reload_later(PageWindow& window);
    // Brings the window's mirror up to date; called wherever a query's answer may change.
    // Returns the origin it mirrored, in GDK coordinates.
    std::pair<int, int> refresh_mirror(PageWindow& window);

  private:
    // What the window queries would answer for one live window.
    struct WindowMirror {
        bool shown = false;
        PhysicalPosition position{};
        double scale = 1.0;
    };

    Status create_in_place(const WindowDescription& description, Window handle);
    // Takes a made window into the registry and the mirrors; it is known to every thread now.
    PageWindow& register_window(std::unique_ptr<PageWindow> page);
    // A window command: `body` runs on the main thread with the live window; a window that is
    // gone fails it with "not found".
    Status run_on_window(const Window& handle, std::function<Status(PageWindow&)> body);
    std::optional<WindowMirror> settled_mirror(const Window& handle);
    // A window query: the mirror's `answer` when it may answer, otherwise `live` on the main
    // thread.
    template <class T>
    Result<T> query_window(const Window& handle, T WindowMirror::*answer,
                           T (*live)(PageWindows&, PageWindow&));
    static PhysicalPosition live_position(PageWindows& windows, PageWindow& window);
    static bool live_shown(PageWindows& windows, PageWindow& window);
    static double live_scale(PageWindows& windows, PageWindow& window);
    void reload_pages();

    GtkBackend& backend_;
    std::atomic<std::uint64_t> next_window_id_{1};

    // The registry: a leaf lock, never held across GTK, WebKit or a handler.
    std::mutex registry_mutex_;
    std::unordered_map<std::string, Window> registry_;
    std::set<std::string> pending_labels_;
    // Kept by the main thread for other threads, by window id: the pointer thread asks them of
    // every window many times a second.
    std::unordered_map<std::uint64_t, WindowMirror> mirrors_;

    // Main thread only.
    WindowEventHandler event_handler_;
    std::map<std::uint64_t, std::unique_ptr<PageWindow>> windows_;
    bool any_window_opened_ = false;
    ReloadPacing reload_pacing_;
    guint reload_source_ = 0;
    std::set<std::uint64_t> to_reload_;
};

}  // namespace shell::gtk
