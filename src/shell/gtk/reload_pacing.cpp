/*
 * A death with no reload yet, or one coming CALM or more after the last reload, waits 0. Each
 * further death doubles the wait from 250 ms (250, 500, 1000…) up to 8000 ms, reached on the
 * seventh death.
 */
#include "shell/gtk/reload_pacing.h"

#include <algorithm>

namespace shell::gtk {

ReloadPacing::Delay ReloadPacing::death(Clock::time_point now) {
    if (!last_reload_ || now - *last_reload_ >= CALM)
        run_ = 0;
    const int waits = run_;
    run_ = std::min(run_ + 1, 16);
    if (waits == 0)
        return Delay{0};
    Delay wait = FIRST_WAIT;
    for (int i = 1; i < waits && wait < LONGEST_WAIT; ++i)
        wait *= 2;
    return std::min(wait, LONGEST_WAIT);
}

}  // namespace shell::gtk
