/*
 * Implements the shell's backend calls in memory for tests: windows live in a map keyed by label,
 * and most calls append a short text entry to a log that tests read back. One mutex guards the
 * state; each _impl method holds it for the work it does, and the public accessors return copies
 * under it, so tests can read while worker tasks run. Most calls first check for an injected
 * failure for their operation and return that message instead of acting. Tasks run inline or on
 * threads that wait_for_tasks and the destructor join, and make_command builds messages whose
 * replies land in a shared Captured.
 */
#include "fake_backend.h"

#include <filesystem>
#include <random>

namespace fake {

using shell::fail;

// A function-local mutex serializes callers so the one generator is never used from two threads at
// once. Names are nubbly-test- plus a number below one billion, and a fresh name is tried whenever
// creating the directory does not succeed, for instance when the name is already taken.
std::string make_temp_dir() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static std::mt19937_64 rng{std::random_device{}()};
    for (;;) {
        auto path = std::filesystem::temp_directory_path() /
                    ("nubbly-test-" + std::to_string(rng() % 1000000000ull));
        std::error_code ec;
        if (std::filesystem::create_directory(path, ec))
            return path.string();
    }
}

// Uses the error_code overload so a missing path or a failed removal neither throws nor stops the
// caller; errors are dropped.
void remove_tree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

namespace {
// Stores each reply under Captured's mutex, replacing any earlier one; holding a shared_ptr keeps
// Captured alive even if the reply comes from a task thread after the test has dropped its copy.
class CapturingReplier : public shell::CommandReplier {
  public:
    explicit CapturingReplier(std::shared_ptr<Captured> c) : captured_(std::move(c)) {}
    void reply(shell::Result<shell::Json> answer) override {
        std::lock_guard lock(captured_->mutex);
        captured_->answer = std::move(answer);
    }

  private:
    std::shared_ptr<Captured> captured_;
};
}  // namespace

shell::CommandMessage make_command(std::string name, shell::Json arguments, shell::Window caller,
                                   std::shared_ptr<Captured> captured) {
    return shell::CommandMessage(std::move(name), std::move(arguments), std::move(caller),
                                 std::make_shared<CapturingReplier>(std::move(captured)));
}

FakeBackend::FakeBackend() = default;

// Tasks are joined first so none of them touches the backend after it is gone; the temporary
// folder is removed only when config_folder made it.
FakeBackend::~FakeBackend() {
    wait_for_tasks();
    if (!owned_temp_dir_.empty())
        remove_tree(owned_temp_dir_);
}

std::ostream& operator<<(std::ostream& out, Operation op) {
    static constexpr const char* names[] = {
        "create",       "move",   "position", "visible",     "scale",        "cursor", "monitors",
        "show",         "hide",   "destroy",  "input_shape", "event",        "menu",   "tray",
        "replace_menu", "dialog", "chooser",  "browser",     "config_folder"};
    // The names must stay in the order of Operation, since the enum's value indexes the array.
    return out << names[static_cast<std::size_t>(op)];
}

// Reads failures without locking; every caller already holds mutex_.
std::optional<std::string> FakeBackend::failure(Operation op) const {
    auto it = failures.find(op);
    if (it == failures.end())
        return std::nullopt;
    return it->second;
}

// Both label and id must match, so a handle kept from a destroyed window whose label was later
// reused gets nullptr: a window with id 1 destroyed and remade as id 2 leaves the old handle dead.
FakeWindow* FakeBackend::live(const shell::Window& w) {
    auto it = windows_.find(w.label());
    if (it == windows_.end() || it->second.handle.id() != w.id())
        return nullptr;
    return &it->second;
}

// Runs with mutex_ held, so on_record must not call back into any method that locks it; the hook
// sees the entry before it is appended.
void FakeBackend::record(std::string entry) {
    if (on_record)
        on_record(entry);
    log_.push_back(std::move(entry));
}

// Logs nothing and does not refuse an existing label: the entry is overwritten with a new id,
// which makes handles to the old window dead. Ids come from the same counter as
// create_page_window_impl.
shell::Window FakeBackend::add_window(const std::string& label, shell::PhysicalPosition position,
                                      bool visible, double scale) {
    std::lock_guard lock(mutex_);
    FakeWindow w;
    w.handle = shell::Window(label, next_id_++);
    w.description = shell::default_window_description(label);
    w.position = position;
    w.visible = visible;
    w.scale = scale;
    windows_[label] = w;
    return w.handle;
}

