/*
 * Moves jobs onto the main thread under one mutex. post appends a job and wakes the loop only when
 * the queue goes from empty to non-empty. drain runs a batch swapped out of the queue, and stop
 * empties the queue and refuses further jobs. The unfinished count rises on post and falls when a
 * job has run or is dropped; settled reads it.
 */
#include "shell/gtk/main_queue.h"

namespace shell::gtk {

MainQueue::MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void MainQueue::adopt_main_thread() {
    std::lock_guard lock(mutex_);
    main_thread_ = std::this_thread::get_id();
}

bool MainQueue::on_main_thread() const {
    std::lock_guard lock(mutex_);
    return main_thread_ == std::this_thread::get_id();
}

bool MainQueue::post(Job job) {
    bool was_empty = false;
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        was_empty = jobs_.empty();
        jobs_.push_back(std::move(job));
        ++unfinished_;
    }
    // A single wake per empty-to-non-empty step is enough, because the drain it schedules takes
    // every job queued by then. The wake runs outside the lock.
    if (was_empty && wake_)
        wake_();
    return true;
}

bool MainQueue::run_or_post(Job job) {
    if (on_main_thread()) {
        if (stopped())
            return false;
        job();
        return true;
    }
    return post(std::move(job));
}

void MainQueue::drain() {
    std::deque<Job> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(jobs_);
    }
    // Jobs posted while this batch runs land in jobs_ and wake the loop again.
    while (!batch.empty()) {
        Job job = std::move(batch.front());
        batch.pop_front();
        job();
        std::lock_guard lock(mutex_);
        // The count falls only after the job has returned, so settled stays false while a job is
        // still running.
        --unfinished_;
    }
}

void MainQueue::stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(jobs_);
        unfinished_ -= dropped.size();
    }
    // Destroying the jobs outside the lock fails their waiters.
    dropped.clear();
}

bool MainQueue::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool MainQueue::settled() const {
    std::lock_guard lock(mutex_);
    return unfinished_ == 0;
}

}  // namespace shell::gtk
