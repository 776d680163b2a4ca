// The backend's shared parts (queue, workers, application) and its answers to App, each handed
// to the part whose job it is.
#include "shell/gtk/backend/gtk_backend.h"

#include "shell/files.h"

namespace shell::gtk {

namespace {

// Threads of the pool that runs spawn_task work.
constexpr unsigned WORKER_THREADS = 4;

// Each wake-up adds one idle source, which drains the queue once and then removes itself; a later
// post adds a new one.
gboolean drain_queue(gpointer data) {
    static_cast<MainQueue*>(data)->drain();
    return G_SOURCE_REMOVE;
}

}  // namespace

// The parts are built after queue_ in member order, yet queue_ is only set in the body, so during
// their construction queue() is still empty.
GtkBackend::GtkBackend(ShellContext context, std::shared_ptr<StateRegistry> state,
                       std::vector<std::string> arguments)
    : context_(std::move(context)),
      state_(std::move(state)),
      arguments_(std::move(arguments)),
      workers_(std::make_unique<WorkerPool>(WORKER_THREADS)),
      windows_(*this),
      channel_(*this),
      page_menus_(*this),
      tray_(*this),
      dialogs_(*this),
      screens_(*this),
      window_shapes_(*this) {
    // The queue outlives the backend's users: menu elements release their widgets through it.
    auto self_queue = std::make_shared<MainQueue*>(nullptr);
    // The wake function must exist before the queue does, so it captures a shared cell that is
    // filled with the queue's address right after and is passed as the idle callback's data.
    queue_ = std::make_shared<MainQueue>(
        [self_queue] { g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, *self_queue, nullptr); });
    *self_queue = queue_.get();
    queue_->adopt_main_thread();
}

GtkBackend::~GtkBackend() = default;

void GtkBackend::install_handlers(CommandDispatcher dispatcher, WindowEventHandler window_events) {
    channel_.set_dispatcher(std::move(dispatcher));
    windows_.set_event_handler(std::move(window_events));
}

void GtkBackend::watch_screens(ScreensChangedHandler handler) {
    screens_.watch(std::move(handler));
}

App GtkBackend::make_app() {
    return App(shared_from_this(), state_);
}

// After this, a post the queue refuses makes run_command fail with LOOP_STOPPED_TEXT.
void GtkBackend::loop_stopped() {
    queue_->stop();
}

// On the main thread the body runs in place and its Status is returned; elsewhere it is posted,
// its Status is dropped, and ok() means only that it was queued.
Status GtkBackend::run_command(std::function<Status()> body) {
    if (queue_->on_main_thread())
        return body();
    if (!queue_->post([body = std::move(body)] { (void)body(); }))
        return fail(LOOP_STOPPED_TEXT);
    return ok();
}

int GtkBackend::scale_factor() {
    GdkWindow* root = gdk_get_default_root_window();
    // Without a default root window, the factor falls back to 1.
    return root ? gdk_window_get_scale_factor(root) : 1;
}

void GtkBackend::quit(int exit_code) {
    // The code is stored before the quit is posted, so it is kept even while application_ is still
    // null and the posted step does nothing.
    exit_code_.store(exit_code);
    // The posted step holds the backend alive until it has run.
    auto self = shared_from_this();
    (void)queue_->run_or_post([self] {
        if (self->application_)
            g_application_quit(G_APPLICATION(self->application_));
    });
}

// ---- Backend --------------------------------------------------------------------------------

std::vector<std::pair<std::string, Window>> GtkBackend::list_page_windows_impl() {
    return windows_.list();
}
std::optional<Window> GtkBackend::find_page_window_impl(std::string_view label) {
    return windows_.find(label);
}
Result<Window> GtkBackend::create_page_window_impl(const WindowDescription& description) {
    return windows_.create(description);
}
Status GtkBackend::move_window_to_impl(const Window& window, PhysicalPosition position) {
    return windows_.move_to(window, position);
}
Result<PhysicalPosition> GtkBackend::query_window_position_impl(const Window& window) {
    return windows_.query_position(window);
}
Result<bool> GtkBackend::query_window_visible_impl(const Window& window) {
    return windows_.query_visible(window);
}
Result<double> GtkBackend::query_window_scale_impl(const Window& window) {
    return windows_.query_scale(window);
}
Result<CursorPosition> GtkBackend::query_cursor_position_impl() {
    return screens_.query_cursor_position();
}
Result<std::vector<Monitor>> GtkBackend::query_monitors_impl() {
    return screens_.query_monitors();
}
Status GtkBackend::show_window_impl(const Window& window) {
    return windows_.show(window);
}
Status GtkBackend::hide_window_impl(const Window& window) {
    return windows_.hide(window);
}
Status GtkBackend::destroy_window_impl(const Window& window) {
    return windows_.destroy(window);
}
Status GtkBackend::set_window_input_shape_impl(const Window& window,
                                               std::vector<PhysicalRect> shape) {
    return windows_.set_input_shape(window, std::move(shape));
}
Status GtkBackend::send_event_to_window_impl(std::string_view label, std::string_view event,
                                             const Json& payload) {
    return channel_.send_event(label, event, payload);
}
Result<MenuElement> GtkBackend::make_menu_node_impl(MenuNode node) {
    return tray_.make_menu_node(std::move(node));
}
Status GtkBackend::install_tray_icon_impl(TrayIconDescription description) {
    return tray_.install(std::move(description));
}
std::optional<TrayIcon> GtkBackend::find_tray_icon_impl(std::string_view id) {
    return tray_.find(id);
}
Status GtkBackend::replace_tray_menu_impl(const TrayIcon& icon, const MenuElement& menu) {
    return tray_.replace_menu(icon, menu);
}
Status GtkBackend::set_page_menu_tail_impl(std::vector<MenuElement> items) {
    // The posted step touches page_menus_ through this, so keep holds the backend until the step
    // runs.
    return run_command([keep = shared_from_this(), this, items = std::move(items)]() mutable {
        page_menus_.set_tail(std::move(items));
        return ok();
    });
}
Status GtkBackend::show_message_dialog_impl(std::string title, std::string text) {
    return dialogs_.show_message(std::move(title), std::move(text));
}
Status GtkBackend::choose_file_to_open_impl(std::string title, std::string filter_name,
                                            std::vector<std::string> extensions,
                                            FilePickedCallback on_answer) {
    return dialogs_.choose_file_to_open(std::move(title), std::move(filter_name),
                                        std::move(extensions), std::move(on_answer));
}
Status GtkBackend::open_in_default_browser_impl(std::string url) {
    return dialogs_.open_in_default_browser(std::move(url));
}
void GtkBackend::quit_application_impl(int exit_code) {
    quit(exit_code);
}
Result<std::string> GtkBackend::config_folder_impl() {
    const gchar* base = g_get_user_config_dir();
    // A missing or empty user configuration folder fails rather than producing a path relative to
    // the working folder.
    if (!base || !*base)
        return fail("no configuration folder");
    return join_path(base, context_.app_identifier);
}
std::vector<std::string> GtkBackend::command_line_arguments_impl() {
    return arguments_;
}
void GtkBackend::spawn_task_impl(std::function<void()> task) {
    workers_->spawn(std::move(task));
}

}  // namespace shell::gtk
