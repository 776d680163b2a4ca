// One page window as the main thread holds it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/backend/window_placement.h"
#include "shell/gtk/backend/window_shapes.h"
#include "shell/gtk/frame_pacing.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace shell::gtk {

class PageWindows;

struct PageWindow {
    PageWindows* owner = nullptr;
    Window handle;
    WindowDescription description;
    GtkWidget* window = nullptr;  // owned by GTK's toplevel list until destroyed
    WebKitWebView* view = nullptr;
    GdkEventPtr last_press;  // the view's last button press, for drags and page menus
    std::map<std::string, std::set<std::uint64_t>> listeners;  // event name to listener ids
    std::optional<std::pair<int, int>> position;               // outer top-left, GDK coordinates
    bool map_seen = false;  // positions are believed only once the window is mapped
    // From a show until the window stands where it was shown at.
    std::optional<Placement> placement;
    int reported_scale = 0;  // the scale factor the window events last spoke of
    FramePacing pacing;
    DrawnArea drawn;  // what the page draws, for a screen with no compositor
};

}  // namespace shell::gtk
