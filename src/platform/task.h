// Asynchronous tasks whose results arrive on the main thread.
// T must be copyable: every awaiter gets its own copy of the value.
//
//   Task<T>          a shared handle to a result that comes later (value or
//                    error); also a coroutine type: `co_return v;` completes it.
//   Promise<T>       completes a task by hand (on the main thread).
//   runInBackground  runs work on a worker thread, completes on the main thread.
//
// A Task coroutine starts at once on the calling thread. `co_await task`
// inside a Task continues on the main thread once the task is done (at once
// when it is done already); inside a routine it is a wait of that routine
// (routine.h). Continuations and `then` callbacks go through
// Dispatcher::main(), so they run when the runtime drains it, never inside
// resolve() itself. A Task coroutine belongs to nobody: one that uses `this`
// after a co_await must not outlive its object (await it from a Routine to
// tie the wait to a behaviour).
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dispatcher.h"

namespace mill {

template <class T = void>
class Task;

namespace detail {

struct Unit {};

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

// What a task handle shares: the result once it is there, and who waits.
template <class T>
class TaskState : public std::enable_shared_from_this<TaskState<T>> {
public:
    bool done() const {
        std::lock_guard lock(mutex_);
        return done_;
    }
    bool failed() const {
        std::lock_guard lock(mutex_);
        return done_ && error_ != nullptr;
    }
    std::exception_ptr error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }
    const Stored<T>& value() const {
        std::lock_guard lock(mutex_);
        if (!done_) throw std::logic_error("task result read before the task is done");
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }

    // The first completion wins; later ones are ignored. Returns whether this one won.
    bool succeed(Stored<T> v) {
        return complete([&] { value_.emplace(std::move(v)); });
    }
    bool fail(std::exception_ptr e) {
        if (!e) e = std::make_exception_ptr(std::runtime_error("task failed"));
        return complete([&] { error_ = std::move(e); });
    }

    // Runs `next` on the main thread (through the dispatcher) once done; the
    // state lives at least until then.
    void whenDone(std::function<void()> next) {
        {
            std::lock_guard lock(mutex_);
            if (!done_) {
                waiting_.push_back(std::move(next));
                return;
            }
        }
        deliver(std::move(next));
    }

private:
    template <class Set>
    bool complete(Set set) {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(mutex_);
            if (done_) return false;
            set();
            done_ = true;
            waiting.swap(waiting_);
        }
        for (auto& next : waiting) deliver(std::move(next));
        return true;
    }

    void deliver(std::function<void()> next) {
        Dispatcher::main().post([self = this->shared_from_this(), next = std::move(next)] { next(); });
    }

    mutable std::mutex mutex_;
    bool done_ = false;
    std::optional<Stored<T>> value_;
    std::exception_ptr error_;
    std::vector<std::function<void()>> waiting_;
};

template <class T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    Task<T> get_return_object();
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() { state->fail(std::current_exception()); }
};

template <class T>
struct TaskPromise : TaskPromiseBase<T> {
    template <class U>
    void return_value(U&& v) {
        this->state->succeed(T(std::forward<U>(v)));
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
    void return_void() { state->succeed({}); }
};

}  // namespace detail

template <class T>
class Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using value_type = T;

    // A task that never completes unless completed through its state; mostly
    // made by Promise, a coroutine or the helpers below.
    Task() : state_(std::make_shared<detail::TaskState<T>>()) {}

    // Already-completed tasks.
    template <class U = T>
    requires(!std::is_void_v<U>) static Task fromValue(U v) {
        Task t;
        t.state_->succeed(std::move(v));
        return t;
    }
    static Task completed() requires std::is_void_v<T> {
        Task t;
        t.state_->succeed({});
        return t;
    }
    static Task fromError(std::exception_ptr e) {
        Task t;
        t.state_->fail(std::move(e));
        return t;
    }

    bool done() const { return state_->done(); }
    // Done with an error.
    bool failed() const { return state_->failed(); }
    std::exception_ptr error() const { return state_->error(); }
    // The value; rethrows the stored error; throws std::logic_error before done.
    decltype(auto) get() const {
        if constexpr (std::is_void_v<T>)
            (void)state_->value();
        else
            return static_cast<const T&>(state_->value());
    }
    // Calls `callback` with this task on the main thread once it is done.
    void then(std::function<void(const Task&)> callback) const {
        // A weak link: a task nobody completes must not keep itself alive.
        state_->whenDone([weak = std::weak_ptr(state_), callback = std::move(callback)] {
            if (auto state = weak.lock()) callback(Task(std::move(state)));
        });
    }

    // Awaiting from a Task coroutine: resumes through the dispatcher.
    bool await_ready() const { return done(); }
    void await_suspend(std::coroutine_handle<> waiting) const {
        state_->whenDone([waiting] { waiting.resume(); });
    }
    decltype(auto) await_resume() const {
        if constexpr (std::is_void_v<T>)
            get();
        else
            return T(get());
    }

    // The shared state, for Promise and the runtime's waits.
    const std::shared_ptr<detail::TaskState<T>>& state() const { return state_; }

private:
    friend struct detail::TaskPromiseBase<T>;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
Task<T> detail::TaskPromiseBase<T>::get_return_object() {
    return Task<T>(state);
}

// Completes its task by hand. Copies share the same task.
template <class T = void>
class Promise {
public:
    Task<T> task() const { return task_; }

    // Completes the task with a value; a second completion is ignored (returns false).
    template <class U = T>
    requires(!std::is_void_v<U>) bool resolve(U v) { return task_.state()->succeed(std::move(v)); }
    bool resolve() requires std::is_void_v<T> { return task_.state()->succeed({}); }
    // Completes the task with an error.
    bool reject(std::exception_ptr e) { return task_.state()->fail(std::move(e)); }

private:
    Task<T> task_;
};

namespace detail {
// Runs `job` on a worker thread of a shared pool that grows when all workers are busy.
void runOnWorker(std::function<void()> job);
// Whether a job given to the pool has not finished yet.
bool workerBusy();
}  // namespace detail

// Whether work started by runInBackground is still out: running on a worker,
// or its result not yet delivered on the main thread.
inline bool backgroundWorkPending() { return detail::workerBusy() || Dispatcher::main().pending(); }

// Runs `work` on a worker thread; the task completes on the main thread
// (through the dispatcher) with its return value or the exception it threw.
template <class F>
auto runInBackground(F work) -> Task<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    Promise<R> promise;
    detail::runOnWorker([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                Dispatcher::main().post([promise]() mutable { promise.resolve(); });
            } else {
                Dispatcher::main().post(
                    [promise, value = std::make_shared<R>(work())]() mutable { promise.resolve(std::move(*value)); });
            }
        } catch (...) {
            Dispatcher::main().post([promise, error = std::current_exception()]() mutable { promise.reject(error); });
        }
    });
    return promise.task();
}

}  // namespace mill
