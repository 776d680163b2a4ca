// The pet windows' events: moves, dropped files and destruction.
#pragma once

#include "shell/shell.h"

namespace flows {

void handle_window_event(shell::App& app, const shell::Window& window,
                         const shell::WindowEvent& event);

}  // namespace flows
