/*
 * Checks tasks, promises and the dispatcher that brings results back to the main thread.
 * Coroutines and background work finish tasks, and tests that wait for them pump the main
 * dispatcher by hand, since no app runs frames here. Work posted from other threads therefore runs
 * only while a test drains the queue.
 */
#include "platform/task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"

namespace mill {
namespace {

// Gives up after 2000 rounds of at least 1 ms each, so a task that never finishes fails the checks
// that follow instead of hanging the test. Callbacks run on the calling thread, inside drain.
void drainUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        Dispatcher::main().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Task<int> addLater(Task<int> a, Task<int> b) {
    const int x = co_await a;
    const int y = co_await b;
    co_return x + y;
}

Task<> failing() {
    throw std::runtime_error("boom");
    // Never reached, but it makes this function a coroutine. Without it the error would be thrown
    // straight at the caller instead of being stored in the task.
    co_return;
}

TEST(Task, CoroutineAwaitsOtherTasksAndCompletesOnTheMainThread) {
    Promise<int> p;
    // The first task is already done, so the sum is held up only by the promise, and resolving it
    // gives 2 + 40.
    Task<int> sum = addLater(Task<int>::fromValue(2), p.task());
    EXPECT_FALSE(sum.done());
    p.resolve(40);
    drainUntil([&] { return sum.done(); });
    ASSERT_TRUE(sum.done());
    EXPECT_EQ(sum.get(), 42);
}

TEST(Task, ErrorsAreCapturedAndRethrownByGet) {
    Task<> t = failing();
    // Failed without any drain, so the coroutine body ran as soon as it was called.
    ASSERT_TRUE(t.failed());
    EXPECT_THROW(t.get(), std::runtime_error);
}

TEST(Task, BackgroundWorkDeliversOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workerThread, callbackThread;
    Task<std::string> t = runInBackground([&] {
        workerThread = std::this_thread::get_id();
        return std::string("ready");
    });
    bool called = false;
    t.then([&](const Task<std::string>& done) {
        callbackThread = std::this_thread::get_id();
        called = done.get() == "ready";
    });
    drainUntil([&] { return called; });
    EXPECT_TRUE(called);
    EXPECT_NE(workerThread, mainThread);
    EXPECT_EQ(callbackThread, mainThread);
}

}  // namespace
}  // namespace mill

namespace mill {
namespace {

TEST(Task, ThenRunsEvenWhenNobodyKeepsTheTask) {
    int got = 0;
    // The returned task is a temporary that dies at the end of this statement, maybe before the
    // work is done. The callback has to survive that.
    runInBackground([] { return 5; }).then([&](const Task<int>& t) { got = t.get(); });
    drainUntil([&] { return got != 0; });
    EXPECT_EQ(got, 5);
}

TEST(Task, PromiseCompletesOnceAndReadingEarlyIsAnError) {
    Promise<std::string> p;
    Task<std::string> t = p.task();
    EXPECT_THROW(t.get(), std::logic_error);
    EXPECT_TRUE(p.resolve("first"));
    // The promise was already resolved, so the late error is turned down with false and the stored
    // value stays.
    EXPECT_FALSE(p.reject(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_FALSE(t.failed());
    EXPECT_EQ(t.get(), "first");
}

}  // namespace
}  // namespace mill

namespace mill {
namespace {

TEST(DispatcherTest, RunsWorkInOrderAndAFailingItemLosesNoOther) {
    log::Capture capture;
    Dispatcher d;
    std::vector<int> ran;
    d.post([&] { ran.push_back(1); });
    d.post([] { throw std::runtime_error("broken reply"); });
    std::thread other([&] { d.post([&] { ran.push_back(3); }); });
    // Joining here makes sure the other thread's item is queued before the fourth one.
    other.join();
    d.post([&] { d.post([&] { ran.push_back(5); }); });
    // The count takes in the item that threw and the one that only posts more work, so four ran
    // though just two wrote a number.
    EXPECT_EQ(d.drain(), 4U);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_TRUE(capture.contains("broken reply"));
    EXPECT_EQ(d.drain(), 1U) << "work posted during a drain waits for the next";
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 5}));
}

}  // namespace
}  // namespace mill
