// The ordered worker: jobs one at a time in the order posted, on one thread that lingers for the
// next job and then ends, and that finishes its queue after the worker object is gone.
#include "shell/ordered_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "eventually.h"

namespace {

// What the jobs saw: the order they ran in, the threads they ran on, whether two ever overlapped,
// and how many serving threads have ended (a thread-local's destructor tells).
struct Record {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> threads_ended{0};

    std::size_t done() {
        std::lock_guard lock(mutex);
        return order.size();
    }
};

struct EndOfThread {
    std::shared_ptr<Record> record;
    ~EndOfThread() {
        if (record)
            record->threads_ended.fetch_add(1);
    }
};
thread_local EndOfThread end_of_thread;

std::function<void()> job(const std::shared_ptr<Record>& record, int n) {
    return [record, n] {
        end_of_thread.record = record;
        if (record->running.fetch_add(1) != 0)
            record->overlapped = true;
        std::this_thread::yield();
        {
            std::lock_guard lock(record->mutex);
            record->order.push_back(n);
            record->threads.push_back(std::this_thread::get_id());
        }
        record->running.fetch_sub(1);
    };
}

// A gate a job waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened_cv;
    bool opened = false;
    std::atomic<bool> reached{false};

    void wait() {
        reached = true;
        std::unique_lock lock(mutex);
        opened_cv.wait(lock, [&] { return opened; });
    }
    void open() {
        {
            std::lock_guard lock(mutex);
            opened = true;
        }
        opened_cv.notify_all();
    }
};

TEST(OrderedWorker, RunsABurstOneAtATimeInTheOrderPostedOnOneThread) {
    auto record = std::make_shared<Record>();
    {
        shell::OrderedWorker worker;
        // Posted from two threads in turn, as imports and the main loop both post.
        for (int n = 0; n < 200; ++n) {
            if (n % 2 == 0) {
                worker.post(job(record, n));
            } else {
                std::thread([&] { worker.post(job(record, n)); }).join();
            }
        }
        ASSERT_TRUE(fake::eventually([&] { return record->done() == 200; }));
    }
    std::vector<int> expected(200);
    for (int n = 0; n < 200; ++n)
        expected[n] = n;
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->order, expected);
    EXPECT_FALSE(record->overlapped);
    for (const auto& id : record->threads)
        EXPECT_EQ(id, record->threads.front());
    EXPECT_TRUE(fake::eventually([&] { return record->threads_ended == 1; }));
}

TEST(OrderedWorker, TheThreadLingersForTheNextJobThenEndsAndANewOneServesLaterPosts) {
    auto record = std::make_shared<Record>();
    shell::OrderedWorker worker;
    worker.post(job(record, 1));
    ASSERT_TRUE(fake::eventually([&] { return record->done() == 1; }));
    // Right after a job the thread is still there and takes the next one.
    worker.post(job(record, 2));
    ASSERT_TRUE(fake::eventually([&] { return record->done() == 2; }));
    EXPECT_EQ(record->threads_ended, 0);
    // Idle, it ends; a post after that starts a thread again.
    ASSERT_TRUE(fake::eventually([&] { return record->threads_ended == 1; }));
    worker.post(job(record, 3));
    ASSERT_TRUE(fake::eventually([&] { return record->done() == 3; }));
    ASSERT_TRUE(fake::eventually([&] { return record->threads_ended == 2; }));

    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(record->threads[0], record->threads[1]);
}

TEST(OrderedWorker, FinishesItsQueueAfterTheWorkerIsGone) {
    auto record = std::make_shared<Record>();
    auto gate = std::make_shared<Gate>();
    {
        shell::OrderedWorker worker;
        worker.post([gate] { gate->wait(); });
        for (int n = 0; n < 5; ++n)
            worker.post(job(record, n));
        ASSERT_TRUE(fake::eventually([&] { return gate->reached.load(); }));
    }
    // Nobody waited for the thread: the worker's end did not block on the gate.
    EXPECT_EQ(record->done(), 0u);
    gate->open();
    ASSERT_TRUE(fake::eventually([&] { return record->done() == 5; }));
    EXPECT_TRUE(fake::eventually([&] { return record->threads_ended == 1; }));
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Jobs posted under a key while one of them waits: the newest takes the waiting one's place and
// turn; other jobs and other keys keep theirs; a job that has started is never replaced.
TEST(OrderedWorker, OfTheJobsUnderOneKeyThatWaitTheNewestRunsAtTheFirstOnesTurn) {
    auto record = std::make_shared<Record>();
    auto gate = std::make_shared<Gate>();
    shell::OrderedWorker worker;
    worker.post([gate] { gate->wait(); });
    ASSERT_TRUE(fake::eventually([&] { return gate->reached.load(); }));
    worker.post_newest("save", job(record, 1));
    worker.post(job(record, 2));
    worker.post_newest("other", job(record, 3));
    for (int n = 4; n <= 100; ++n)
        worker.post_newest("save", job(record, n));
    worker.post(job(record, 101));
    gate->open();
    ASSERT_TRUE(fake::eventually([&] { return record->done() == 4; }));

    // Once the waiting one has run, the next one is posted anew.
    worker.post_newest("save", job(record, 102));
    ASSERT_TRUE(fake::eventually([&] { return record->done() == 5; }));
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->order, (std::vector<int>{100, 2, 3, 101, 102}));
    EXPECT_FALSE(record->overlapped);
}

TEST(OrderedWorker, AJobThatHasStartedIsNotReplaced) {
    auto record = std::make_shared<Record>();
    auto gate = std::make_shared<Gate>();
    shell::OrderedWorker worker;
    worker.post_newest("save", [gate, record, inner = job(record, 1)] {
        gate->wait();
        inner();
    });
    ASSERT_TRUE(fake::eventually([&] { return gate->reached.load(); }));
    worker.post_newest("save", job(record, 2));
    worker.post_newest("save", job(record, 3));
    gate->open();
    ASSERT_TRUE(fake::eventually([&] { return record->done() == 2; }));
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->order, (std::vector<int>{1, 3}));
}

}  // namespace
