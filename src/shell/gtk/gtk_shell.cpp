// Building the shell on GtkApplication (single instance over the session bus) and running its
// loop. The setup hook runs once, from the first launch's own command line, when the loop is
// ready; hand-overs from later launches wait until it has finished.
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/engine_environment.h"
#include "shell/gtk/engine_restart.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "shell/gtk/backend/gtk_backend.h"

namespace shell::gtk {

namespace {

struct HandOver {
    std::vector<std::string> arguments;
    std::string cwd;
};

}  // namespace

// What the loop's callbacks need, owned by the Application.
struct Running {
    std::shared_ptr<GtkBackend> backend;
    GObjectPtr<GtkApplication> application;
    SetupHook setup_hook;
    SecondInstanceCallback on_second_instance;
    std::vector<std::string> arguments;
    bool setup_started = false;
    bool setup_done = false;
    std::deque<HandOver> waiting;

    ~Running() {
        if (!application)
            return;
        engine_restart_application(nullptr);
        // Handles the backend gave out may outlive the application; they must not reach it.
        g_signal_handlers_disconnect_by_data(application.get(), this);
        backend->set_application(nullptr);
    }
};

namespace {

void hand_over(Running& running, HandOver handed) {
    if (!running.on_second_instance)
        return;
    App app = running.backend->make_app();
    running.on_second_instance(app, std::move(handed.arguments), std::move(handed.cwd));
}

void run_setup(Running& running) {
    running.setup_started = true;
    if (running.setup_hook) {
        App app = running.backend->make_app();
        auto done = running.setup_hook(app);
        if (!done) {
            std::fprintf(stderr, "error while running %s: %s\n",
                         running.backend->context().product_name.c_str(), done.error().c_str());
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    }
    running.setup_done = true;
    while (!running.waiting.empty()) {
        HandOver next = std::move(running.waiting.front());
        running.waiting.pop_front();
        hand_over(running, std::move(next));
    }
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto& running = *static_cast<Running*>(data);
    if (!g_application_command_line_get_is_remote(command_line)) {
        if (!running.setup_started)
            run_setup(running);
        return 0;
    }
    HandOver handed;
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    for (int i = 0; i < argc; ++i)
        handed.arguments.emplace_back(argv[i]);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    handed.cwd = cwd ? cwd : "";
    if (!running.setup_done) {
        running.waiting.push_back(std::move(handed));
    } else {
        hand_over(running, std::move(handed));
    }
    return 0;
}

}  // namespace

Application::Application(std::unique_ptr<Running> running) : running_(std::move(running)) {}
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;
Application::~Application() = default;

App Application::app() const {
    return running_->backend->make_app();
}

int Application::run() {
    GApplication* application = G_APPLICATION(running_->application.get());
    // The program lives on with only its tray icon while no window is open.
    g_application_hold(application);
    std::vector<char*> argv;
    for (std::string& argument : running_->arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    g_application_run(application, static_cast<int>(argv.size() - 1), argv.data());
    running_->backend->loop_stopped();
    return running_->backend->exit_code();
}

Result<Application> build_application(ApplicationBuilder builder, ShellContext context, int argc,
                                      char** argv) {
    install_engine_restart(argc, argv);
    prepare_engine_environment();
    // Pets place their windows and read the global pointer, which only X11 allows.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv))
        return fail("cannot open the X11 display");
    engine_restart_arguments_left(argc, argv);
    if (!g_application_id_is_valid(context.app_identifier.c_str())) {
        return fail("invalid application identifier `" + context.app_identifier + "`");
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i]);

    auto running = std::make_unique<Running>();
    running->arguments = arguments;
    running->setup_hook = std::move(builder.setup_hook);
    running->on_second_instance = std::move(builder.on_second_instance);
    std::string identifier = context.app_identifier;
    running->backend =
        std::make_shared<GtkBackend>(std::move(context), builder.state, std::move(arguments));
    running->backend->install_handlers(std::move(builder.dispatcher),
                                       std::move(builder.window_event_handler));
    running->backend->watch_screens(std::move(builder.screens_changed_handler));

    bool single_instance = false;
    for (Service service : builder.services)
        single_instance |= service == Service::single_instance;
    auto flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!single_instance)
        flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
    GtkApplication* application = gtk_application_new(identifier.c_str(), flags);
    running->application.reset(application);
    running->backend->set_application(application);
    g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), running.get());

    // The services start in their order; only the single-instance hand-over has work to do.
    for (Service service : builder.services) {
        if (service != Service::single_instance)
            continue;
        GError* raw = nullptr;
        // Without a session bus this still succeeds, as a primary instance with no hand-over.
        gboolean registered = g_application_register(G_APPLICATION(application), nullptr, &raw);
        GErrorPtr error(raw);
        if (!registered) {
            return fail(std::string("single-instance registration failed: ") +
                        (error ? error->message : "unknown error"));
        }
        if (g_application_get_is_remote(G_APPLICATION(application))) {
            // Hands this launch's arguments and working folder to the running instance.
            g_application_run(G_APPLICATION(application), argc, argv);
            std::fflush(nullptr);
            std::exit(0);
        }
        engine_restart_application(G_APPLICATION(application));
    }
    return Application(std::move(running));
}

}  // namespace shell::gtk
