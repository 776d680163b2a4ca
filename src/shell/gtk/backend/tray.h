// The tray icon (an AppIndicator, or its XEmbed fallback), the menu elements the program makes
// for it, and the application's menu handler, which receives every native menu choice.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "shell/gtk/backend/tray_host_watch.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace shell::gtk {

class GtkBackend;

class Tray {
  public:
    explicit Tray(GtkBackend& backend) : backend_(backend) {}
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // ---- any thread ----
    Result<MenuElement> make_menu_node(MenuNode node);
    Status install(TrayIconDescription description);
    std::optional<TrayIcon> find(std::string_view id);
    Status replace_menu(const TrayIcon& icon, const MenuElement& menu);

    // ---- main thread ----
    // The application's native menu handler (the tray icon's), for every menu choice.
    void menu_chosen(const std::string& id);
    // What a tray host makes of the icon: the indicator is in a StatusNotifier watcher's hands,
    // or its XEmbed stand-in is embedded in a tray (or no longer).
    void indicator_connected(bool connected);
    void fallback_embedded(bool embedded);

  private:
    // Gives the element its widget if it has none yet (main thread).
    Status realize_menu_node(MenuNode& node);
    // Tells the program when whether a host shows the icon has changed (main thread).
    void update_shown();
    void report_shown();

    GtkBackend& backend_;
    std::atomic<std::uint64_t> next_menu_generation_{1};

    // Main thread only.
    struct Icon {
        TrayIconDescription description;
        GObjectPtr<GObject> indicator;
        MenuElement menu;
    };
    std::unique_ptr<Icon> icon_;
    // The icon shows where a watcher that has a host took it, or where a tray embeds it.
    bool indicator_connected_ = false;
    bool fallback_embedded_ = false;
    bool shown_ = false;
    std::unique_ptr<TrayHostWatch> host_watch_;
    std::mutex id_mutex_;  // leaf: guards id_ for find() from any thread
    std::optional<std::string> id_;
};

}  // namespace shell::gtk
