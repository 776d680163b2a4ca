// A backend for unit tests: windows, positions, visibility, scale, the tray, menus, dialogs and
// the task runtime simulated in memory, with no display. Thread-safe; every call is logged.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>

#include "shell/shell.h"

namespace fake {

// The operations a test can make fail; an enum, so that a misspelt one does not compile.
enum class Operation {
    create,         // create_page_window
    move,           // move_window_to
    position,       // query_window_position
    visible,        // query_window_visible
    scale,          // query_window_scale
    cursor,         // query_cursor_position
    monitors,       // query_monitors
    show,           // show_window
    hide,           // hide_window
    destroy,        // destroy_window
    input_shape,    // set_window_input_shape
    event,          // send_event_to_window
    menu,           // making menu elements
    tray,           // install_tray_icon
    replace_menu,   // replace_tray_menu
    dialog,         // show_message_dialog
    chooser,        // choose_file_to_open
    browser,        // open_in_default_browser
    config_folder,  // config_folder
};
std::ostream& operator<<(std::ostream& out, Operation op);

struct FakeWindow {
    shell::Window handle;
    shell::WindowDescription description;
    shell::PhysicalPosition position;
    bool visible = false;
    double scale = 1.0;
    // Where it takes mouse input (physical pixels); none until first set, like a new window
    // that takes input everywhere.
    std::optional<std::vector<shell::PhysicalRect>> input_shape;
};

struct SentEvent {
    std::string label;
    std::string event;
    shell::Json payload;
};

struct Dialog {
    std::string title;
    std::string text;
};

class FakeBackend : public shell::Backend {
  public:
    FakeBackend();
    ~FakeBackend() override;

    // ---- what tests set up -------------------------------------------------------------
    // Where a window is placed when it is created centred (its monitor's centre).
    shell::PhysicalPosition centre{800, 400};
    // The system may adjust a requested move; by default it does not.
    std::function<shell::PhysicalPosition(shell::PhysicalPosition)> adjust_move;
    // The operations named here fail with the given text.
    std::map<Operation, std::string> failures;
    shell::CursorPosition cursor;
    // The monitors, primary first; none unless a test sets them ("monitors" fails the query).
    std::vector<shell::Monitor> monitors;
    std::string config_dir;  // a fresh temporary folder unless set
    std::vector<std::string> arguments{"nubbly-pet"};
    // Run spawned tasks at once on the calling thread (default) or on threads of their own.
    bool inline_tasks = true;
    // Called with every log entry as it is made, under the fake's lock (so it must not call
    // back into the backend); lets a test look at the world at the moment of one operation.
    std::function<void(const std::string& entry)> on_record;
    // Keep destroy requests pending, as the main thread would before it gets to them, until
    // run_deferred_destroys().
    bool defer_destroy = false;
    // Called at the start of every config_folder(), outside the fake's lock, so a test can run
    // other work at that moment.
    std::function<void()> before_config_folder;

    // Adds a window as if it had been created and shown (for tests that need existing ones).
    shell::Window add_window(const std::string& label, shell::PhysicalPosition position,
                             bool visible = true, double scale = 1.0);
    // The window's scale factor changes, as on a move to another monitor (no event is sent).
    void set_scale(const std::string& label, double scale);

    // ---- what tests read ---------------------------------------------------------------
    std::vector<std::string> log() const;
    std::vector<SentEvent> events() const;
    std::vector<Dialog> dialogs() const;
    std::optional<FakeWindow> window(const std::string& label) const;
    std::vector<std::string> window_labels() const;
    std::optional<int> quit_code() const;
    shell::MenuElement tray_menu() const;  // the menu now on the tray icon, if any
    std::optional<shell::TrayIconDescription> tray_icon() const;
    int tray_menu_replacements() const;
    std::vector<shell::MenuElement> page_menu_tail() const;  // what page menus end with now
    std::optional<shell::FilePickedCallback> take_file_chooser_callback();
    std::vector<std::string> opened_urls() const;
    void clear_log();
    void wait_for_tasks();  // joins every task started with inline_tasks == false
    void run_deferred_destroys();

