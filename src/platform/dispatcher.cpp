/*
 * Collects work from several threads under one mutex and runs it in batches on the thread that
 * calls drain().
 */
#include "platform/dispatcher.h"

#include <exception>
#include <string>

#include "log/log.h"

namespace mill {

Dispatcher& Dispatcher::main() {
    static Dispatcher dispatcher;
    return dispatcher;
}

void Dispatcher::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // Runs with the mutex held, so the callback must not call back into this dispatcher.
    if (wakeUp_) wakeUp_();
}

void Dispatcher::setWakeUp(std::function<void()> wakeUp) {
    std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

std::size_t Dispatcher::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Emptying the queue first lets work run unlocked, so it can post again without deadlock.
        batch.swap(queue_);
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (const std::exception& e) {
            log::error(std::string("Main-thread work failed: ") + e.what());
        } catch (...) {
            log::error("Main-thread work failed");
        }
    }
    return batch.size();
}

bool Dispatcher::pending() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

}  // namespace mill
