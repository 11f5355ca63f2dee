// Timed sequences: C++20 coroutines owned by a behaviour and stepped once per
// frame on the main thread.
//
//   Routine Blink() {
//       for (;;) {
//           show(true);
//           co_await waitSeconds(2);          // seconds of game time
//           co_await waitUntil([this] { return ready; });  // checked once per frame
//           co_await waitFrame();              // the next frame
//           co_await waitEndOfFrame();         // after this frame is drawn
//           int n = co_await fetchCount();     // a Task<int>
//           co_await Fade();                   // another Routine, run to its end
//       }
//   }
//   startRoutine(Blink());
//
// A routine runs at once up to its first wait. Stopping it (or destroying its
// behaviour) ends it at that wait: it never resumes. An exception that leaves
// a routine ends it (and the routine awaiting it) with an error line.
// Pitfalls: never make a capturing lambda a coroutine, never pass references
// to a routine; a member routine may use `this` because it dies with it.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/task.h"
#include "platform/time.h"

namespace mill {

// What a routine waits for.
struct Wait {
    enum class Kind { Seconds, Until, NextFrame, EndOfFrame };
    Kind kind = Kind::NextFrame;
    double seconds = 0.0;
    std::function<bool()> condition;
};

// Waits `seconds` of game time (at least until the next frame).
inline Wait waitSeconds(double seconds) { return {Wait::Kind::Seconds, seconds, {}}; }
// Waits until `condition` holds, checking it once per frame from the next frame on.
inline Wait waitUntil(std::function<bool()> condition) { return {Wait::Kind::Until, 0.0, std::move(condition)}; }
// Waits for the next frame.
inline Wait waitFrame() { return {Wait::Kind::NextFrame, 0.0, {}}; }
// Waits until the end of the current frame (after drawing).
inline Wait waitEndOfFrame() { return {Wait::Kind::EndOfFrame, 0.0, {}}; }

using RoutineId = std::uint64_t;

namespace detail {
struct RoutineStack;
}

// The coroutine type of a timed sequence. Move-only; start it with
// Behaviour::startRoutine or await it from another routine.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        detail::RoutineStack* stack = nullptr;
        Handle parent;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept;
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        auto await_transform(Wait wait);
        template <class T>
        auto await_transform(Task<T> task);
        auto await_transform(Routine child);
    };

    // No routine.
    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle handle() const { return handle_; }

private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

namespace detail {

// One running routine with the routines it awaits; `leaf` is the innermost.
struct RoutineStack {
    RoutineId id = 0;
    const void* owner = nullptr;
    const Time* time = nullptr;
    Routine root;
    Routine::Handle leaf;
    Wait wait;
    std::uint64_t waitFrame = 0;  // frame in which the wait began
    double wakeTime = 0.0;        // game time a Seconds wait ends
    bool running = false;
    bool finished = false;
    bool stopped = false;

    void setWait(Wait w);
    // Called when the outermost routine ends (with its error, if any).
    void finish(std::exception_ptr error);
};

struct RoutineWaitAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { h.promise().stack->setWait(std::move(wait)); }
    void await_resume() const noexcept {}
};

template <class T>
struct RoutineTaskAwaiter {
    Task<T> task;
    bool await_ready() const { return task.done(); }
    void await_suspend(Routine::Handle h) {
        h.promise().stack->setWait(waitUntil([state = task.state()] { return state->done(); }));
    }
    T await_resume() const {
        if constexpr (std::is_void_v<T>)
            task.get();
        else
            return T(task.get());
    }
};

struct RoutineChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child.handle(); }
    std::coroutine_handle<> await_suspend(Routine::Handle parent) {
        auto& p = child.handle().promise();
        p.stack = parent.promise().stack;
        p.parent = parent;
        p.stack->leaf = child.handle();
        return child.handle();
    }
    void await_resume() const {
        if (child.handle() && child.handle().promise().error) std::rethrow_exception(child.handle().promise().error);
    }
};

struct RoutineFinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Routine::Handle h) noexcept {
        auto& p = h.promise();
        if (p.parent) {
            p.stack->leaf = p.parent;
            return p.parent;
        }
        p.stack->finish(p.error);
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

inline auto Routine::promise_type::final_suspend() noexcept { return detail::RoutineFinalAwaiter{}; }
inline auto Routine::promise_type::await_transform(Wait wait) { return detail::RoutineWaitAwaiter{std::move(wait)}; }
template <class T>
auto Routine::promise_type::await_transform(Task<T> task) {
    return detail::RoutineTaskAwaiter<T>{std::move(task)};
}
inline auto Routine::promise_type::await_transform(Routine child) {
    return detail::RoutineChildAwaiter{std::move(child)};
}

// Runs every routine of the runtime: starts them, resumes those whose wait is
// over, ends them when stopped. Owners are identified by address.
class RoutineScheduler {
public:
    explicit RoutineScheduler(const Time& time) : time_(time) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs `routine` up to its first wait; it keeps running while not stopped.
    RoutineId start(const void* owner, Routine routine);
    void stop(RoutineId id);
    void stopOwner(const void* owner);
    void stopAll();

    // Resumes the routines whose wait is over (the frame's pass).
    void resumeFrame() { resume(false); }
    // Resumes the routines waiting for the end of the frame.
    void resumeEndOfFrame() { resume(true); }

    // Game seconds until a routine is due, at most `longest`: 0 while one
    // waits for a frame; `longest` when all wait for conditions (checked
    // whenever a frame runs) or none runs.
    double dueIn(double longest) const;

    // Routines not yet ended.
    std::size_t count() const;
    std::size_t count(const void* owner) const;

private:
    void resume(bool endOfFrame);
    bool ready(const detail::RoutineStack& s, bool endOfFrame) const;
    void run(detail::RoutineStack& s);
    void sweep();

    const Time& time_;
    std::vector<std::unique_ptr<detail::RoutineStack>> stacks_;
    RoutineId lastId_ = 0;
    int passes_ = 0;  // > 0 while stacks must not be freed
};

}  // namespace mill
