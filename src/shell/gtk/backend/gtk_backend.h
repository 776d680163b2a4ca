// The shell's backend on GTK 3 + WebKitGTK on X11. It answers `App` by handing each operation
// to the part whose job it is: the page windows, the page channel and its menus, the tray, the
// dialogs and the screens. What the parts share (the main queue, the workers, the context, the
// application) is kept here.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/builder.h"
#include "shell/gtk/backend/dialogs.h"
#include "shell/gtk/backend/page_channel.h"
#include "shell/gtk/backend/page_menus.h"
#include "shell/gtk/backend/page_windows.h"
#include "shell/gtk/backend/screens.h"
#include "shell/gtk/backend/tray.h"
#include "shell/gtk/backend/window_shapes.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/worker_pool.h"

namespace shell::gtk {

class GtkBackend : public Backend, public std::enable_shared_from_this<GtkBackend> {
  public:
    GtkBackend(ShellContext context, std::shared_ptr<StateRegistry> state,
               std::vector<std::string> arguments);
    ~GtkBackend() override;

    // ---- wiring by the application builder (main thread) ----
    void install_handlers(CommandDispatcher dispatcher, WindowEventHandler window_events);
    void set_application(GtkApplication* application) { application_ = application; }
    App make_app();
    int exit_code() const { return exit_code_.load(); }
    // Called on the main thread when the loop has stopped.
    void loop_stopped();
    // Main thread: `handler` runs once a burst of monitor changes has settled.
    void watch_screens(ScreensChangedHandler handler);

    // ---- what the parts share ----
    const ShellContext& context() const { return context_; }
    const std::shared_ptr<MainQueue>& queue() const { return queue_; }
    // A command for the main thread: run in place there, otherwise posted and not waited for.
    Status run_command(std::function<Status()> body);
    // The scale factor from which both pointer and window coordinates are made physical.
    int scale_factor();
    PageWindows& windows() { return windows_; }
    PageChannel& channel() { return channel_; }
    PageMenus& page_menus() { return page_menus_; }
    Tray& tray() { return tray_; }
    WindowShapes& window_shapes() { return window_shapes_; }
    void quit(int exit_code);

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
    Status set_window_input_shape_impl(const Window& window,
                                       std::vector<PhysicalRect> shape) override;
    Status send_event_to_window_impl(std::string_view label, std::string_view event,
                                     const Json& payload) override;
    Result<MenuElement> make_menu_node_impl(MenuNode node) override;
    Status install_tray_icon_impl(TrayIconDescription description) override;
    std::optional<TrayIcon> find_tray_icon_impl(std::string_view id) override;
    Status replace_tray_menu_impl(const TrayIcon& icon, const MenuElement& menu) override;
    Status set_page_menu_tail_impl(std::vector<MenuElement> items) override;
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
    ShellContext context_;
    std::shared_ptr<StateRegistry> state_;
    std::vector<std::string> arguments_;
    std::shared_ptr<MainQueue> queue_;
    std::unique_ptr<WorkerPool> workers_;
    std::atomic<int> exit_code_{0};
    GtkApplication* application_ = nullptr;  // owned by the Application

    PageWindows windows_;
    PageChannel channel_;
    PageMenus page_menus_;
    Tray tray_;
    Dialogs dialogs_;
    Screens screens_;
    WindowShapes window_shapes_;
};

}  // namespace shell::gtk
