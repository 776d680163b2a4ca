// Waits, for a bounded time, until a condition holds: for the effects of background threads.
// The bound is generous because the sanitizer builds run many tests at once on a loaded machine.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace fake {

inline bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

}  // namespace fake
