// Files dropped on a page window: taken from the view before WebKit would load the dropped file,
// and handed to the window's owner as local paths.
#pragma once

#include "shell/gtk/backend/page_window.h"

namespace shell::gtk {

// A window whose description allows drops takes `text/uri-list` on its view; any other refuses
// every drop.
void connect_drops(PageWindow& page);

}  // namespace shell::gtk
