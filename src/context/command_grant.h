// Which of the shell's own page commands the pet windows may call.
#pragma once

#include "shell/builder.h"

namespace context {

inline constexpr const char* PET_WINDOW_PATTERN = "pet-*";

// The shell commands the page calls, each granted to every window labelled "pet-…".
shell::CommandGrant make_command_grant();

}  // namespace context
