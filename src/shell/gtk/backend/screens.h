// The screens: the monitors and their work areas, the news that they changed, and the pointer.
#pragma once

#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "shell/gtk/pointer_reader.h"
#include "shell/shell.h"

namespace shell::gtk {

class GtkBackend;

class Screens {
  public:
    explicit Screens(GtkBackend& backend);
    ~Screens();
    Screens(const Screens&) = delete;
    Screens& operator=(const Screens&) = delete;

    // ---- any thread ----
    // The monitors, the primary one first.
    Result<std::vector<Monitor>> query_monitors();
    Result<CursorPosition> query_cursor_position();

    // ---- main thread ----
    // `handler` runs once a burst of monitor changes has settled.
    void watch(ScreensChangedHandler handler);
    void changed();
    void settled();

  private:
    GtkBackend& backend_;
    std::unique_ptr<PointerReader> pointer_reader_;
    ScreensChangedHandler handler_;
    guint settling_ = 0;  // the pending timeout of a burst of monitor changes
};

}  // namespace shell::gtk
