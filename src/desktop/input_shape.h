// The part of a pet window that takes clicks: the opaque cells of its hit mask, so that a click
// reaches the pet the moment it lands, however fast the pointer came.
#pragma once

#include <vector>

#include "core/pets.h"

namespace desktop {

// The window's physical pixels (from its outer top-left corner) whose logical point the hit
// test finds over the pet, as rectangles: a pixel p is in exactly when is_over_pet(p / scale)
// is. No mask, or no opaque cell: none. Cells beyond the window's stage are left out.
std::vector<shell::PhysicalRect> input_shape_of(const core::HitMask* mask, double scale);

// Gives the window the input shape of the mask stored for its label now (none: it takes no
// click anywhere), at the window's scale factor `scale`.
shell::Status apply_input_shape(const shell::App& app, const shell::Window& window, double scale);
// The same at the scale factor the window has now.
shell::Status apply_input_shape(const shell::App& app, const shell::Window& window);

}  // namespace desktop
