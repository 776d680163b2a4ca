// The tray icon's menu: building it and refreshing it from any thread. Its choices are answered
// by the flows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace desktop {

inline constexpr const char* TRAY_ADD_PREFIX = "tray-add-";
inline constexpr const char* TRAY_QUIT_ID = "tray-quit";
inline constexpr const char* TRAY_QUIT_TEXT = "Quit Nubbly Pet";

shell::Result<shell::MenuElement> build_tray_menu(const shell::App& app);
// Builds the menu again and sets it on the tray icon "main"; every error is dropped. Any thread.
void refresh_tray_menu(const shell::App& app);
bool any_pet_visible(const shell::App& app);

// The pet id an "Add a pet" item id asks for: every leading "tray-add-" removed, then a
// built-in id or a user pet id; none for anything else.
std::optional<std::string> tray_add_key(std::string_view id);

}  // namespace desktop
