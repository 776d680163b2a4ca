// The desktop web-view shell as the rest of the program sees it: windows by label, page commands,
// events to pages, the tray, dialogs, folders and main-thread dispatch. Everything
// platform-specific lives behind `Backend`; the domain code only ever holds an `App`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/show_signal.h"
#include "shell/state_registry.h"

namespace shell {

using Json = nlohmann::json;
template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

inline Status ok() {
    return {};
}
inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

// A window's outer top-left corner, physical pixels.
struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

// The pointer's position on the screen, physical pixels.
struct CursorPosition {
    double x = 0.0;
    double y = 0.0;
};

// A rectangle on the screen, physical pixels.
struct PhysicalRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PhysicalRect&) const = default;
};

// One monitor: all of it, and the part of it that windows may use (less panels and docks).
struct Monitor {
    PhysicalRect geometry;
    PhysicalRect work_area;
    bool operator==(const Monitor&) const = default;
};

// A handle to one page window. Cheap to copy; it stays a valid value after the window is gone,
// and operations on it then fail cleanly. `id` tells two windows apart that had the same label.
class Window {
  public:
    Window() = default;
    Window(std::string label, std::uint64_t id) : label_(std::move(label)), id_(id) {}
    const std::string& label() const { return label_; }
    std::uint64_t id() const { return id_; }
    bool operator==(const Window&) const = default;

  private:
    std::string label_;
    std::uint64_t id_ = 0;
};

// What a page window is made from. The defaults are the shell's own; callers set what they need.
struct WindowDescription {
    std::string label;
    std::string page = "index.html";  // a path inside the embedded assets
    std::string title;
    double inner_width = 800.0;  // logical pixels
    double inner_height = 600.0;
    bool resizable = true;
    bool visible = true;
    bool transparent = false;  // window and page view
    bool decorations = true;
    bool always_on_top = false;
    bool focused = true;  // window and page view take focus when shown
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool centered = false;
    bool accept_first_mouse = false;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool maximized = false;
    bool drag_drop_enabled = true;  // files dropped reach the window-event handler
};

WindowDescription default_window_description(std::string label);

// Labels the shell accepts: non-empty, ASCII letters, digits and - / : _
bool is_valid_window_label(std::string_view label);

struct WindowEvent {
    struct Moved {
        PhysicalPosition position;
    };
    struct FilesDropped {
        std::vector<std::string> paths;
    };
    // The window is gone, by whatever road (a request, the system's close); sent once, after
    // it has left the registry.
    struct Destroyed {};
    // The window's scale factor is now `scale`; what was made in physical pixels for the old one
    // is made again.
    struct ScaleChanged {
        double scale = 1.0;
    };
    struct Other {};
    std::variant<Moved, FilesDropped, Destroyed, ScaleChanged, Other> kind;
};

// ---- Page commands -------------------------------------------------------------------------

// The backend's side of one command's answer. Called at most once, from any thread.
class CommandReplier {
  public:
    virtual ~CommandReplier() = default;
    virtual void reply(Result<Json> answer) = 0;
};

// One command sent by a page: its name, its argument object and the window whose page sent it.
// Movable; the first reply wins, later ones are ignored. A message dropped unanswered answers
// the page with an error so that no promise stays pending for ever.
class CommandMessage {
  public:
    CommandMessage(std::string name, Json arguments, Window caller,
                   std::shared_ptr<CommandReplier> replier);
    CommandMessage(CommandMessage&&) noexcept;
    CommandMessage& operator=(CommandMessage&&) noexcept;
    CommandMessage(const CommandMessage&) = delete;
    CommandMessage& operator=(const CommandMessage&) = delete;
    ~CommandMessage();

    const std::string& name() const { return name_; }
    const Json& arguments() const { return arguments_; }
    const Window& caller() const { return caller_; }
    bool answered() const { return replier_ == nullptr; }
    void answer(Result<Json> value);

  private:
    std::string name_;
    Json arguments_;
    Window caller_;
    std::shared_ptr<CommandReplier> replier_;
};

// Typed argument readers. A missing key or a value of the wrong type gives the shell's error text,
// which names the argument and the command.
Result<Window> take_calling_window(const CommandMessage& message);
Result<std::string> take_text_argument(const CommandMessage& message, std::string_view key);
// A JSON integer written without fraction or exponent, 0 to 4294967295.
Result<std::uint32_t> take_u32_argument(const CommandMessage& message, std::string_view key);
// A JSON array of integers 0 to 255.
Result<std::vector<std::uint8_t>> take_byte_list_argument(const CommandMessage& message,
                                                          std::string_view key);
// The error text for an argument the command lacks, the same for every reader.
std::string missing_key_text(const CommandMessage& message, std::string_view key);

