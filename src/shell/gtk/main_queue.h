// The one FIFO queue that carries work from any thread to the main thread. Commands are posted
// and not waited for; queries wait for their answer, and run in place on the main thread. Once
// the loop has stopped, pending jobs are dropped and every wait fails promptly.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "shell/shell.h"

namespace shell::gtk {

inline constexpr const char* LOOP_STOPPED_TEXT = "the event loop is not running";

class MainQueue {
  public:
    using Job = std::function<void()>;

    // `wake` is called (from the posting thread, without the queue lock) whenever the queue
    // turns non-empty, so that the main loop schedules a `drain`.
    explicit MainQueue(std::function<void()> wake);

    // Marks the calling thread as the main thread.
    void adopt_main_thread();
    bool on_main_thread() const;

    // False when the loop has stopped (the job is dropped).
    bool post(Job job);
    // Runs in place on the main thread, otherwise posts.
    bool run_or_post(Job job);
    // Runs every job queued so far, in order. Main thread only.
    void drain();
    // Drops pending jobs (failing their waiters) and refuses new ones.
    void stop();
    bool stopped() const;
    // True when every job posted so far has finished: state that the main thread mirrors for
    // other threads is then as new as a query through the queue would see it.
    bool settled() const;

    // Runs `body` on the main thread and returns its answer; fails when the loop has stopped
    // or stops before the job ran.
    template <class T>
    Result<T> call(std::function<Result<T>()> body) {
        if (on_main_thread())
            return body();
        auto slot = std::make_shared<Slot<T>>();
        // The guard fails the wait when the job is dropped unrun.
        auto guard = std::make_shared<SlotGuard<T>>(slot);
        bool posted = post([guard, body = std::move(body)]() { guard->fill(body()); });
        if (!posted)
            return fail(LOOP_STOPPED_TEXT);
        guard.reset();
        std::unique_lock lock(slot->mutex);
        slot->ready.wait(lock, [&] { return slot->value.has_value(); });
        return std::move(*slot->value);
    }

  private:
    template <class T>
    struct Slot {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Result<T>> value;
    };
    template <class T>
    struct SlotGuard {
        explicit SlotGuard(std::shared_ptr<Slot<T>> s) : slot(std::move(s)) {}
        ~SlotGuard() { fill(fail(LOOP_STOPPED_TEXT)); }
        void fill(Result<T> value) {
            std::lock_guard lock(slot->mutex);
            if (slot->value)
                return;
            slot->value = std::move(value);
            slot->ready.notify_all();
        }
        std::shared_ptr<Slot<T>> slot;
    };

    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    std::size_t unfinished_ = 0;  // posted and not yet run or dropped
    bool stopped_ = false;
    std::thread::id main_thread_;
};

}  // namespace shell::gtk
