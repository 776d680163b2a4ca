// The hit test of the pointer thread: whether a point of a page lies over its pet.
#pragma once

#include "core/pets.h"

namespace desktop {

// Whether the logical point (x, y) lies over an opaque cell of `mask` (none: never). Defined for
// every combination of mask fields, NaN included.
bool is_over_pet(const core::HitMask* mask, double x, double y);

}  // namespace desktop
