// Builds and runs the shell on GTK 3 + WebKitGTK. No GTK header leaks out of this file.
#pragma once

#include <memory>

#include "shell/builder.h"

namespace shell::gtk {

struct Running;

// The running application: the GTK application, the backend and what the loop's callbacks need,
// released together when it goes.
class Application {
  public:
    explicit Application(std::unique_ptr<Running> running);
    Application(Application&&) noexcept;
    Application& operator=(Application&&) noexcept;
    ~Application();

    // A handle to the shell, for any thread.
    App app() const;
    // Runs the event loop on the main thread until the application exits; returns the exit code.
    int run();

  private:
    std::unique_ptr<Running> running_;
};

// Creates the event loop and the shell's state and starts the services in their order. In a
// second launch the single-instance hand-over passes this launch's arguments and working
// folder to the running instance and ends the process with code 0 here.
Result<Application> build_application(ApplicationBuilder builder, ShellContext context, int argc,
                                      char** argv);

// Runs the application's event loop on the main thread until it exits; returns the exit code.
inline int run_event_loop(Application& application) {
    return application.run();
}

}  // namespace shell::gtk