// An unknown label is ignored.
void FakeBackend::set_scale(const std::string& label, double scale) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(label); it != windows_.end())
        it->second.scale = scale;
}

std::vector<std::string> FakeBackend::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}
std::vector<SentEvent> FakeBackend::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}
std::vector<Dialog> FakeBackend::dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
}
std::optional<FakeWindow> FakeBackend::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end())
        return std::nullopt;
    return it->second;
}
std::vector<std::string> FakeBackend::window_labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (auto& [label, w] : windows_)
        labels.push_back(label);
    return labels;
}
std::optional<int> FakeBackend::quit_code() const {
    std::lock_guard lock(mutex_);
    return quit_code_;
}
shell::MenuElement FakeBackend::tray_menu() const {
    std::lock_guard lock(mutex_);
    return tray_ ? tray_->menu : nullptr;
}
std::optional<shell::TrayIconDescription> FakeBackend::tray_icon() const {
    std::lock_guard lock(mutex_);
    return tray_;
}
int FakeBackend::tray_menu_replacements() const {
    std::lock_guard lock(mutex_);
    return replacements_;
}
std::vector<shell::MenuElement> FakeBackend::page_menu_tail() const {
    std::lock_guard lock(mutex_);
    return page_menu_tail_;
}
// The optional is reset after the move so a second take returns nullopt rather than a moved-from
// callback.
std::optional<shell::FilePickedCallback> FakeBackend::take_file_chooser_callback() {
    std::lock_guard lock(mutex_);
    auto callback = std::move(chooser_);
    chooser_.reset();
    return callback;
}
std::vector<std::string> FakeBackend::opened_urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
}
// Clears the log and sent events only; dialogs, opened URLs and windows stay.
void FakeBackend::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
    events_.clear();
}
// The list is swapped out under the lock and joined outside it, so running tasks can still call
// into the backend; the loop repeats because a task may spawn further tasks into tasks_ after the
// swap.
void FakeBackend::wait_for_tasks() {
    for (;;) {
        std::vector<std::thread> running;
        {
            std::lock_guard lock(mutex_);
            running.swap(tasks_);
        }
        if (running.empty())
            return;
        for (auto& t : running)
            t.join();
    }
}

std::vector<std::pair<std::string, shell::Window>> FakeBackend::list_page_windows_impl() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, shell::Window>> list;
    for (auto& [label, w] : windows_)
        list.emplace_back(label, w.handle);
    return list;
}

std::optional<shell::Window> FakeBackend::find_page_window_impl(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end())
        return std::nullopt;
    return it->second.handle;
}

// The call is logged before the failure check, so an injected failure still shows in the log. A
// new window sits at centre when its description asks to be centred, otherwise at (0, 0), and is
// visible only if the description says so.
shell::Result<shell::Window> FakeBackend::create_page_window_impl(
    const shell::WindowDescription& d) {
    std::lock_guard lock(mutex_);
    record("create " + d.label);
    if (auto f = failure(Operation::create))
        return fail(*f);
    if (windows_.count(d.label)) {
        return fail("a window with label `" + d.label + "` already exists");
    }
    FakeWindow w;
    w.handle = shell::Window(d.label, next_id_++);
    w.description = d;
    w.position = d.centered ? centre : shell::PhysicalPosition{0, 0};
    w.visible = d.visible;
    windows_[d.label] = w;
    return w.handle;
}

