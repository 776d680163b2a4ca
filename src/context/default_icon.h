// The default window icon: the application icon at the system's large-icon size, as RGBA.
#pragma once

#include <optional>

#include "shell/shell.h"

namespace context {

// Where the platform has no icon metric (Linux), the embedded 48-pixel artwork.
inline constexpr std::uint32_t EMBEDDED_ICON_SIZE = 48;

std::optional<shell::RgbaImage> load_default_window_icon();

}  // namespace context
