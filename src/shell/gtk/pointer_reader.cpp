/*
 * Opens its X connection lazily, on the first read and under the mutex, and tries only once: after
 * a failed open, every read returns nothing. Each later read queries the pointer over that private
 * connection and returns its root-window position.
 */
#include "shell/gtk/pointer_reader.h"

#include <X11/Xlib.h>

namespace shell::gtk {

PointerReader::PointerReader(std::string display_name) : display_name_(std::move(display_name)) {}

PointerReader::~PointerReader() {
    if (display_)
        XCloseDisplay(display_);
}

std::optional<CursorPosition> PointerReader::read() {
    std::lock_guard lock(mutex_);
    if (!display_ && !open_failed_) {
        // An empty name passes null, so Xlib takes the display from DISPLAY.
        display_ = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
        open_failed_ = display_ == nullptr;
    }
    if (!display_)
        return std::nullopt;
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int buttons = 0;
    // The root coordinates are valid even when the pointer is on another screen.
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y, &window_x,
                  &window_y, &buttons);
    return CursorPosition{static_cast<double>(root_x), static_cast<double>(root_y)};
}

}  // namespace shell::gtk
