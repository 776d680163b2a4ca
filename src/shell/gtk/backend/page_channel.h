// The page channel: the page scheme that serves every page its embedded assets and carries its
// commands (POST /__ipc/<name>), the shell's own commands (event listeners, the window drag;
// the page menus are `PageMenus`'), and the events sent to pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/builder.h"
#include "shell/gtk/backend/page_window.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {

class GtkBackend;

class PageChannel {
  public:
    explicit PageChannel(GtkBackend& backend) : backend_(backend) {}
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;

    void set_dispatcher(CommandDispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }

    // Any thread. To every page of a window with `label` that listens to `event`.
    Status send_event(std::string_view label, std::string_view event, const Json& payload);

    // ---- main thread ----
    // The one web context of every view, its scheme registered; made on first use.
    WebKitWebContext* web_context();
    WebKitSettings* web_settings() { return web_settings_.get(); }
    // One command the scheme has read from `window`'s page.
    void page_command(WebKitURISchemeRequest* request, PageWindow& window, std::string name,
                      Json arguments);

  private:
    void shell_command(PageWindow& window, CommandMessage message);
    Result<Json> listen(PageWindow& window, const CommandMessage& message);
    Result<Json> unlisten(PageWindow& window, const CommandMessage& message);
    Result<Json> start_dragging(PageWindow& window);

    GtkBackend& backend_;
    // Main thread only.
    CommandDispatcher dispatcher_;
    GObjectPtr<WebKitWebContext> web_context_;
    GObjectPtr<WebKitSettings> web_settings_;
    std::uint64_t next_listener_id_ = 1;
};

}  // namespace shell::gtk
