// The host's side of the page commands and of the window events.
#pragma once

#include "shell/shell.h"

namespace core {

void dispatch_command(shell::App& app, shell::CommandMessage message);
void handle_window_event(shell::App& app, const shell::Window& window,
                         const shell::WindowEvent& event);

}  // namespace core
