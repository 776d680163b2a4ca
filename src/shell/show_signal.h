// A count of the requests to show a window, for a thread that has nothing to do while no window
// is shown: it waits for the count to move on instead of polling.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace shell {

class ShowSignal {
  public:
    std::uint64_t count() const;
    void bump();
    // Returns once the count is past `seen`, or after `timeout_ms`.
    void wait_past(std::uint64_t seen, int timeout_ms) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable moved_;
    std::uint64_t count_ = 0;
};

}  // namespace shell
