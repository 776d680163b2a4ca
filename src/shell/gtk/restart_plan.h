// What the program does when its engine aborts it because a process the engine was starting
// died before it had reported itself: whether it starts again over itself, after how long, and
// with which arguments and environment. Plain values, so that it can be tested without a display.
//
// WebKitGTK learns the id of each web (or network) process it starts from a socket that the new
// process writes to first thing; when the process dies before that, the engine's process
// launcher calls g_error() and the program ends. Web processes killed at a steady rhythm (by a
// user, or by memory pressure) sooner or later die in that window. The program is then started
// again over itself, as if the user had started it: every pet comes back where it stood.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::gtk {

// Whether a fatal message of the engine is one of those its process launcher raises when a
// process it started went away before reporting its id.
bool is_engine_launch_abort(std::string_view message);

// Whether a child process (by its name, as /proc/<pid>/stat shows it) is one of the engine's own:
// a web, network or GPU process, or the sandbox and bus proxy that start them.
bool is_engine_helper(std::string_view name);

// The name and the parent of a process, from the line of its /proc/<pid>/stat.
struct ProcessStat {
    std::string name;
    long parent = 0;
};
std::optional<ProcessStat> parse_process_stat(std::string_view line);

// A time on the steady clock (CLOCK_MONOTONIC, the same for every process of the machine, and
// across an exec), in milliseconds since its epoch.
using SteadyMillis = std::chrono::milliseconds;

// What one run of the program hands the next across a restart.
struct RestartMemory {
    // When the engine last showed that it works (a page asked for its files, or a web process it
    // had started ended); the first start of the program counts as such a sign.
    SteadyMillis last_alive{0};
    // Restarts since then.
    int restarts = 0;

    bool operator==(const RestartMemory&) const = default;
};

std::string encode_restart_memory(const RestartMemory& memory);
// Nothing when the text is not what encode_restart_memory makes, or names a time after `now`.
std::optional<RestartMemory> decode_restart_memory(std::string_view text, SteadyMillis now);

struct RestartDecision {
    bool restart = false;
    std::chrono::milliseconds wait{0};  // before the new run starts
    RestartMemory carried;              // what the new run starts with
};

// The first restart after a sign of life is at once; each restart that follows with no sign of
// life between them waits twice as long as the one before, up to a ceiling, so a restart never
// spins; when the engine has shown no sign of life for GIVE_UP, it cannot start here (a sandbox
// that cannot be made, say) and the program ends as the engine wants.
struct RestartPacing {
    static constexpr std::chrono::seconds GIVE_UP{60};
    static constexpr std::chrono::milliseconds FIRST_WAIT{250};
    static constexpr std::chrono::milliseconds LONGEST_WAIT{8000};
};
RestartDecision decide_restart(const RestartMemory& memory, SteadyMillis now);

// The arguments of the new run: the program's path and the options the toolkit took from the
// command line (a display, say), in their order. `original` is the command line as the program
// got it and `left` what the toolkit left of it. The program's own arguments are left out: they
// name pet files, imported already by the run that ends, and a restart must not import them again.
std::vector<std::string> restart_arguments(const std::vector<std::string>& original,
                                           const std::vector<std::string>& left);

// The environment of the new run: `environment` ("NAME=value" entries) without the variables the
// shell set for its engine (`engine_names`: the new run sets them again, and must not take them
// for the user's) and without an earlier `marker`, then `marker` set to `marker_value`.
std::vector<std::string> restart_environment(const std::vector<std::string>& environment,
                                             const std::vector<std::string>& engine_names,
                                             std::string_view marker,
                                             std::string_view marker_value);

}  // namespace shell::gtk
