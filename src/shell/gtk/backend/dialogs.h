// The message box, the open-file dialog and the default browser. No dialog runs a nested loop.
#pragma once

#include <string>
#include <vector>

#include "shell/shell.h"

namespace shell::gtk {

class GtkBackend;

class Dialogs {
  public:
    explicit Dialogs(GtkBackend& backend) : backend_(backend) {}
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    // Any thread; each is a command for the main thread.
    Status show_message(std::string title, std::string text);
    Status choose_file_to_open(std::string title, std::string filter_name,
                               std::vector<std::string> extensions, FilePickedCallback on_answer);
    Status open_in_default_browser(std::string url);

  private:
    GtkBackend& backend_;
};

}  // namespace shell::gtk
