/*
 * Checks MainQueue, which carries jobs from any thread to the thread that adopted it. A post
 * queues a job and calls the wake function when the queue turns non-empty. Draining runs jobs on
 * the adopted thread, and a call blocks for an answer. Once stopped, waits and later posts fail.
 * Loop stands in for a main loop that drains whenever woken.
 */
#include "shell/gtk/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using shell::gtk::MainQueue;

// A stand-in main loop: drains whenever woken, on its own thread, until told to stop.
struct Loop {
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    bool quit = false;
    // The wake function only counts and signals; draining happens on the loop thread.
    MainQueue queue{[this] {
        std::lock_guard lock(mutex);
        ++wakes;
        woken.notify_all();
    }};
    std::thread thread;

    void start() {
        // start spins until the loop thread has adopted the queue, so every poster afterwards is
        // off the main thread.
        std::atomic<bool> adopted = false;
        thread = std::thread([this, &adopted] {
            queue.adopt_main_thread();
            adopted = true;
            for (;;) {
                {
                    std::unique_lock lock(mutex);
                    woken.wait(lock, [&] { return wakes > 0 || quit; });
                    if (quit)
                        break;
                    // Resetting under the lock before draining means a post that wakes during the
                    // drain raises wakes again and gets drained next pass.
                    wakes = 0;
                }
                queue.drain();
            }
            // Stopping after the last drain fails any call still waiting.
            queue.stop();
        });
        while (!adopted)
            std::this_thread::yield();
    }
    void finish() {
        {
            std::lock_guard lock(mutex);
            quit = true;
            woken.notify_all();
        }
        thread.join();
    }
};

TEST(MainQueue, KeepsEachThreadsOrderAndAnswersQueries) {
    Loop loop;
    loop.start();
    std::vector<std::pair<int, int>> ran;  // (thread, step), touched on the loop thread only
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int step = 0; step < 200; ++step) {
                // Each thread's posts must run in its own order, though threads may interleave.
                ASSERT_TRUE(loop.queue.post([&, t, step] { ran.emplace_back(t, step); }));
            }
            // A query made after the commands sees all of them done.
            auto seen = loop.queue.call<int>([&, t]() -> shell::Result<int> {
                int count = 0;
                for (auto& [thread, step] : ran)
                    count += thread == t;
                return count;
            });
            ASSERT_TRUE(seen.has_value());
            EXPECT_EQ(*seen, 200);
        });
    }
    for (auto& p : posters)
        p.join();
    loop.finish();
    std::vector<int> next(4, 0);
    // next counts each thread's steps, so they must have run as 0 to 199.
    for (auto& [thread, step] : ran)
        EXPECT_EQ(step, next[thread]++);
}

TEST(MainQueue, RunsInPlaceOnTheMainThread) {
    MainQueue queue(nullptr);
    queue.adopt_main_thread();
    bool ran = false;
    EXPECT_TRUE(queue.run_or_post([&] { ran = true; }));
    EXPECT_TRUE(ran);
    auto answer = queue.call<int>([]() -> shell::Result<int> { return 7; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 7);
}

TEST(MainQueue, WaitsFailOnceTheLoopHasStopped) {
    MainQueue queue(nullptr);  // no loop ever drains it
    queue.adopt_main_thread();
    std::thread waiter_thread;
    shell::Result<int> pending = 0;
    std::atomic<bool> posted = false;
    waiter_thread = std::thread([&] {
        posted = true;
        pending = queue.call<int>([]() -> shell::Result<int> { return 1; });
    });
    while (!posted)
        std::this_thread::yield();
    // The sleep lets the waiter enter call before stop; if it is late, the call after stop fails
    // as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.stop();  // drops the waiting query
    waiter_thread.join();
    EXPECT_FALSE(pending.has_value());

    shell::Result<int> late = 0;
    std::thread([&] { late = queue.call<int>([]() -> shell::Result<int> { return 2; }); }).join();
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error(), shell::gtk::LOOP_STOPPED_TEXT);
    EXPECT_FALSE(queue.post([] {}));
}

TEST(MainQueue, WakesOnlyWhenItTurnsNonEmpty) {
    int wakes = 0;
    MainQueue queue([&] { ++wakes; });
    queue.adopt_main_thread();
    std::thread([&] {
        queue.post([] {});
        queue.post([] {});
    }).join();
    // Two posts into an empty queue wake once; after drain empties it, the next post wakes again.
    EXPECT_EQ(wakes, 1);
    queue.drain();
    std::thread([&] { queue.post([] {}); }).join();
    EXPECT_EQ(wakes, 2);
}

TEST(MainQueue, IsSettledOnlyOnceEveryPostedJobHasFinished) {
    MainQueue queue(nullptr);
    queue.adopt_main_thread();
    EXPECT_TRUE(queue.settled());
    bool settled_while_running = true;
    std::thread([&] {
        queue.post([&] { settled_while_running = queue.settled(); });
        queue.post([] {});
    }).join();
    EXPECT_FALSE(queue.settled());
    queue.drain();
    // A job counts as unsettled while it is running.
    EXPECT_FALSE(settled_while_running);
    EXPECT_TRUE(queue.settled());

    // Jobs dropped by a stop count as finished.
    std::thread([&] { queue.post([] {}); }).join();
    EXPECT_FALSE(queue.settled());
    queue.stop();
    EXPECT_TRUE(queue.settled());
}

}  // namespace
