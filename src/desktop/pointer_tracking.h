// The pointer-tracking thread: click-through switching and the page's pointer events.
#pragma once

#include "core/pets.h"

namespace desktop {

inline constexpr int POINTER_TICK_MS = 30;

// Whether the logical point (x, y) lies over an opaque cell of `mask` (none: never). Defined for
// every combination of mask fields, NaN included.
bool is_over_pet(const core::HitMask* mask, double x, double y);

// Polls for ever: a pause of POINTER_TICK_MS before each pass of a PointerTracker.
[[noreturn]] void pointer_loop(shell::App app);

}  // namespace desktop
