// A window that is not to be focused when shown asks for that, and some window managers (KWin)
// answer every such refusal by marking the window as demanding attention. A pet never wants
// the user's attention for being shown, so the mark is withdrawn.
#pragma once

#include <gdk/gdk.h>

namespace shell::gtk {

// Asks the window manager to drop the window's demands-attention state; nothing without one
// that knows the state.
void withdraw_attention(GdkWindow* window);

}  // namespace shell::gtk
