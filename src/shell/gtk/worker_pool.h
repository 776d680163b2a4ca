// The asynchronous runtime: a small fixed set of worker threads taking tasks in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace shell::gtk {

class WorkerPool {
  public:
    explicit WorkerPool(unsigned thread_count);
    // Workers are detached and outlive the pool object; they sleep once it is gone.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void spawn(std::function<void()> task);

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool closing = false;
    };
    std::shared_ptr<Shared> shared_;
};

}  // namespace shell::gtk
