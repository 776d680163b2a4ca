// Reads the global pointer over a display connection of its own, so that a thread other than
// the main thread can ask without waking the main loop.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "shell/shell.h"

typedef struct _XDisplay Display;

namespace shell::gtk {

class PointerReader {
  public:
    // `display_name` is the X display the application runs on; the connection opens on the
    // first read.
    explicit PointerReader(std::string display_name);
    ~PointerReader();
    PointerReader(const PointerReader&) = delete;
    PointerReader& operator=(const PointerReader&) = delete;

    // The pointer in root-window pixels; nothing when the display cannot be reached.
    std::optional<CursorPosition> read();

  private:
    std::mutex mutex_;  // one request at a time on the connection
    std::string display_name_;
    Display* display_ = nullptr;
    bool open_failed_ = false;
};

}  // namespace shell::gtk
