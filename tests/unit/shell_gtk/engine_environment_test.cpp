// The engine's settings through the environment: set where the user set nothing, and listed, so
// programs the user opens from the pets are started without them.
#include "shell/gtk/engine_environment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <glib.h>

namespace {

bool listed(const char* name) {
    const auto& names = shell::gtk::engine_environment_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(EngineEnvironment, SetsWhatTheUserLeftUnsetAndKeepsTheUsersOwn) {
    g_unsetenv("JSC_useJIT");
    g_setenv("LP_NUM_THREADS", "3", TRUE);  // the user's own
    g_unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");

    shell::gtk::prepare_engine_environment();
    shell::gtk::prepare_engine_environment();  // a second start lists nothing twice

    EXPECT_STREQ(g_getenv("JSC_useJIT"), "false");
    EXPECT_TRUE(listed("JSC_useJIT"));
    EXPECT_STREQ(g_getenv("LP_NUM_THREADS"), "3");
    EXPECT_FALSE(listed("LP_NUM_THREADS"));
    if (shell::gtk::renders_in_software()) {
        EXPECT_STREQ(g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
        EXPECT_TRUE(listed("WEBKIT_SKIA_ENABLE_CPU_RENDERING"));
    } else {
        EXPECT_EQ(g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), nullptr);
    }
    const auto& names = shell::gtk::engine_environment_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "JSC_useJIT"), 1);
}

}  // namespace
