// Putting a pet window away: destroyed when other pet windows remain, hidden when it is the last.
#pragma once

#include "core/pets.h"
#include "shell/shell.h"

namespace core {

// The body of the `remove_pet` command; null, or the display text of the shell's error.
shell::Result<shell::Json> remove_pet(const shell::App& app, const shell::Window& caller);

// A window is gone, by any road: its mask and its removal mark go with it.
void forget_destroyed_window(const shell::App& app, const shell::Window& window);

}  // namespace core
