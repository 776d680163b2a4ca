// The native menus a page makes (shell:menu|new) and opens at the pointer (shell:menu|popup),
// built from the same menu description and builder as the tray's.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "shell/gtk/backend/page_window.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {

class GtkBackend;

class PageMenus {
  public:
    explicit PageMenus(GtkBackend& backend) : backend_(backend) {}
    PageMenus(const PageMenus&) = delete;
    PageMenus& operator=(const PageMenus&) = delete;

    // ---- main thread ----
    Result<Json> make(PageWindow& window, const CommandMessage& message);
    // Answers `message` with the id chosen, or null when the menu closed without a choice.
    void popup(PageWindow& window, CommandMessage message);
    void release_menus_of(const PageWindow& window);
    // An item of a page menu was chosen.
    void item_chosen(const std::string& id);
    // What every page menu made from now on ends with, after the page's own items.
    void set_tail(std::vector<MenuElement> items);

  private:
    GtkBackend& backend_;
    std::uint64_t next_menu_id_ = 1;
    // Menus made by a page and not yet opened, by id, with the id of the window that made them.
    struct HeldMenu {
        std::uint64_t window_id = 0;
        GObjectPtr<GtkWidget> menu;
    };
    std::map<std::uint64_t, HeldMenu> menus_;
    std::vector<MenuElement> tail_;
};

}  // namespace shell::gtk
