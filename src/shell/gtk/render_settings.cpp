/*
 * Both functions look for a DRM render node by globbing /dev/dri/renderD*. renders_in_software
 * keeps its first answer for the life of the process, while the environment setup looks again on
 * each call.
 */
#include "shell/gtk/render_settings.h"

#include <glob.h>

#include <glib.h>

namespace shell::gtk {
namespace {

bool has_gpu_render_node() {
    glob_t found{};
    const bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

}  // namespace

bool renders_in_software() {
    static const bool software = !has_gpu_render_node();
    return software;
}

void prefer_single_thread_software_rendering() {
    if (has_gpu_render_node())
        return;
    // FALSE keeps any value already in the environment, so only unset variables are written.
    g_setenv("LP_NUM_THREADS", "0", FALSE);
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

}  // namespace shell::gtk
