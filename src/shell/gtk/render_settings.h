// Rendering settings for many small pages that animate for ever, chosen for their cost per
// frame; they keep the picture the same, frame for frame.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// On a machine without a GPU (no DRM render node), makes Mesa's software rasteriser draw on
// the calling thread and WebKit paint its layers on the CPU: rasterising pictures this small
// on a pool of threads per GL context costs more in hand-overs than it saves. Must run before
// GTK or WebKit start (the web processes inherit the environment); values the user has set are
// kept.
void prefer_single_thread_software_rendering();

// On the same machines, makes WebKit recomposite only the damaged part of each view: a pet's
// breathing head is a small part of its window.
void composite_only_damage(WebKitSettings* settings);

}  // namespace shell::gtk