void reply_to_command(CommandMessage& message, Result<Json> answer);
void reply_with_text(CommandMessage& message, std::string text);
void reply_with_nothing(CommandMessage& message);
// Tells the page that no such command exists.
void decline_command(CommandMessage& message);
std::string no_such_command_text(std::string_view name);
// The display text of a shell error (errors already travel as display text).
inline const std::string& describe_framework_error(const std::string& error) {
    return error;
}

// ---- Menus and tray -------------------------------------------------------------------------

// One element of a native menu. Made by the backend; `native` is the backend's own object, which
// a backend may make only when the element is put into a menu. The plain fields describe it for
// everyone else.
struct MenuNode {
    enum class Kind { item, check_item, separator, submenu, menu };
    Kind kind = Kind::item;
    std::string id;  // items only
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::vector<std::shared_ptr<MenuNode>> children;  // submenu and menu
    std::uint64_t generation = 0;  // order of making; the oldest element of a tree dates it
    std::shared_ptr<void> native;
};
using MenuElement = std::shared_ptr<MenuNode>;

struct RgbaImage {
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class App;
using MenuEventHandler = std::function<void(App& app, const std::string& id)>;
// Whether a tray host shows the icon: a desktop may have none (stock GNOME, a bare window
// manager), and one may come or go while the program runs.
using TrayShownHandler = std::function<void(App& app, bool shown)>;

struct TrayIconDescription {
    std::string id;
    std::optional<RgbaImage> icon;
    std::string tooltip;
    MenuElement menu;
    bool menu_on_left_click = false;
    // Receives the id of every native menu choice of the application, page menus included.
    MenuEventHandler on_menu_event;
    // On the main thread: once when the icon is installed (not shown yet), then whenever that
    // changes.
    TrayShownHandler on_shown_changed;
};

class TrayIcon {
  public:
    TrayIcon() = default;
    explicit TrayIcon(std::string id) : id_(std::move(id)) {}
    const std::string& id() const { return id_; }

  private:
    std::string id_;
};

// ---- Handlers the program installs ----------------------------------------------------------

using CommandDispatcher = std::function<void(App& app, CommandMessage message)>;
using WindowEventHandler =
    std::function<void(App& app, const Window& window, const WindowEvent& event)>;
using SetupHook = std::function<Status(App& app)>;
using SecondInstanceCallback =
    std::function<void(App& app, std::vector<std::string> args, std::string cwd)>;
using FilePickedCallback = std::function<void(App app, std::optional<std::string> path)>;
// Called on the main thread after monitors were added, removed or resized.
using ScreensChangedHandler = std::function<void(App& app)>;

// ---- The backend ----------------------------------------------------------------------------

// What a platform implements. Only `App` calls it, once it has applied the rules every backend
// shares (valid labels and event names); a backend does the platform's part alone. Calls may
// come from any thread; the backend carries window, menu and tray work to its main thread (one
// FIFO queue: commands not waited for, queries waited for; in place when already on the main
// thread). The window registry is readable from any thread without the main thread.
class Backend {
  public:
    virtual ~Backend() = default;

  protected:
    friend class App;

    ShowSignal shows_;  // bumped by App, for every backend alike

    virtual std::vector<std::pair<std::string, Window>> list_page_windows_impl() = 0;
    virtual std::optional<Window> find_page_window_impl(std::string_view label) = 0;
    virtual Result<Window> create_page_window_impl(const WindowDescription& description) = 0;
    virtual Status move_window_to_impl(const Window& window, PhysicalPosition position) = 0;
    virtual Result<PhysicalPosition> query_window_position_impl(const Window& window) = 0;
    virtual Result<bool> query_window_visible_impl(const Window& window) = 0;
    virtual Result<double> query_window_scale_impl(const Window& window) = 0;
    virtual Result<CursorPosition> query_cursor_position_impl() = 0;
    // The monitors, the primary one first.
    virtual Result<std::vector<Monitor>> query_monitors_impl() = 0;
    virtual Status show_window_impl(const Window& window) = 0;
    virtual Status hide_window_impl(const Window& window) = 0;
    virtual Status destroy_window_impl(const Window& window) = 0;
    virtual Status set_window_input_shape_impl(const Window& window,
                                               std::vector<PhysicalRect> shape) = 0;
    virtual Status send_event_to_window_impl(std::string_view label, std::string_view event,
                                             const Json& payload) = 0;

    virtual Result<MenuElement> make_menu_node_impl(MenuNode node) = 0;
    virtual Status install_tray_icon_impl(TrayIconDescription description) = 0;
    virtual std::optional<TrayIcon> find_tray_icon_impl(std::string_view id) = 0;
    virtual Status replace_tray_menu_impl(const TrayIcon& icon, const MenuElement& menu) = 0;
    virtual Status set_page_menu_tail_impl(std::vector<MenuElement> items) = 0;

