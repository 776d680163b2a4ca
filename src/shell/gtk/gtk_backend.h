// The shell's backend on GTK 3 + WebKitGTK on X11: page windows, the page scheme and its command
// channel, the tray icon, menus, dialogs, the opener and the worker threads.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/builder.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/pointer_reader.h"
#include "shell/gtk/worker_pool.h"

namespace shell::gtk {

// One page window as the main thread holds it.
class GtkBackend;

struct PageWindow {
    GtkBackend* backend = nullptr;
    Window handle;
    WindowDescription description;
    GtkWidget* window = nullptr;  // owned by GTK's toplevel list until destroyed
    WebKitWebView* view = nullptr;
    GdkEventPtr last_press;  // the view's last button press, for drags and page menus
    std::map<std::string, std::set<std::uint64_t>> listeners;  // event name to listener ids
    std::optional<std::pair<int, int>> position;               // outer top-left, GDK coordinates
    bool map_seen = false;  // positions are believed only once the window is mapped
};

class GtkBackend : public Backend, public std::enable_shared_from_this<GtkBackend> {
  public:
    GtkBackend(ShellContext context, std::shared_ptr<StateRegistry> state,
               std::vector<std::string> arguments);
    ~GtkBackend() override;

    // ---- wiring by the application builder (main thread) ----
    void install_handlers(CommandDispatcher dispatcher, WindowEventHandler window_events);
    void set_application(GtkApplication* application) { application_ = application; }
    GtkApplication* application() const { return application_; }
    MainQueue& queue() { return *queue_; }
    App make_app();
    int exit_code() const { return exit_code_.load(); }
    // Called on the main thread when the loop has stopped.
    void loop_stopped();
    // Main thread: `handler` runs once a burst of monitor changes has settled.
    void watch_screens(ScreensChangedHandler handler);

    // ---- main-thread internals, shared by the files of this folder ----
    PageWindow* live_window(const Window& handle);
    PageWindow* window_of_view(WebKitWebView* view);
    PageWindow* window_by_label(std::string_view label);
    const ShellContext& context() const { return context_; }
    // The application's native menu handler (the tray icon's), for every menu choice.
    void menu_chosen(const std::string& id);
    // Called by the page window's signal handlers; `origin` is the outer top-left in GDK
    // coordinates, as the mirror has just taken it.
    void window_moved(PageWindow& window, std::pair<int, int> origin);
    void files_dropped(PageWindow& window, std::vector<std::string> paths);
    void window_destroyed(PageWindow* window);
    // The window's page has ended (its web process died): what the page held goes with it.
    void page_lost(PageWindow& window);
    // Brings the window's mirror up to date; called wherever a query's answer may change.
    // Returns the origin it mirrored, in GDK coordinates.
    std::pair<int, int> refresh_mirror(PageWindow& window);
    void page_command(WebKitURISchemeRequest* request, PageWindow& window, std::string name,
                      Json arguments);
    WebKitWebContext* web_context();
    // The scale factor from which both pointer and window coordinates are made physical.
    int scale_factor();

    void screens_changed();
    void screens_settled();

  protected:
    // ---- Backend: what App asks of the platform ----
    std::vector<std::pair<std::string, Window>> list_page_windows_impl() override;
    std::optional<Window> find_page_window_impl(std::string_view label) override;
    Result<Window> create_page_window_impl(const WindowDescription& description) override;
    Status move_window_to_impl(const Window& window, PhysicalPosition position) override;
    Result<PhysicalPosition> query_window_position_impl(const Window& window) override;
    Result<bool> query_window_visible_impl(const Window& window) override;
    Result<double> query_window_scale_impl(const Window& window) override;
    Result<CursorPosition> query_cursor_position_impl() override;
    Result<std::vector<Monitor>> query_monitors_impl() override;
    Status show_window_impl(const Window& window) override;
    Status hide_window_impl(const Window& window) override;
    Status destroy_window_impl(const Window& window) override;
    Status set_window_click_through_impl(const Window& window, bool click_through) override;
    Status send_event_to_window_impl(std::string_view label, std::string_view event,
                                     const Json& payload) override;
    Result<MenuElement> make_menu_node_impl(MenuNode node) override;
    Status install_tray_icon_impl(TrayIconDescription description) override;
    std::optional<TrayIcon> find_tray_icon_impl(std::string_view id) override;
    Status replace_tray_menu_impl(const TrayIcon& icon, const MenuElement& menu) override;
    Status show_message_dialog_impl(std::string title, std::string text) override;
    Status choose_file_to_open_impl(std::string title, std::string filter_name,
                                    std::vector<std::string> extensions,
                                    FilePickedCallback on_answer) override;
    Status open_in_default_browser_impl(std::string url) override;
    void quit_application_impl(int exit_code) override;
    Result<std::string> config_folder_impl() override;
    std::vector<std::string> command_line_arguments_impl() override;
    void spawn_task_impl(std::function<void()> task) override;

