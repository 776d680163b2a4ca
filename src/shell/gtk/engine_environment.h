// What the program asks of its engine through the environment, chosen for many small pages that
// animate for ever; the web processes inherit it. None of it changes what a page shows.
#pragma once

#include <string>
#include <vector>

namespace shell::gtk {

// Must run before GTK or WebKit start; values the user has set are kept.
// - On a machine without a GPU (no DRM render node), Mesa's software rasteriser draws on the
//   calling thread and WebKit paints its layers on the CPU: rasterising pictures this small on a
//   pool of threads per GL context costs more in hand-overs than it saves.
// - The script engine runs without its JIT compilers: the page's scripts are small and mostly
//   idle, and compiled code costs each pet window about 3 MiB.
void prepare_engine_environment();

// The variables prepare_engine_environment set (not those the user had set): a program the
// user opens from the pets, a web browser say, is started without them.
const std::vector<std::string>& engine_environment_names();

// Whether pictures are rendered in software here (no DRM render node), where every composited
// frame costs a share of a core.
bool renders_in_software();

}  // namespace shell::gtk
