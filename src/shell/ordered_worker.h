// Runs posted jobs one after another, in the order posted, on one background thread that exists
// only while jobs wait and for a short while after. Nobody waits for it, not even the end of the
// program.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace shell {

class OrderedWorker {
  public:
    void post(std::function<void()> job);

  private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::function<void()>> jobs;
        bool serving = false;
    };
    static void serve(const std::shared_ptr<Queue>& queue);

    // Shared with the serving thread, which may outlive this object.
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace shell
