/*
 * Steps coroutines from one wait to the next. start() runs a routine to its first wait, which
 * setWait() records; each pass then asks ready() about every stack and lets run() resume its
 * innermost coroutine. Stopping only marks a stack. sweep() frees marked and finished ones once
 * passes_ is back at 0, so a routine can stop itself or start others while it runs.
 */
#include "platform/routine.h"

#include <algorithm>
#include <string>

#include "log/log.h"

namespace mill {

void detail::RoutineStack::setWait(Wait w) {
    wait = std::move(w);
    waitFrame = time->frameCount;
    // Begun at game time 10.0 with 2 seconds, the wait ends at 12.0; other kinds leave seconds at
    // 0 and ignore this.
    wakeTime = time->time + wait.seconds;
}

void detail::RoutineStack::finish(std::exception_ptr error) {
    finished = true;
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log::error(std::string("Routine ended by an error: ") + e.what());
    } catch (...) {
        log::error("Routine ended by an unknown error");
    }
}

RoutineScheduler::~RoutineScheduler() { stacks_.clear(); }

RoutineId RoutineScheduler::start(const void* owner, Routine routine) {
    // Id 0 stands for no routine, since real ids begin at 1.
    if (!routine.handle()) return 0;
    auto stack = std::make_unique<detail::RoutineStack>();
    stack->id = ++lastId_;
    stack->owner = owner;
    stack->time = &time_;
    stack->leaf = routine.handle();
    routine.handle().promise().stack = stack.get();
    stack->root = std::move(routine);
    auto& s = *stack;
    stacks_.push_back(std::move(stack));
    // Copied before the sweep, which frees the stack if the routine already ended.
    const RoutineId id = s.id;
    run(s);
    if (passes_ == 0) sweep();
    return id;
}

void RoutineScheduler::run(detail::RoutineStack& s) {
    // A count, not a flag, because a resumed routine may start another and nest this call.
    ++passes_;
    s.running = true;
    s.leaf.resume();
    s.running = false;
    --passes_;
}

void RoutineScheduler::stop(RoutineId id) {
    for (auto& s : stacks_)
        if (s->id == id) s->stopped = true;
    if (passes_ == 0) sweep();
}

void RoutineScheduler::stopOwner(const void* owner) {
    for (auto& s : stacks_)
        if (s->owner == owner) s->stopped = true;
    if (passes_ == 0) sweep();
}

void RoutineScheduler::stopAll() {
    for (auto& s : stacks_) s->stopped = true;
    if (passes_ == 0) sweep();
}

bool RoutineScheduler::ready(const detail::RoutineStack& s, bool endOfFrame) const {
    if (s.stopped || s.finished) return false;
    // A wait begun in frame 7 is ready from frame 8 at the earliest, even for zero seconds.
    const bool laterFrame = time_.frameCount > s.waitFrame;
    switch (s.wait.kind) {
        case Wait::Kind::EndOfFrame: return endOfFrame;
        case Wait::Kind::NextFrame: return !endOfFrame && laterFrame;
        case Wait::Kind::Seconds: return !endOfFrame && laterFrame && time_.time >= s.wakeTime;
        case Wait::Kind::Until: return !endOfFrame && laterFrame && s.wait.condition();
    }
    return false;
}

void RoutineScheduler::resume(bool endOfFrame) {
    ++passes_;
    const std::size_t n = stacks_.size();  // routines started in this pass wait for the next
    // Indexing stays valid when a resumed routine starts another and the vector reallocates.
    for (std::size_t i = 0; i < n; ++i) {
        auto& s = *stacks_[i];
        if (ready(s, endOfFrame)) run(s);
    }
    --passes_;
    if (passes_ == 0) sweep();
}

void RoutineScheduler::sweep() {
    std::erase_if(stacks_, [](const auto& s) { return s->stopped || s->finished; });
}

double RoutineScheduler::dueIn(double longest) const {
    double due = longest;
    for (const auto& s : stacks_) {
        if (s->stopped || s->finished) continue;
        switch (s->wait.kind) {
            case Wait::Kind::NextFrame:
            case Wait::Kind::EndOfFrame: return 0.0;
            // With wakeTime 12.0, time 10.5 and longest 5, this gives 1.5; an overdue wait gives
            // 0.
            case Wait::Kind::Seconds: due = std::min(due, std::max(0.0, s->wakeTime - time_.time)); break;
            case Wait::Kind::Until: break;
        }
    }
    return due;
}

std::size_t RoutineScheduler::count() const {
    return static_cast<std::size_t>(
        std::count_if(stacks_.begin(), stacks_.end(), [](const auto& s) { return !s->stopped && !s->finished; }));
}

std::size_t RoutineScheduler::count(const void* owner) const {
    return static_cast<std::size_t>(std::count_if(stacks_.begin(), stacks_.end(), [owner](const auto& s) {
        return s->owner == owner && !s->stopped && !s->finished;
    }));
}

}  // namespace mill
