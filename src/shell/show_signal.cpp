/*
 * Keeps a mutex-guarded count; bump raises it and wakes every waiter, and wait_past rechecks it
 * under the lock, so a spurious wakeup returns only once the count passes seen or the timeout runs
 * out.
 */
#include "shell/show_signal.h"

#include <chrono>

namespace shell {

std::uint64_t ShowSignal::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void ShowSignal::bump() {
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    moved_.notify_all();
}

void ShowSignal::wait_past(std::uint64_t seen, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    moved_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return count_ > seen; });
}

}  // namespace shell
