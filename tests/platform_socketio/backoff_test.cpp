/*
 * Pins down the retry delay, first as a plain function given the attempt and the random number,
 * then through a Backoff that draws its own numbers from a seed and counts its attempts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/socketio/backoff.h"

namespace mill::socketio {
namespace {

TEST(BackoffTest, DelayDoublesDeviatesByTheRandomNumberAndIsCapped) {
    const BackoffSettings settings{1000, 5000, 0.5};
    struct Case {
        int attempt;
        double random;
        int delayMs;
    };
    // The delay doubles per attempt, and the deviation is random × 0.5 × that delay. For {1,
    // 0.375, 2375}, 1000 doubles to 2000, the deviation is 375, and floor(3.75) is odd, so it is
    // added. The cap comes last: 8000 - 250 = 7750 becomes 5000.
    const Case cases[] = {
        {0, 0.0, 1000},                                            // no deviation
        {0, 0.125, 1062},                                          // floor(1.25) odd: added
        {0, 0.25, 875},                                            // floor(2.5) even: taken off
        {0, 0.96875, 1484},                                        // nearly the widest deviation up
        {1, 0.375, 2375},   {2, 0.4375, 3125}, {3, 0.0625, 5000},  // 7750 capped
        {40, 0.5, 5000},                                           // a huge exponent still caps
    };
    for (const auto& [attempt, random, delayMs] : cases) {
        SCOPED_TRACE(std::to_string(attempt) + " " + std::to_string(random));
        EXPECT_EQ(backoffDelayMs(settings, attempt, random), delayMs);
    }
    EXPECT_EQ(backoffDelayMs({100, 5000, 0.0}, 3, 0.875), 800);  // no randomization
}

TEST(BackoffTest, SeededDelaysRepeatAndStartOverAfterAReset) {
    Backoff first({1000, 5000, 0.5}, 7);
    Backoff second({1000, 5000, 0.5}, 7);
    std::vector<int> delays;
    for (int i = 0; i < 6; ++i) {
        delays.push_back(first.nextDelayMs());
        EXPECT_EQ(second.nextDelayMs(), delays.back());
    }
    EXPECT_EQ(first.attempts(), 6);
    EXPECT_GE(delays[0], 500);
    EXPECT_LT(delays[0], 1500);
    EXPECT_EQ(delays[5], 5000);  // 32000 ± 50% is over the cap
    first.reset();
    EXPECT_EQ(first.attempts(), 0);
    // Without the reset this would be attempt 6 and return the 5000 cap.
    EXPECT_LT(first.nextDelayMs(), 1500);
}

}  // namespace
}  // namespace mill::socketio
