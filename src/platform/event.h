// Events with any number of subscribers, called in subscription order.
// A handler may subscribe or unsubscribe during a call: the call goes to the
// subscribers present when it began, skipping those removed meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mill {

// Identifies one subscription (a handler added twice has two).
using Subscription = std::uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Adds a handler; `owner` (optional) lets unsubscribeOwner remove all of its handlers.
    Subscription subscribe(Handler handler, const void* owner = nullptr) {
        entries_.push_back(std::make_shared<Entry>(Entry{++lastId_, owner, std::move(handler), true}));
        return lastId_;
    }

    // Removes one subscription; false when it was not there.
    bool unsubscribe(Subscription id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->active = false;
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }

    // Removes every handler added with `owner`.
    void unsubscribeOwner(const void* owner) {
        std::erase_if(entries_, [owner](const auto& e) {
            if (e->owner != owner) return false;
            e->active = false;
            return true;
        });
    }

    void clear() {
        for (auto& e : entries_) e->active = false;
        entries_.clear();
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // Calls every handler in subscription order.
    void invoke(Args... args) const {
        const auto snapshot = entries_;
        for (const auto& e : snapshot)
            if (e->active) e->handler(args...);
    }
    void operator()(Args... args) const { invoke(std::forward<Args>(args)...); }

private:
    struct Entry {
        Subscription id;
        const void* owner;
        Handler handler;
        bool active;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    Subscription lastId_ = 0;
};

}  // namespace mill
