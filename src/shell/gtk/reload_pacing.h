// When the pages are loaded again after their web process died. WebKit ends this program when a
// web process it is starting dies before it has reported itself (its process launcher aborts),
// so a web process that keeps being killed must not be met by one new launch after another:
// the first death in a while is met at once, each death that follows soon after a reload waits
// longer before the next launch, up to a ceiling.
#pragma once

#include <chrono>
#include <optional>

namespace shell::gtk {

class ReloadPacing {
  public:
    using Clock = std::chrono::steady_clock;
    using Delay = std::chrono::milliseconds;

    // A reload whose process has lived this long ends the run of deaths.
    static constexpr std::chrono::seconds CALM{10};
    static constexpr Delay FIRST_WAIT{250};
    static constexpr Delay LONGEST_WAIT{8000};

    // A death seen at `now`: how long to wait before the pages are loaded again.
    Delay death(Clock::time_point now);
    // The pages were loaded again at `now`.
    void reloaded(Clock::time_point now) { last_reload_ = now; }

  private:
    // Deaths that followed one another, each within CALM of the reload before it.
    int run_ = 0;
    std::optional<Clock::time_point> last_reload_;
};

}  // namespace shell::gtk
