// Page windows cut to what their pages draw, on a screen with no compositor: there the
// transparent pixels of a window show black, so each window keeps only the pet, the bubble and
// the hearts its page reports. With a compositor a window is whole, soft edges and all. The
// windows follow a compositor that starts or stops.
#pragma once

#include <gtk/gtk.h>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace shell::gtk {

class GtkBackend;
struct PageWindow;

// What a page last reported it draws, in page pixels.
struct DrawnArea {
    CairoRegionPtr pet;    // the pet's cells; none until the page reports them
    CairoRegionPtr boxes;  // the bubble while a line shows, the hearts while they rise
    bool shaped = false;   // whether the window is cut to them now
};

class WindowShapes {
  public:
    explicit WindowShapes(GtkBackend& backend) : backend_(backend) {}
    ~WindowShapes();
    WindowShapes(const WindowShapes&) = delete;
    WindowShapes& operator=(const WindowShapes&) = delete;

    // ---- main thread ----
    // A window just realized; it stays whole until its page reports.
    void window_made(PageWindow& window);
    // The page command `shell:window|set_shape`; answers whether the window is cut to the
    // report (true with no compositor).
    Result<Json> set_drawn(PageWindow& window, const CommandMessage& message);
    void composited_changed();

  private:
    void watch();
    void apply(PageWindow& window);

    GtkBackend& backend_;
    GdkScreen* watched_ = nullptr;
    bool composited_ = true;
};

}  // namespace shell::gtk
