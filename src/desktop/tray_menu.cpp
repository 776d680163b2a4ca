// Placeholder until the tray lands: the refresh does nothing.
#include "desktop/tray_menu.h"

namespace desktop {

shell::Result<shell::MenuElement> build_tray_menu(const shell::App& app) { return app.make_menu({}); }
void refresh_tray_menu(const shell::App&) {}
bool any_pet_visible(const shell::App&) { return false; }
void on_tray_menu_event(shell::App&, const std::string&) {}
void add_pet_from_tray(shell::App, std::string, std::optional<shell::PhysicalPosition>) {}

}  // namespace desktop
