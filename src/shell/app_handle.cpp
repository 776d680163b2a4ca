/*
 * Gives App its behaviour as a thin handle over a shared Backend: nearly every method forwards to
 * the matching *_impl call, adding only name checks and bookkeeping. Window labels and event names
 * are checked here before the backend sees them. The menu builders fill a MenuNode of one kind and
 * let the backend make the element. Window shows are counted in the backend's shows_ counter so
 * other code can wait for one, and spawn_command_task runs a command body on a backend task and
 * answers the message with its result.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "shell/shell.h"

namespace shell {

// Only the label is set; every other field keeps the default that WindowDescription gives it.
WindowDescription default_window_description(std::string label) {
    WindowDescription description;
    description.label = std::move(label);
    return description;
}

namespace {

// Window labels and event names: non-empty, ASCII letters, digits and - / : _
bool is_valid_name(std::string_view name) {
    // Bytes are tested as unsigned, so each byte of a multi-byte UTF-8 character lies above 'z'
    // and fails: "pet/main-1" passes, while "pet main" fails on the space.
    auto allowed = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '/' || c == ':' || c == '_';
    };
    return !name.empty() && std::ranges::all_of(name, allowed);
}

}  // namespace

bool is_valid_window_label(std::string_view label) {
    return is_valid_name(label);
}

// Copies of an App share the same backend and state registry through these shared pointers, which
// is what lets spawn_command_task hand a copy to another task.
App::App(std::shared_ptr<Backend> backend, std::shared_ptr<StateRegistry> state)
    : backend_(std::move(backend)), state_(std::move(state)) {}

std::vector<std::pair<std::string, Window>> App::list_page_windows() const {
    return backend_->list_page_windows_impl();
}
std::optional<Window> App::find_page_window(std::string_view label) const {
    return backend_->find_page_window_impl(label);
}
Result<Window> App::create_page_window(const WindowDescription& description) const {
    // The label is checked before the backend is asked, so an invalid label never creates anything
    // and the error names the label.
    if (!is_valid_window_label(description.label)) {
        return fail("window label `" + description.label +
                    "` is invalid: only letters, digits and - / : _ are allowed");
    }
    auto made = backend_->create_page_window_impl(description);
    // The show counter moves only for a window that was made and asked to be visible; a hidden one
    // is counted later, when show_window runs.
    if (made && description.visible)
        backend_->shows_.bump();
    return made;
}
Status App::move_window_to(const Window& window, PhysicalPosition position) const {
    return backend_->move_window_to_impl(window, position);
}
Result<PhysicalPosition> App::query_window_position(const Window& window) const {
    return backend_->query_window_position_impl(window);
}
Result<bool> App::query_window_visible(const Window& window) const {
    return backend_->query_window_visible_impl(window);
}
Result<double> App::query_window_scale(const Window& window) const {
    return backend_->query_window_scale_impl(window);
}
Result<CursorPosition> App::query_cursor_position() const {
    return backend_->query_cursor_position_impl();
}
Result<std::vector<Monitor>> App::query_monitors() const {
    return backend_->query_monitors_impl();
}
Status App::show_window(const Window& window) const {
    auto shown = backend_->show_window_impl(window);
    // Also on failure: a waiter only looks again, and a missed show would leave it asleep.
    backend_->shows_.bump();
    return shown;
}
// The counter lives in the backend, so every App copy reads and waits on the same count; a caller
// passes a count it read earlier as `seen`.
std::uint64_t App::window_show_count() const {
    return backend_->shows_.count();
}
void App::wait_for_window_show(std::uint64_t seen, int timeout_ms) const {
    backend_->shows_.wait_past(seen, timeout_ms);
}
Status App::hide_window(const Window& window) const {
    return backend_->hide_window_impl(window);
}
Status App::destroy_window(const Window& window) const {
    return backend_->destroy_window_impl(window);
}
Status App::set_window_input_shape(const Window& window, std::vector<PhysicalRect> shape) const {
    return backend_->set_window_input_shape_impl(window, std::move(shape));
}

// An empty name gets its own message first, though is_valid_name would refuse it too; a name such
// as "pet moved" fails on its space.
Status App::check_event_name(std::string_view event) const {
    if (event.empty())
        return fail("invalid event name: it must not be empty");
    if (!is_valid_name(event)) {
        return fail("invalid event name `" + std::string(event) +
                    "`: only letters, digits and - / : _ are allowed");
    }
    return ok();
}

Status App::send_event_to_window(std::string_view label, std::string_view event,
                                 const Json& payload) const {
    // Only the event name is checked here; the label goes to the backend unchecked, and a refused
    // name returns before any send is tried.
    if (auto checked = check_event_name(event); !checked)
        return checked;
    return backend_->send_event_to_window_impl(label, event, payload);
}

// Each builder sets only the fields of its own kind, so a separator carries no id or text and a
// menu only children; the backend decides how a node becomes an element.
Result<MenuElement> App::make_menu_item(std::string id, std::string text, bool enabled) const {
    MenuNode node;
    node.kind = MenuNode::Kind::item;
    node.id = std::move(id);
    node.text = std::move(text);
    node.enabled = enabled;
    return backend_->make_menu_node_impl(std::move(node));
}
Result<MenuElement> App::make_check_menu_item(std::string id, std::string text, bool enabled,
                                              bool checked) const {
    MenuNode node;
    node.kind = MenuNode::Kind::check_item;
    node.id = std::move(id);
    node.text = std::move(text);
    node.enabled = enabled;
    node.checked = checked;
    return backend_->make_menu_node_impl(std::move(node));
}
Result<MenuElement> App::make_menu_separator() const {
    MenuNode node;
    node.kind = MenuNode::Kind::separator;
    return backend_->make_menu_node_impl(std::move(node));
}
Result<MenuElement> App::make_submenu(std::string text, bool enabled,
                                      std::vector<MenuElement> items) const {
    MenuNode node;
    node.kind = MenuNode::Kind::submenu;
    node.text = std::move(text);
    node.enabled = enabled;
    node.children = std::move(items);
    return backend_->make_menu_node_impl(std::move(node));
}
Result<MenuElement> App::make_menu(std::vector<MenuElement> items) const {
    MenuNode node;
    node.kind = MenuNode::Kind::menu;
    node.children = std::move(items);
    return backend_->make_menu_node_impl(std::move(node));
}
Status App::install_tray_icon(TrayIconDescription description) const {
    return backend_->install_tray_icon_impl(std::move(description));
}
std::optional<TrayIcon> App::find_tray_icon(std::string_view id) const {
    return backend_->find_tray_icon_impl(id);
}
Status App::replace_tray_menu(const TrayIcon& icon, const MenuElement& menu) const {
    return backend_->replace_tray_menu_impl(icon, menu);
}
Status App::set_page_menu_tail(std::vector<MenuElement> items) const {
    return backend_->set_page_menu_tail_impl(std::move(items));
}

Status App::show_message_dialog(std::string title, std::string text) const {
    return backend_->show_message_dialog_impl(std::move(title), std::move(text));
}
Status App::choose_file_to_open(std::string title, std::string filter_name,
                                std::vector<std::string> extensions,
                                FilePickedCallback on_answer) const {
    return backend_->choose_file_to_open_impl(std::move(title), std::move(filter_name),
                                              std::move(extensions), std::move(on_answer));
}
Status App::open_in_default_browser(std::string url) const {
    return backend_->open_in_default_browser_impl(std::move(url));
}
void App::quit_application(int exit_code) const {
    backend_->quit_application_impl(exit_code);
}

Result<std::string> App::config_folder() const {
    return backend_->config_folder_impl();
}
std::vector<std::string> App::command_line_arguments() const {
    return backend_->command_line_arguments_impl();
}

void App::spawn_command_task(
    CommandMessage message,
    std::function<Result<Json>(App& app, CommandMessage& message)> body) const {
    // The task owns the message (and so the page's pending promise) until it has answered.
    auto owned = std::make_shared<CommandMessage>(std::move(message));
    // The copy keeps a handle that shares backend and state after this call returns. The message
    // is answered once with whatever the body returns; if the task is destroyed without running,
    // the last owner's destructor answers it as dropped unanswered.
    App app = *this;
    backend_->spawn_task_impl([app, owned, body = std::move(body)]() mutable {
        auto answer = body(app, *owned);
        owned->answer(std::move(answer));
    });
}

// The thread is detached, so nothing can join it or learn when it ends; the body must own or share
// everything it touches, since the caller may have returned long before it runs.
void start_worker_thread(std::function<void()> body) {
    // std::thread throws when the system refuses; uncaught, that ends the process at once.
    std::thread(std::move(body)).detach();
}

// A zero or negative count returns at once.
void pause_thread(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace shell
