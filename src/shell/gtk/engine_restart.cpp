#include "shell/gtk/engine_restart.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/engine_environment.h"
#include "shell/gtk/restart_plan.h"

namespace shell::gtk {

namespace {

// Carries the restart memory from one run to the next; the new run takes it out at once.
constexpr const char* MARKER = "WEBVIEW_SHELL_RESTART";

struct RestartState {
    std::vector<std::string> original;
    std::vector<std::string> left;
    std::atomic<long long> last_alive{0};
    std::atomic<int> restarts{0};
    std::atomic<GApplication*> application{nullptr};
};

// Never destroyed: the log writer may run while the process ends.
RestartState& state() {
    static auto* kept = new RestartState;
    return *kept;
}

SteadyMillis now_millis() {
    return std::chrono::duration_cast<SteadyMillis>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::string_view message_of(const GLogField* fields, gsize count) {
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "MESSAGE") != 0 || !fields[i].value)
            continue;
        const auto* text = static_cast<const char*>(fields[i].value);
        return fields[i].length < 0 ? std::string_view(text)
                                    : std::string_view(text, static_cast<size_t>(fields[i].length));
    }
    return {};
}

// The name goes before the new run asks for it, so that it starts as the one instance and not as
// a second launch handing over to this dying one.
void give_up_instance_name() {
    GApplication* application = state().application.load();
    if (!application)
        return;
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    const gchar* name = g_application_get_application_id(application);
    if (!bus || !name)
        return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
        nullptr);
    if (reply)
        g_variant_unref(reply);
}

// The engine's processes are ended and reaped here: the new run would never reap them, and a
// process still starting must not outlive the run that started it.
void end_engine_helpers() {
    const pid_t self = getpid();
    std::vector<pid_t> ended;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
            if (pid <= 0)
                continue;
            std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
            std::string stat;
            std::getline(file, stat);
            auto process = parse_process_stat(stat);
            if (!process || process->parent != self || !is_engine_helper(process->name))
                continue;
            kill(pid, SIGKILL);
            ended.push_back(pid);
        }
        closedir(proc);
    }
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    for (pid_t pid : ended) {
        // The engine's own reaper may take it first (then waitpid fails at once).
        while (waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
}

// Nothing of this run's descriptors (the display, the session bus, the engine's sockets) reaches
// the new one, whatever flags their makers gave them.
void close_on_exec_from(unsigned first) {
    if (close_range(first, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    DIR* descriptors = opendir("/proc/self/fd");
    if (!descriptors)
        return;
    const int own = dirfd(descriptors);
    while (const dirent* entry = readdir(descriptors)) {
        const int fd = std::atoi(entry->d_name);
        if (fd < static_cast<int>(first) || fd == own)
            continue;
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(descriptors);
}

// Returns only when the new run could not be started.
void start_again(const RestartDecision& decision) {
    RestartState& restart = state();
    std::vector<std::string> arguments = restart_arguments(restart.original, restart.left);
    if (arguments.empty())
        return;
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    environment = restart_environment(environment, engine_environment_names(), MARKER,
                                      encode_restart_memory(decision.carried));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    give_up_instance_name();
    end_engine_helpers();
    close_on_exec_from(3);
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    std::fflush(nullptr);
    if (decision.wait.count() > 0)
        std::this_thread::sleep_for(decision.wait);
    // The same program, also if its file has been replaced or removed since it started.
    execve("/proc/self/exe", argv.data(), envp.data());
}

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer data) {
    if ((level & G_LOG_LEVEL_ERROR) && is_engine_launch_abort(message_of(fields, count))) {
        RestartState& restart = state();
        const RestartMemory memory{SteadyMillis{restart.last_alive.load()},
                                   restart.restarts.load()};
        const RestartDecision decision = decide_restart(memory, now_millis());
        if (decision.restart) {
            // The engine's line goes where it always went, without the abort that follows it.
            if (g_log_writer_is_journald(fileno(stderr)))
                g_log_writer_journald(level, fields, count, data);
            else
                g_log_writer_standard_streams(level, fields, count, data);
            start_again(decision);
            // The message is fatal: GLib ends the program once this returns.
            return G_LOG_WRITER_HANDLED;
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void install_engine_restart(int argc, char** argv) {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RestartState& restart = state();
    restart.original.assign(argv, argv + argc);
    restart.left = restart.original;
    RestartMemory memory{now_millis(), 0};
    if (const char* handed = g_getenv(MARKER)) {
        if (auto carried = decode_restart_memory(handed, now_millis()))
            memory = *carried;
        g_unsetenv(MARKER);
    }
    restart.last_alive = memory.last_alive.count();
    restart.restarts = memory.restarts;
    g_log_set_writer_func(write_log, nullptr, nullptr);
}

void engine_restart_arguments_left(int argc, char** argv) {
    state().left.assign(argv, argv + argc);
}

void engine_restart_application(GApplication* application) {
    state().application = application;
}

void note_engine_alive() {
    RestartState& restart = state();
    restart.last_alive = now_millis().count();
    restart.restarts = 0;
}

}  // namespace shell::gtk
