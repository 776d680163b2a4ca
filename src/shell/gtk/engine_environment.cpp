/*
 * Sets engine environment variables the user has not already set, records each name it sets, and
 * decides once per process whether rendering is software-only by looking for a DRM render node.
 */
#include "shell/gtk/engine_environment.h"

#include <glob.h>

#include <glib.h>

namespace shell::gtk {
namespace {

// True only when the glob matches at least one path; globfree runs either way.
bool has_gpu_render_node() {
    glob_t found{};
    const bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

std::vector<std::string>& names_set() {
    static std::vector<std::string> names;
    return names;
}

void set_unless_present(const char* name, const char* value) {
    if (g_getenv(name))
        return;
    g_setenv(name, value, TRUE);
    names_set().emplace_back(name);
}

}  // namespace

bool renders_in_software() {
    // Computed once, on the first call; later changes in /dev/dri are not seen.
    static const bool software = !has_gpu_render_node();
    return software;
}

void prepare_engine_environment() {
    if (renders_in_software()) {
        set_unless_present("LP_NUM_THREADS", "0");
        set_unless_present("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
    }
    set_unless_present("JSC_useJIT", "false");
}

const std::vector<std::string>& engine_environment_names() {
    return names_set();
}

}  // namespace shell::gtk
