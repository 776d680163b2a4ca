// The program's start-up and wiring: run() builds and runs everything, setup_app() is the hook
// the shell calls once its event loop is ready.
#pragma once

#include "shell/shell.h"

namespace app {

inline constexpr std::size_t CONTEXT_STACK_SIZE = 8 * 1024 * 1024;

// Never returns: ends the process with the event loop's exit code.
[[noreturn]] void run(int argc, char** argv);

// `icon` is the application context's default window icon.
shell::Status setup_app(shell::App& app, const std::optional<shell::RgbaImage>& icon);

}  // namespace app
