// Builds and runs the shell on GTK 3 + WebKitGTK. No GTK header leaks out of this file.
#pragma once

#include "shell/builder.h"

namespace shell::gtk {

// Creates the event loop and the shell's state and starts the services in their order. In a
// second launch the single-instance hand-over passes this launch's arguments and working
// folder to the running instance and ends the process with code 0 here.
Result<App> build_application(ApplicationBuilder builder, ShellContext context, int argc,
                              char** argv);

// Runs the event loop on the main thread until the application exits; returns the exit code.
int run_event_loop(App& app);

}  // namespace shell::gtk
