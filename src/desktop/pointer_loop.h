// The pointer-tracking thread: the page's pointer events.
#pragma once

#include "shell/shell.h"

namespace desktop {

inline constexpr int POINTER_TICK_MS = 30;

// Polls for ever: a pause of POINTER_TICK_MS before each pass of a PointerTracker.
[[noreturn]] void pointer_loop(shell::App app);

}  // namespace desktop