  protected:
    // ---- shell::Backend ----------------------------------------------------------------
    std::vector<std::pair<std::string, shell::Window>> list_page_windows_impl() override;
    std::optional<shell::Window> find_page_window_impl(std::string_view label) override;
    shell::Result<shell::Window> create_page_window_impl(
        const shell::WindowDescription& d) override;
    shell::Status move_window_to_impl(const shell::Window& w, shell::PhysicalPosition p) override;
    shell::Result<shell::PhysicalPosition> query_window_position_impl(
        const shell::Window& w) override;
    shell::Result<bool> query_window_visible_impl(const shell::Window& w) override;
    shell::Result<double> query_window_scale_impl(const shell::Window& w) override;
    shell::Result<shell::CursorPosition> query_cursor_position_impl() override;
    shell::Result<std::vector<shell::Monitor>> query_monitors_impl() override;
    shell::Status show_window_impl(const shell::Window& w) override;
    shell::Status hide_window_impl(const shell::Window& w) override;
    shell::Status destroy_window_impl(const shell::Window& w) override;
    shell::Status set_window_input_shape_impl(const shell::Window& w,
                                              std::vector<shell::PhysicalRect> shape) override;
    shell::Status send_event_to_window_impl(std::string_view label, std::string_view event,
                                            const shell::Json& payload) override;
    shell::Result<shell::MenuElement> make_menu_node_impl(shell::MenuNode node) override;
    shell::Status install_tray_icon_impl(shell::TrayIconDescription description) override;
    std::optional<shell::TrayIcon> find_tray_icon_impl(std::string_view id) override;
    shell::Status replace_tray_menu_impl(const shell::TrayIcon& icon,
                                         const shell::MenuElement& menu) override;
    shell::Status set_page_menu_tail_impl(std::vector<shell::MenuElement> items) override;
    shell::Status show_message_dialog_impl(std::string title, std::string text) override;
    shell::Status choose_file_to_open_impl(std::string title, std::string filter_name,
                                           std::vector<std::string> extensions,
                                           shell::FilePickedCallback on_answer) override;
    shell::Status open_in_default_browser_impl(std::string url) override;
    void quit_application_impl(int exit_code) override;
    shell::Result<std::string> config_folder_impl() override;
    std::vector<std::string> command_line_arguments_impl() override;
    void spawn_task_impl(std::function<void()> task) override;

  private:
    std::optional<std::string> failure(Operation op) const;  // caller holds mutex_
    FakeWindow* live(const shell::Window& w);                // caller holds mutex_
    void record(std::string entry);                          // caller holds mutex_

    mutable std::mutex mutex_;
    std::map<std::string, FakeWindow> windows_;
    std::uint64_t next_id_ = 1;
    std::uint64_t next_generation_ = 1;
    std::vector<std::string> log_;
    std::vector<SentEvent> events_;
    std::vector<Dialog> dialogs_;
    std::vector<std::string> urls_;
    std::optional<int> quit_code_;
    std::optional<shell::TrayIconDescription> tray_;
    int replacements_ = 0;
    std::vector<shell::MenuElement> page_menu_tail_;
    std::optional<shell::FilePickedCallback> chooser_;
    std::vector<std::thread> tasks_;
    std::vector<shell::Window> deferred_destroys_;
    std::string owned_temp_dir_;
};

// An App over a fresh FakeBackend; `backend` gives the fake for setting up and checking.
struct FakeApp {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    shell::App app{backend, std::make_shared<shell::StateRegistry>()};
};

// Makes a fresh temporary folder and returns its path.
std::string make_temp_dir();
void remove_tree(const std::string& path);

// A CommandMessage whose answer is kept for the test to read.
struct Captured {
    std::mutex mutex;
    std::optional<shell::Result<shell::Json>> answer;
};
shell::CommandMessage make_command(std::string name, shell::Json arguments, shell::Window caller,
                                   std::shared_ptr<Captured> captured);

}  // namespace fake
