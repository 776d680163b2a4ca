// Where a shown window comes up. A place it asks for before the map goes with the user-position
// hint, which most window managers keep, also partly off the screen. Some (KWin, Mutter, marco)
// pull a window wholly onto the screen as they map it whatever it asks for; the place they
// impose is answered once with a request to be put back, made so that each of them grants it,
// and no sighting of the window during its placing is a move of its own.
#pragma once

#include <optional>
#include <utility>

#include <glib.h>

namespace shell::gtk {

struct PageWindow;

// From a show until the window stands at the place it was shown at, or placing is given up.
struct Placement {
    std::pair<int, int> place;  // outer top-left, GDK coordinates
    // Asked back from where the window manager put it; the window is held by its type until
    // placing ends.
    bool put_back = false;
    guint give_up = 0;  // the timeout that ends a put-back the window manager never grants
};

// The window is about to be shown at its known place (before its map).
void begin_placement(PageWindow& window);
// The window was seen at `origin` (outer top-left, GDK coordinates), at its map or at a
// configure after it. True while the sighting is the window manager's placing, which is never
// the window's move; false when no placing is under way.
bool placement_saw(PageWindow& window, std::pair<int, int> origin);
// Placing ends now, wherever the window stands: the user takes the window, the program moves
// or hides it, or it is destroyed.
void end_placement(PageWindow& window);
// Where the window is to stand while it is being placed.
std::optional<std::pair<int, int>> placing_at(const PageWindow& window);

}  // namespace shell::gtk
