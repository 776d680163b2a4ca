#include "shell/ordered_worker.h"

#include "shell/shell.h"

namespace shell {

void OrderedWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->jobs.push_back(std::move(job));
        if (queue_->serving)
            return;
        queue_->serving = true;
    }
    start_worker_thread([queue = queue_] { serve(queue); });
}

void OrderedWorker::serve(const std::shared_ptr<Queue>& queue) {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->jobs.empty()) {
                queue->serving = false;
                return;
            }
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        job();
    }
}

}  // namespace shell
