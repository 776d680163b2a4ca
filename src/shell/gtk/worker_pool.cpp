/*
 * Each worker holds the shared state by shared_ptr, so the detached threads keep the queue alive
 * after the pool is destroyed. Tasks are taken in the order they were spawned, one per free
 * worker. Destruction sets closing and wakes all workers, which run whatever is still queued and
 * then end; with a thread count of zero, no task ever runs.
 */
#include "shell/gtk/worker_pool.h"

#include <thread>

namespace shell::gtk {

WorkerPool::WorkerPool(unsigned thread_count) : shared_(std::make_shared<Shared>()) {
    for (unsigned i = 0; i < thread_count; ++i) {
        std::thread([shared = shared_] {
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->wake.wait(lock,
                                      [&] { return shared->closing || !shared->tasks.empty(); });
                    // An empty queue at this point means closing was set, so the worker ends;
                    // tasks still queued when closing was set run first.
                    if (shared->tasks.empty())
                        return;
                    task = std::move(shared->tasks.front());
                    shared->tasks.pop_front();
                }
                task();
            }
        }).detach();
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->wake.notify_all();
}

void WorkerPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->tasks.push_back(std::move(task));
    }
    shared_->wake.notify_one();
}

}  // namespace shell::gtk
