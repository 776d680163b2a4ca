// Runs posted jobs one after another, in the order posted, on one background thread that exists
// only while jobs wait and for a short while after. Nobody waits for it, not even the end of the
// program.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace shell {

class OrderedWorker {
  public:
    void post(std::function<void()> job);
    // Like post, but while a job posted under the same `key` still waits to start, `job` takes
    // its place and its turn: of a burst of such jobs only the newest runs, and it runs.
    void post_newest(const std::string& key, std::function<void()> job);

  private:
    struct Job {
        std::string key;  // empty: never replaced
        std::function<void()> run;
    };
    struct Queue {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<Job> jobs;
        bool serving = false;
    };
    void enqueue(Job job);
    static void serve(const std::shared_ptr<Queue>& queue);

    // Shared with the serving thread, which may outlive this object.
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace shell
