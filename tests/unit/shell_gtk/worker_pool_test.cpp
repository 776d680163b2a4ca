/*
 * Checks that a WorkerPool of 3 runs all 100 spawned tasks on at most three threads, none of them
 * the caller's. The caller waits until every task has counted itself, and the pool is destroyed at
 * the end of its scope before the thread set is read.
 */
#include "shell/gtk/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

TEST(WorkerPool, RunsEveryTaskOnAFixedSetOfThreads) {
    std::mutex mutex;
    std::condition_variable done;
    std::set<std::thread::id> threads;
    int finished = 0;
    {
        shell::gtk::WorkerPool pool(3);
        for (int i = 0; i < 100; ++i) {
            pool.spawn([&] {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                ++finished;
                done.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished == 100; });
    }
    EXPECT_LE(threads.size(), 3u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

}  // namespace
