// The program starts again over itself where its engine would end it because a process the
// engine was starting died before reporting itself (restart_plan.h says when and how). It is one
// engine error, recognised by its message; every other fatal message, and every crash of the
// program's own, ends the program as before.
#pragma once

#include <gio/gio.h>

namespace shell::gtk {

// Call first, with the command line as the program got it, before GTK or WebKit start: installs
// the log writer that sees the engine's error, and takes what an earlier run handed over.
void install_engine_restart(int argc, char** argv);
// The command line once the toolkit has taken its own options out of it.
void engine_restart_arguments_left(int argc, char** argv);
// The application that holds the single-instance name, which a restart gives up before the new
// run asks for it.
void engine_restart_application(GApplication* application);
// The engine works: a page asked for its files, or a web process that it had started ended.
void note_engine_alive();

}  // namespace shell::gtk
