#include "shell/ordered_worker.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "shell/shell.h"

namespace shell {

namespace {
// A burst of posts (a drop of many files) arrives faster than one thread can start and end, so
// the thread waits a little for the next job instead of leaving one thread per job still ending.
constexpr auto kLinger = std::chrono::seconds(2);
}  // namespace

void OrderedWorker::post(std::function<void()> job) {
    enqueue(Job{{}, std::move(job)});
}

void OrderedWorker::post_newest(const std::string& key, std::function<void()> job) {
    enqueue(Job{key, std::move(job)});
}

void OrderedWorker::enqueue(Job job) {
    // What a replaced job holds goes after the lock is released.
    std::function<void()> replaced;
    {
        std::lock_guard lock(queue_->mutex);
        if (!job.key.empty()) {
            auto waiting = std::find_if(queue_->jobs.begin(), queue_->jobs.end(),
                                        [&](const Job& j) { return j.key == job.key; });
            if (waiting != queue_->jobs.end()) {
                replaced = std::exchange(waiting->run, std::move(job.run));
                return;
            }
        }
        queue_->jobs.push_back(std::move(job));
        if (queue_->serving) {
            queue_->arrived.notify_one();
            return;
        }
        queue_->serving = true;
    }
    start_worker_thread([queue = queue_] { serve(queue); });
}

void OrderedWorker::serve(const std::shared_ptr<Queue>& queue) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(queue->mutex);
            if (!queue->arrived.wait_for(lock, kLinger, [&] { return !queue->jobs.empty(); })) {
                queue->serving = false;
                return;
            }
            job = std::move(queue->jobs.front().run);
            queue->jobs.pop_front();
        }
        job();
    }
}

}  // namespace shell
