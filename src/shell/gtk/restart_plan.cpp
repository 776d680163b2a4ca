/*
 * Pure helpers behind a self-restart: recognising the engine's fatal launch messages and its
 * helper processes, reading a name and parent id from a /proc stat line, and carrying the restart
 * memory across exec as "last_alive:restarts" text. They also pace restarts and rebuild the
 * command line and environment for the new run. Nothing here touches the system: callers pass in
 * lines, times and vectors. decode_restart_memory reads what encode_restart_memory wrote in the
 * previous run.
 */
#include "shell/gtk/restart_plan.h"

#include <algorithm>
#include <charconv>

namespace shell::gtk {

namespace {

// The messages of WebKitGTK's process launcher (ProcessLauncherGLib.cpp) and of the reading of
// the new process's id (IPC::readPIDFromPeer), all fatal.
constexpr std::string_view READ_PID_PREFIX = "readPIDFromPeer: ";
constexpr std::string_view NO_PID_READABLE = "Failed to read pid from child process";

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Accepts only plain decimal digits that fill the whole text: "42" gives 42, while "", "-1", "+1",
// " 4", "4x" and a value too big for Number give nothing.
template <typename Number>
std::optional<Number> whole_number(std::string_view text) {
    Number value{};
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

bool is_engine_launch_abort(std::string_view message) {
    return starts_with(message, READ_PID_PREFIX) || message == NO_PID_READABLE;
}

bool is_engine_helper(std::string_view name) {
    return starts_with(name, "WebKit") || name == "bwrap" || name == "xdg-dbus-proxy";
}

// rfind takes the last ')', so a name such as "a) (b" stays whole. The state must be one character
// between single spaces: "812 (Web Content) S 1 812 …" gives {"Web Content", 1}.
std::optional<ProcessStat> parse_process_stat(std::string_view line) {
    // "pid (name) state parent ...": the name may hold spaces and parentheses itself.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    std::string_view rest = line.substr(close + 1);
    if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ')
        return std::nullopt;
    rest = rest.substr(3);
    auto parent = whole_number<long>(rest.substr(0, rest.find(' ')));
    if (!parent)
        return std::nullopt;
    return ProcessStat{std::string(line.substr(open + 1, close - open - 1)), *parent};
}

// For example, {12345 ms, 2} becomes "12345:2".
std::string encode_restart_memory(const RestartMemory& memory) {
    return std::to_string(memory.last_alive.count()) + ":" + std::to_string(memory.restarts);
}

std::optional<RestartMemory> decode_restart_memory(std::string_view text, SteadyMillis now) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto alive = whole_number<long long>(text.substr(0, colon));
    auto restarts = whole_number<int>(text.substr(colon + 1));
    // A time after `now` is rejected, and so is either field that is not plain digits.
    if (!alive || !restarts || SteadyMillis{*alive} > now)
        return std::nullopt;
    return RestartMemory{SteadyMillis{*alive}, *restarts};
}

// Once GIVE_UP (60 s) has passed since last_alive, the result is the default: no restart.
// Otherwise the wait for r restarts so far is 0 when r is 0, then 250·2^(r−1) ms: r=3 gives 1000,
// and r=6 or more gives 8000. The carried memory keeps last_alive and counts one more restart,
// capped at 1000.
RestartDecision decide_restart(const RestartMemory& memory, SteadyMillis now) {
    if (now - memory.last_alive >= RestartPacing::GIVE_UP)
        return {};
    RestartDecision decision;
    decision.restart = true;
    if (memory.restarts > 0) {
        decision.wait = RestartPacing::FIRST_WAIT;
        for (int i = 1; i < memory.restarts && decision.wait < RestartPacing::LONGEST_WAIT; ++i)
            decision.wait *= 2;
        decision.wait = std::min(decision.wait, RestartPacing::LONGEST_WAIT);
    }
    decision.carried = {memory.last_alive, std::min(memory.restarts + 1, 1000)};
    return decision;
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& original,
                                           const std::vector<std::string>& left) {
    std::vector<std::string> arguments;
    if (original.empty())
        return arguments;
    arguments.push_back(original.front());
    // The toolkit only takes arguments out, so what it left is a subsequence of the original.
    std::size_t next_left = left.empty() ? 0 : 1;
    for (std::size_t i = 1; i < original.size(); ++i) {
        if (next_left < left.size() && original[i] == left[next_left]) {
            ++next_left;
            continue;
        }
        arguments.push_back(original[i]);
    }
    return arguments;
}

std::vector<std::string> restart_environment(const std::vector<std::string>& environment,
                                             const std::vector<std::string>& engine_names,
                                             std::string_view marker,
                                             std::string_view marker_value) {
    std::vector<std::string> kept;
    for (const std::string& entry : environment) {
        // An entry without '=' is compared whole, as its name.
        const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        const bool engine =
            std::find(engine_names.begin(), engine_names.end(), name) != engine_names.end();
        if (!engine && name != marker)
            kept.push_back(entry);
    }
    // The marker always ends up last, and only once.
    kept.push_back(std::string(marker) + "=" + std::string(marker_value));
    return kept;
}

}  // namespace shell::gtk
