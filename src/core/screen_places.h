// Where a pet window may stand on the monitors, as pure rules over physical pixels: a window
// that would show too little of its pet is brought back inside a monitor, and a new pet takes
// the first place where no pet stands yet.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/shell.h"

namespace core {

// The pet square inside the window's stage, logical pixels, where the page draws it
// (page/src/layout.js).
inline constexpr double PET_SQUARE_LEFT = 30.0;
inline constexpr double PET_SQUARE_TOP = 100.0;
inline constexpr double PET_SQUARE_SIDE = 260.0;
// A pet is within reach while this much of its square shows on one monitor, logical pixels.
inline constexpr double REACHABLE_PIECE = 64.0;
// Two windows this close (physical pixels, across and down) stand at the same place.
inline constexpr std::int32_t SAME_PLACE_DISTANCE = 8;

// The pet square of a window whose outer corner is at `window`, physical pixels.
shell::PhysicalRect pet_square(shell::PhysicalPosition window, double scale);

// Where the window should go so that its pet can be reached: none while a 64 x 64 piece of its
// pet square shows on some monitor (or no monitor is known); otherwise the nearest position that
// puts the whole square inside the work area of the monitor nearest to it.
std::optional<shell::PhysicalPosition> reachable_position(
    shell::PhysicalPosition window, double scale, const std::vector<shell::Monitor>& monitors);

// Two new windows in a row with no free place left stand this far apart, across and down.
inline constexpr std::int32_t CASCADE_STEP = 32;

// The place of a new pet window that wants to stand at `start` (beside another pet, or where
// the shell centred it): `start` itself unless a pet in `taken` stands there or its square would
// leave the work area of its monitor; then on in steps of 140, across and row by row down the
// work area (wrapping to its top), to the first free place. With none free, 32 down and across
// from `last_new` (the place last given to a new window; `start` when none), wrapping inside the
// work area, on to the first free such place, so that new pets cascade rather than stack. No
// monitor known: on in steps of 140 across.
shell::PhysicalPosition free_place(shell::PhysicalPosition start, double scale,
                                   const std::vector<shell::Monitor>& monitors,
                                   const std::vector<shell::PhysicalPosition>& taken,
                                   std::optional<shell::PhysicalPosition> last_new = std::nullopt);

// The place of a new pet beside the window at `anchor`: the free place from 140 across on.
shell::PhysicalPosition free_place_beside(shell::PhysicalPosition anchor, double scale,
                                          const std::vector<shell::Monitor>& monitors,
                                          const std::vector<shell::PhysicalPosition>& others);

}  // namespace core
