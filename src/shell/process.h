// Running helper programs and finding the running executable.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace shell {

// Runs argv[0] (looked up in PATH) with exactly these arguments, never through a shell, and
// waits for it. Its standard streams go to /dev/null. The exit status (a signal gives 128 + the
// signal number), or the error text.
std::expected<int, std::string> run_program(const std::vector<std::string>& argv);

// The full path of the running executable, links resolved.
std::expected<std::string, std::string> current_executable_path();

}  // namespace shell
