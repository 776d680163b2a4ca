// The pointer thread's body: started once by the setup hook, never stopped.
#include "desktop/pointer_loop.h"

#include "desktop/pointer_tracker.h"

namespace desktop {

void pointer_loop(shell::App app) {
    PointerTracker tracker(std::move(app));
    for (;;) {
        // A plain pause after each pass, not a fixed period.
        shell::pause_thread(POINTER_TICK_MS);
        tracker.run_pass();
    }
}

}  // namespace desktop
