/*
 * Pins down the event's calling rules: order of subscription, duplicates kept, changes made during
 * a call, and removal by owner. Handlers write into local lists or counters that the checks
 * compare afterwards.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mill {
namespace {

TEST(Event, CallsSubscribersInOrderAndTwiceWhenAddedTwice) {
    Event<int> e;
    std::vector<std::string> calls;
    auto a = [&](int v) { calls.push_back("a" + std::to_string(v)); };
    e.subscribe(a);
    e.subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
    e.subscribe(a);
    e(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a1"}));
}

TEST(Event, HandlersMaySubscribeAndUnsubscribeDuringACall) {
    Event<> e;
    std::vector<std::string> calls;
    // Declared ahead of the first handler, which captures it by reference and so sees the id
    // assigned further down.
    Subscription second = 0;
    e.subscribe([&] {
        calls.push_back("first");
        e.unsubscribe(second);                           // removed: not called now
        e.subscribe([&] { calls.push_back("added"); });  // added: from the next call
    });
    second = e.subscribe([&] { calls.push_back("second"); });
    e();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    e();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(Event, OwnerRemovesAllItsHandlers) {
    Event<> e;
    int calls = 0;
    int owner = 0;
    e.subscribe([&] { ++calls; }, &owner);
    e.subscribe([&] { ++calls; }, &owner);
    // Adds 10 so that the total tells the handlers apart: owned ones left behind would give 11 or
    // 12.
    e.subscribe([&] { calls += 10; });
    e.unsubscribeOwner(&owner);
    e();
    EXPECT_EQ(calls, 10);
}

}  // namespace
}  // namespace mill
