// The end of the pets' menus while the tray icon shows nowhere.
#include "desktop/tray_stand_in.h"

#include "desktop/tray_menu.h"

namespace desktop {

// The separator is made before the quit item, and the first failure returns its error at once. The
// tail is therefore either complete or not built at all.
shell::Result<std::vector<shell::MenuElement>> build_page_menu_tail(const shell::App& app,
                                                                    bool tray_shown) {
    if (tray_shown)
        return std::vector<shell::MenuElement>{};
    auto separator = app.make_menu_separator();
    if (!separator)
        return std::unexpected(separator.error());
    auto quit = app.make_menu_item(TRAY_QUIT_ID, TRAY_QUIT_TEXT, true);
    if (!quit)
        return std::unexpected(quit.error());
    return std::vector<shell::MenuElement>{std::move(*separator), std::move(*quit)};
}

// The tail is built for the new state and set only if every element was made. The result of
// setting it is ignored.
void on_tray_shown_changed(shell::App& app, bool shown) {
    if (auto tail = build_page_menu_tail(app, shown))
        (void)app.set_page_menu_tail(std::move(*tail));
}

}  // namespace desktop
