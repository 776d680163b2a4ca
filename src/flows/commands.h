// The host's side of the page commands.
#pragma once

#include "shell/shell.h"

namespace flows {

void dispatch_command(shell::App& app, shell::CommandMessage message);

}  // namespace flows
