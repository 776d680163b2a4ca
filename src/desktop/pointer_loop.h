// The pointer-tracking thread: the page's pointer events.
#pragma once

#include "shell/shell.h"

namespace desktop {

inline constexpr int POINTER_TICK_MS = 30;
// While no pet window is shown the loop sleeps until one is asked to show; this bounds the sleep
// should a window ever come up by another road.
inline constexpr int POINTER_IDLE_RECHECK_MS = 5'000;

// Polls for ever: a pause of POINTER_TICK_MS before each pass of a PointerTracker, and after a
// pass that found no visible pet window, a wait for a window to be shown.
[[noreturn]] void pointer_loop(shell::App app);

}  // namespace desktop
