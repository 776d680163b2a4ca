// Building the tray menu whole, replacing the icon's menu with a fresh build, and reading its
// "Add a pet" item ids.
#include "desktop/tray_menu.h"

#include <vector>

#include "context/product.h"
#include "core/pet_windows.h"
#include "core/pets.h"
#include "petfiles/pet_library.h"

namespace desktop {

namespace {

// Collects elements until the first failure of the shell, which is then the whole result.
class MenuParts {
  public:
    // Holds a reference to app, so a MenuParts must not outlive the App it was built with.
    explicit MenuParts(const shell::App& app) : app_(app) {}

    void item(std::string id, std::string text) {
        if (error_)
            return;
        keep(app_.make_menu_item(std::move(id), std::move(text), true));
    }
    void separator() {
        if (error_)
            return;
        keep(app_.make_menu_separator());
    }
    void keep(shell::Result<shell::MenuElement> element) {
        if (error_)
            return;
        if (element) {
            elements_.push_back(std::move(*element));
        } else {
            error_ = std::move(element.error());
        }
    }
    const std::optional<std::string>& error() const { return error_; }
    // Moves the elements out; call it once, and only after error() has been checked.
    std::vector<shell::MenuElement> take() { return std::move(elements_); }

  private:
    const shell::App& app_;
    std::vector<shell::MenuElement> elements_;
    std::optional<std::string> error_;
};

}  // namespace

// The "Add a pet" submenu is built first because the top menu takes it as one element. Built-in
// pets come before user pets, followed by a separator and the file item. Each MenuParts is checked
// before its elements are used, so any failure returns that shell error instead of a partial menu.
shell::Result<shell::MenuElement> build_tray_menu(const shell::App& app) {
    MenuParts add(app);
    for (const auto& pet : petfiles::BUILTIN_PET_IDS) {
        add.item(std::string(TRAY_ADD_PREFIX) + pet.id, pet.name);
    }
    // Checked here so that a failed built-in item returns before the user pets are listed.
    if (add.error())
        return shell::fail(*add.error());
    for (const petfiles::UserPet& pet :
         petfiles::list_user_pets(app, core::pets_of(app).user_pets)) {
        add.item(TRAY_ADD_PREFIX + pet.id, pet.name);
    }
    add.separator();
    add.item("tray-file", "From a file\u2026");
    if (add.error())
        return shell::fail(*add.error());

    MenuParts top(app);
    top.keep(app.make_submenu("Add a pet", true, add.take()));
    if (top.error())
        return shell::fail(*top.error());
    // The label shows visibility at build time only. The toggle's handler reads the current state,
    // not this text.
    top.item("tray-toggle", any_pet_visible(app) ? "Hide pets" : "Show pets");
    top.separator();
    top.item("tray-make", "Make your own pet\u2026");
    top.separator();
    top.item(TRAY_QUIT_ID, TRAY_QUIT_TEXT);
    if (top.error())
        return shell::fail(*top.error());
    return app.make_menu(top.take());
}

void refresh_tray_menu(const shell::App& app) {
    // No lock around refreshes: the shell keeps an older menu from replacing a newer one.
    auto icon = app.find_tray_icon(context::TRAY_ID);
    // The menu is built even when no icon is found. A failure of either step drops the whole
    // refresh.
    auto menu = build_tray_menu(app);
    if (!icon || !menu)
        return;
    (void)app.replace_tray_menu(*icon, *menu);
}

// Returns true at the first pet window that reports itself visible. A window whose query fails
// counts as hidden.
bool any_pet_visible(const shell::App& app) {
    for (const shell::Window& window : core::pet_windows(app)) {
        auto visible = app.query_window_visible(window);
        if (visible && *visible)
            return true;
    }
    return false;
}

std::optional<std::string> tray_add_key(std::string_view id) {
    const std::string_view prefix = TRAY_ADD_PREFIX;
    if (!id.starts_with(prefix))
        return std::nullopt;
    // Repeated prefixes are all removed, so "tray-add-tray-add-x" is checked as "x".
    while (id.starts_with(prefix))
        id.remove_prefix(prefix.size());
    // A bare "tray-add-" leaves nothing and is rejected before any id check.
    if (id.empty())
        return std::nullopt;
    if (petfiles::is_builtin_pet_id(id) || petfiles::is_user_pet_id(id))
        return std::string(id);
    return std::nullopt;
}

}  // namespace desktop
