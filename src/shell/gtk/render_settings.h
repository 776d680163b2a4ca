// Rendering settings for many small pages that animate for ever, chosen for their cost per
// frame; they keep the picture the same, frame for frame.
#pragma once

namespace shell::gtk {

// On a machine without a GPU (no DRM render node), makes Mesa's software rasteriser draw on
// the calling thread and WebKit paint its layers on the CPU: rasterising pictures this small
// on a pool of threads per GL context costs more in hand-overs than it saves. Must run before
// GTK or WebKit start (the web processes inherit the environment); values the user has set are
// kept.
void prefer_single_thread_software_rendering();

// Whether pictures are rendered in software here (no DRM render node), where every composited
// frame costs a share of a core.
bool renders_in_software();

}  // namespace shell::gtk
