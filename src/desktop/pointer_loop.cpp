// The pointer thread's body: started once by the setup hook, never stopped.
#include "desktop/pointer_loop.h"

#include <cstdint>

#include "desktop/pointer_tracker.h"

namespace desktop {

void pointer_loop(shell::App app) {
    PointerTracker tracker(app);
    for (;;) {
        // Read before the pass, so a show asked while it runs ends the wait below at once.
        const std::uint64_t shows = app.window_show_count();
        // A plain pause after each pass, not a fixed period.
        shell::pause_thread(POINTER_TICK_MS);
        // With every pet hidden a pass does nothing; waking 33 times a second for it would
        // cost more than the hidden pets themselves.
        if (!tracker.run_pass())
            app.wait_for_window_show(shows, POINTER_IDLE_RECHECK_MS);
    }
}

}  // namespace desktop
