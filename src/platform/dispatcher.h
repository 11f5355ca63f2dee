// The one door into the main thread: other threads post work here, the
// runtime runs it once per frame on the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace mill {

class Dispatcher {
public:
    // The dispatcher the runtime drains every frame.
    static Dispatcher& main();

    // Queues work for the main thread. Callable from any thread.
    void post(std::function<void()> work);

    // Runs the work queued before the call, in posting order; work posted
    // meanwhile waits for the next drain. Returns how many items ran.
    std::size_t drain();

    // Whether work is waiting.
    bool pending() const;

    // Called after each post, on the posting thread (the runtime ends its rest); none for nothing.
    void setWakeUp(std::function<void()> wakeUp);

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    std::function<void()> wakeUp_;
};

}  // namespace mill
