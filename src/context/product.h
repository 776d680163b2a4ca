// The product's own names and sizes, the same wherever they are shown or used.
#pragma once

namespace context {

inline constexpr const char* PRODUCT_NAME = "Nubbly Pet";
inline constexpr const char* APP_IDENTIFIER = "app.nubblypet.NubblyPet";
// The one tray icon of the program.
inline constexpr const char* TRAY_ID = "main";
// The inner size of a pet window's stage, logical pixels: the page's own (page/src/layout.js).
inline constexpr double STAGE_WIDTH = 320.0;
inline constexpr double STAGE_HEIGHT = 360.0;

}  // namespace context
