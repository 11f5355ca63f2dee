/*
 * Runs queued jobs on threads that are started on demand and kept until exit. One mutex guards the
 * queue, the counters and the stop flag; it is released while a job runs, so others can queue and
 * start meanwhile.
 */
#include "platform/task.h"

#include <condition_variable>
#include <deque>
#include <thread>

namespace mill::detail {
namespace {

// Worker threads kept for reuse; one more is started whenever a job finds
// every worker busy. Joined when the program ends.
class WorkerPool {
public:
    WorkerPool() { (void)Dispatcher::main(); }  // outlives the pool at exit

    bool busy() {
        std::lock_guard lock(mutex_);
        return unfinished_ > 0;
    }

    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    void run(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            ++unfinished_;
            jobs_.push_back(std::move(job));
            // A woken worker counts as idle until it takes its job, so idle workers are compared
            // with the whole queue. With one idle worker, a first job gives 1 < 1 and starts
            // nothing; a second, queued before that worker wakes, gives 1 < 2 and starts a thread.
            if (idle_ < jobs_.size()) threads_.emplace_back([this] { work(); });
        }
        wake_.notify_one();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            // The queue is empty here only when stopping, so jobs still queued at exit run first.
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            // Lowered after the job returns, so a result it posted is already with the dispatcher
            // when busy() turns false.
            --unfinished_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t unfinished_ = 0;  // queued or running
    bool stopping_ = false;
};

WorkerPool& pool() {
    static WorkerPool instance;
    return instance;
}

}  // namespace

void runOnWorker(std::function<void()> job) { pool().run(std::move(job)); }

bool workerBusy() { return pool().busy(); }

}  // namespace mill::detail