    virtual Status show_message_dialog_impl(std::string title, std::string text) = 0;
    virtual Status choose_file_to_open_impl(std::string title, std::string filter_name,
                                            std::vector<std::string> extensions,
                                            FilePickedCallback on_answer) = 0;
    virtual Status open_in_default_browser_impl(std::string url) = 0;
    virtual void quit_application_impl(int exit_code) = 0;

    virtual Result<std::string> config_folder_impl() = 0;
    virtual std::vector<std::string> command_line_arguments_impl() = 0;
    // Runs `task` on the asynchronous runtime's workers.
    virtual void spawn_task_impl(std::function<void()> task) = 0;
};

// ---- The application handle -----------------------------------------------------------------

// The program's handle to the shell. Any thread may hold and copy one.
class App {
  public:
    App(std::shared_ptr<Backend> backend, std::shared_ptr<StateRegistry> state);

    App clone_application_handle() const { return *this; }

    template <class T>
    void register_state(std::shared_ptr<T> value) const {
        state_->put(std::move(value));
    }
    // The one value of type T; the process ends when it was never registered.
    template <class T>
    T& lookup_state() const {
        return state_->get<T>();
    }

    std::vector<std::pair<std::string, Window>> list_page_windows() const;
    std::optional<Window> find_page_window(std::string_view label) const;
    // Off the main thread this returns before the window exists; later requests act on it.
    Result<Window> create_page_window(const WindowDescription& description) const;
    Status move_window_to(const Window& window, PhysicalPosition position) const;
    Result<PhysicalPosition> query_window_position(const Window& window) const;
    Result<bool> query_window_visible(const Window& window) const;
    Result<double> query_window_scale(const Window& window) const;
    Result<CursorPosition> query_cursor_position() const;
    Result<std::vector<Monitor>> query_monitors() const;
    Status show_window(const Window& window) const;
    // How many times a window was asked to show (or made visible), for a thread that has
    // nothing to do while no window is shown: it reads the count, then waits for it to move on.
    std::uint64_t window_show_count() const;
    // Returns once the count is past `seen`, or after `timeout_ms`; from any thread.
    void wait_for_window_show(std::uint64_t seen, int timeout_ms) const;
    Status hide_window(const Window& window) const;
    Status destroy_window(const Window& window) const;
    // Where the window takes mouse input: these rectangles, physical pixels from its outer
    // top-left corner; everywhere else input passes through to whatever lies below. None: it
    // takes no input at all. Lasts until the next call, across hiding and showing.
    Status set_window_input_shape(const Window& window, std::vector<PhysicalRect> shape) const;
    Status check_event_name(std::string_view event) const;
    // To every page and listener whose window has `label`; a label without a window is fine.
    Status send_event_to_window(std::string_view label, std::string_view event,
                                const Json& payload) const;

    Result<MenuElement> make_menu_item(std::string id, std::string text, bool enabled) const;
    Result<MenuElement> make_check_menu_item(std::string id, std::string text, bool enabled,
                                             bool checked) const;
    Result<MenuElement> make_menu_separator() const;
    Result<MenuElement> make_submenu(std::string text, bool enabled,
                                     std::vector<MenuElement> items) const;
    Result<MenuElement> make_menu(std::vector<MenuElement> items) const;
    Status install_tray_icon(TrayIconDescription description) const;
    std::optional<TrayIcon> find_tray_icon(std::string_view id) const;
    Status replace_tray_menu(const TrayIcon& icon, const MenuElement& menu) const;
    // The items that every page menu opened from now on ends with, after the page's own; none
    // at first. Their choices reach the application's menu handler, as every menu choice does.
    Status set_page_menu_tail(std::vector<MenuElement> items) const;

    // Non-modal information box with one OK button; returns without waiting for the user.
    Status show_message_dialog(std::string title, std::string text) const;
    // Starts in the user's home folder; the answer arrives on a thread of its own.
    Status choose_file_to_open(std::string title, std::string filter_name,
                               std::vector<std::string> extensions,
                               FilePickedCallback on_answer) const;
    Status open_in_default_browser(std::string url) const;
    void quit_application(int exit_code) const;

    // The per-user folder: the user's configuration folder joined with the application id.
    Result<std::string> config_folder() const;
    std::vector<std::string> command_line_arguments() const;

    // Runs `body` on the asynchronous runtime; it answers `message` with what it returns.
    void spawn_command_task(
        CommandMessage message,
        std::function<Result<Json>(App& app, CommandMessage& message)> body) const;

  private:
    std::shared_ptr<Backend> backend_;
    std::shared_ptr<StateRegistry> state_;
};

// A detached thread with the default stack; the process ends when the system refuses it.
void start_worker_thread(std::function<void()> body);
// Sleeps the calling thread for at least `milliseconds`.
void pause_thread(int milliseconds);

}  // namespace shell