  private:
    Status create_in_place(const WindowDescription& description, Window handle);
    // Takes a made window into the registry and the mirrors; it is known to every thread now.
    PageWindow& register_window(std::unique_ptr<PageWindow> page);
    Status run_command(std::function<Status()> body);
    // A window command: `body` runs on the main thread with the live window; a window that is
    // gone fails it with "not found".
    Status run_on_window(const Window& handle,
                         std::function<Status(GtkBackend&, PageWindow&)> body);
    void shell_command(PageWindow& window, CommandMessage message);
    Result<Json> listen(PageWindow& window, const CommandMessage& message);
    Result<Json> unlisten(PageWindow& window, const CommandMessage& message);
    Result<Json> new_page_menu(PageWindow& window, const CommandMessage& message);
    void release_page_menus_of(const PageWindow& window);
    void popup_page_menu(PageWindow& window, CommandMessage message);
    Result<Json> start_dragging(PageWindow& window);
    Result<GtkWidget*> make_menu_widget(const MenuNode& node);
    // Gives the element its widget if it has none yet (main thread).
    Status realize_menu_node(MenuNode& node);

    ShellContext context_;
    std::shared_ptr<StateRegistry> state_;
    std::vector<std::string> arguments_;
    std::shared_ptr<MainQueue> queue_;
    std::unique_ptr<WorkerPool> workers_;
    std::atomic<int> exit_code_{0};
    std::atomic<std::uint64_t> next_window_id_{1};
    GtkApplication* application_ = nullptr;

    // The registry: a leaf lock, never held across GTK, WebKit or a handler.
    std::mutex registry_mutex_;
    std::unordered_map<std::string, Window> registry_;
    std::set<std::string> pending_labels_;
    // What the window queries would answer for each live window, by id, kept by the main
    // thread for other threads: the pointer thread asks them of every window many times a
    // second.
    struct WindowMirror {
        bool shown = false;
        PhysicalPosition position{};
        double scale = 1.0;
    };
    std::unordered_map<std::uint64_t, WindowMirror> mirrors_;
    std::optional<WindowMirror> settled_mirror(const Window& handle);
    // A window query: the mirror's `answer` when it may answer, otherwise `live` on the main
    // thread.
    template <class T>
    Result<T> query_window(const Window& handle, T WindowMirror::*answer,
                           T (*live)(GtkBackend&, PageWindow&));
    std::unique_ptr<PointerReader> pointer_reader_;

    // Main thread only.
    CommandDispatcher dispatcher_;
    WindowEventHandler window_event_handler_;
    std::map<std::uint64_t, std::unique_ptr<PageWindow>> windows_;
    bool any_window_opened_ = false;
    GObjectPtr<WebKitWebContext> web_context_;
    GObjectPtr<WebKitSettings> web_settings_;
    std::uint64_t next_listener_id_ = 1;
    std::atomic<std::uint64_t> next_menu_generation_{1};
    std::uint64_t next_page_menu_id_ = 1;
    // Menus made by a page and not yet opened, by id, with the id of the window that made them.
    struct HeldMenu {
        std::uint64_t window_id = 0;
        GObjectPtr<GtkWidget> menu;
    };
    std::map<std::uint64_t, HeldMenu> page_menus_;

    struct Tray {
        TrayIconDescription description;
        GObjectPtr<GObject> indicator;
        MenuElement menu;
    };
    std::unique_ptr<Tray> tray_;
    ScreensChangedHandler screens_changed_;
    guint screens_settling_ = 0;  // the pending timeout of a burst of monitor changes
    std::mutex tray_id_mutex_;    // leaf: guards tray_id_ for find_tray_icon from any thread
    std::optional<std::string> tray_id_;
};

}  // namespace shell::gtk