// The log keeps the requested position, while adjust_move, when set, decides where the window ends
// up. A dead handle is accepted without effect.
shell::Status FakeBackend::move_window_to_impl(const shell::Window& w, shell::PhysicalPosition p) {
    std::lock_guard lock(mutex_);
    record("move " + w.label() + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    if (auto f = failure(Operation::move))
        return fail(*f);
    if (FakeWindow* fw = live(w))
        fw->position = adjust_move ? adjust_move(p) : p;
    return shell::ok();
}

// Unlike move, show and hide, a query on a dead handle fails with window not found.
shell::Result<shell::PhysicalPosition> FakeBackend::query_window_position_impl(
    const shell::Window& w) {
    std::lock_guard lock(mutex_);
    record("position " + w.label());
    if (auto f = failure(Operation::position))
        return fail(*f);
    FakeWindow* fw = live(w);
    if (!fw)
        return fail("window not found");
    return fw->position;
}

shell::Result<bool> FakeBackend::query_window_visible_impl(const shell::Window& w) {
    std::lock_guard lock(mutex_);
    record("visible " + w.label());
    if (auto f = failure(Operation::visible))
        return fail(*f);
    FakeWindow* fw = live(w);
    if (!fw)
        return fail("window not found");
    return fw->visible;
}

shell::Result<double> FakeBackend::query_window_scale_impl(const shell::Window& w) {
    std::lock_guard lock(mutex_);
    record("scale " + w.label());
    if (auto f = failure(Operation::scale))
        return fail(*f);
    FakeWindow* fw = live(w);
    if (!fw)
        return fail("window not found");
    return fw->scale;
}

shell::Result<shell::CursorPosition> FakeBackend::query_cursor_position_impl() {
    std::lock_guard lock(mutex_);
    record("cursor");
    if (auto f = failure(Operation::cursor))
        return fail(*f);
    return cursor;
}

// Not logged, unlike the other queries.
shell::Result<std::vector<shell::Monitor>> FakeBackend::query_monitors_impl() {
    std::lock_guard lock(mutex_);
    if (auto f = failure(Operation::monitors))
        return fail(*f);
    return monitors;
}

shell::Status FakeBackend::show_window_impl(const shell::Window& w) {
    std::lock_guard lock(mutex_);
    record("show " + w.label());
    if (auto f = failure(Operation::show))
        return fail(*f);
    if (FakeWindow* fw = live(w))
        fw->visible = true;
    return shell::ok();
}

shell::Status FakeBackend::hide_window_impl(const shell::Window& w) {
    std::lock_guard lock(mutex_);
    record("hide " + w.label());
    if (auto f = failure(Operation::hide))
        return fail(*f);
    if (FakeWindow* fw = live(w))
        fw->visible = false;
    return shell::ok();
}

shell::Status FakeBackend::destroy_window_impl(const shell::Window& w) {
    std::lock_guard lock(mutex_);
    record("destroy " + w.label());
    if (auto f = failure(Operation::destroy))
        return fail(*f);
    // With defer_destroy the window stays in the map, still live, until run_deferred_destroys is
    // called.
    if (defer_destroy) {
        deferred_destroys_.push_back(w);
        return shell::ok();
    }
    if (live(w))
        windows_.erase(w.label());
    return shell::ok();
}

void FakeBackend::run_deferred_destroys() {
    std::lock_guard lock(mutex_);
    for (auto& w : deferred_destroys_) {
        // Liveness is checked at run time, so a window remade under the same label in the meantime
        // is not erased.
        if (live(w))
            windows_.erase(w.label());
    }
    deferred_destroys_.clear();
}

shell::Status FakeBackend::set_window_input_shape_impl(const shell::Window& w,
                                                       std::vector<shell::PhysicalRect> shape) {
    std::lock_guard lock(mutex_);
    // The log records the number of rectangles only, not their sizes.
    record("input_shape " + w.label() + " " + std::to_string(shape.size()));
    if (auto f = failure(Operation::input_shape))
        return fail(*f);
    if (FakeWindow* fw = live(w))
        fw->input_shape = std::move(shape);
    return shell::ok();
}

shell::Status FakeBackend::send_event_to_window_impl(std::string_view label, std::string_view event,
                                                     const shell::Json& payload) {
    std::lock_guard lock(mutex_);
    // Logged with the payload dumped, as in event pet-1 probe-ping {"n":1}; the event is kept only
    // when a window has that label, yet the call succeeds either way.
    record("event " + std::string(label) + " " + std::string(event) + " " + payload.dump());
    if (auto f = failure(Operation::event))
        return fail(*f);
    if (windows_.count(std::string(label))) {
        events_.push_back({std::string(label), std::string(event), payload});
    }
    return shell::ok();
}

shell::Result<shell::MenuElement> FakeBackend::make_menu_node_impl(shell::MenuNode node) {
    std::lock_guard lock(mutex_);
    if (auto f = failure(Operation::menu))
        return fail(*f);
    // Each node takes the next number, then the smallest of its children's: children made first
    // carry lower numbers, so with children at 3 and 5 and the counter at 7 the parent gets 3.
    // replace_tray_menu_impl compares these generations.
    node.generation = next_generation_++;
    for (auto& child : node.children) {
        node.generation = std::min(node.generation, child->generation);
    }
    return std::make_shared<shell::MenuNode>(std::move(node));
}

shell::Status FakeBackend::install_tray_icon_impl(shell::TrayIconDescription description) {
    std::lock_guard lock(mutex_);
    record("install_tray " + description.id);
    if (auto f = failure(Operation::tray))
        return fail(*f);
    // Replaces any earlier tray description whole, menu included.
    tray_ = std::move(description);
    return shell::ok();
}

// Only the single installed icon can be found, and only by its id.
std::optional<shell::TrayIcon> FakeBackend::find_tray_icon_impl(std::string_view id) {
    std::lock_guard lock(mutex_);
    if (!tray_ || tray_->id != id)
        return std::nullopt;
    return shell::TrayIcon(tray_->id);
}

shell::Status FakeBackend::replace_tray_menu_impl(const shell::TrayIcon& icon,
                                                  const shell::MenuElement& menu) {
    std::lock_guard lock(mutex_);
    record("replace_tray_menu " + icon.id());
    if (auto f = failure(Operation::replace_menu))
        return fail(*f);
    if (!tray_ || tray_->id != icon.id())
        return fail("tray icon not found");
    // An older menu never replaces a newer one.
    if (tray_->menu && menu->generation < tray_->menu->generation)
        return shell::ok();
    tray_->menu = menu;
    ++replacements_;
    return shell::ok();
}

// Has no injected failure of its own and always succeeds.
shell::Status FakeBackend::set_page_menu_tail_impl(std::vector<shell::MenuElement> items) {
    std::lock_guard lock(mutex_);
    record("set_page_menu_tail " + std::to_string(items.size()));
    page_menu_tail_ = std::move(items);
    return shell::ok();
}

shell::Status FakeBackend::show_message_dialog_impl(std::string title, std::string text) {
    std::lock_guard lock(mutex_);
    record("dialog " + title);
    if (auto f = failure(Operation::dialog))
        return fail(*f);
    dialogs_.push_back({std::move(title), std::move(text)});
    return shell::ok();
}

shell::Status FakeBackend::choose_file_to_open_impl(std::string title, std::string filter_name,
                                                    std::vector<std::string> extensions,
                                                    shell::FilePickedCallback on_answer) {
    std::lock_guard lock(mutex_);
    // The entry reads, for example, chooser "Open" Pets pet json, with the title quoted and each
    // extension after the filter name.
    std::string entry = "chooser \"" + title + "\" " + filter_name;
    for (auto& e : extensions)
        entry += " " + e;
    record(entry);
    if (auto f = failure(Operation::chooser))
        return fail(*f);
    // The callback is held for the test to take and answer; a later chooser call replaces it.
    chooser_ = std::move(on_answer);
    return shell::ok();
}

shell::Status FakeBackend::open_in_default_browser_impl(std::string url) {
    std::lock_guard lock(mutex_);
    record("browser " + url);
    if (auto f = failure(Operation::browser))
        return fail(*f);
    urls_.push_back(std::move(url));
    return shell::ok();
}

// Records the exit code only; the backend keeps running and nothing is stopped.
void FakeBackend::quit_application_impl(int exit_code) {
    std::lock_guard lock(mutex_);
    record("quit " + std::to_string(exit_code));
    quit_code_ = exit_code;
}

// The hook runs before the lock is taken, so it may call other backend methods without
// deadlocking.
shell::Result<std::string> FakeBackend::config_folder_impl() {
    if (before_config_folder)
        before_config_folder();
    std::lock_guard lock(mutex_);
    if (auto f = failure(Operation::config_folder))
        return fail(*f);
    // On first use with no folder set, a temporary folder is made and the path inside it is
    // returned on every later call; only the temporary folder itself is created here, and the
    // destructor removes it.
    if (config_dir.empty()) {
        owned_temp_dir_ = make_temp_dir();
        config_dir = owned_temp_dir_ + "/app.nubblypet.NubblyPet";
    }
    return config_dir;
}

std::vector<std::string> FakeBackend::command_line_arguments_impl() {
    std::lock_guard lock(mutex_);
    return arguments;
}

// Inline tasks run on the caller's thread before this returns, with no lock held, so they can call
// the backend. Otherwise the thread starts at once and is joined by wait_for_tasks or the
// destructor.
void FakeBackend::spawn_task_impl(std::function<void()> task) {
    if (inline_tasks) {
        task();
        return;
    }
    std::lock_guard lock(mutex_);
    tasks_.emplace_back(std::move(task));
}

}  // namespace fake
