// The pointer-tracking thread: click-through switching and the page's pointer events.
#pragma once

#include "core/pets.h"

namespace desktop {

inline constexpr int POINTER_TICK_MS = 30;

bool is_over_pet(const core::HitMask* mask, double x, double y);
[[noreturn]] void pointer_loop(shell::App app);

}  // namespace desktop
