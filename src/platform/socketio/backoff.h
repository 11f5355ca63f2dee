// The delays between reconnection attempts: exponential from a first delay,
// randomized, capped.
#pragma once

#include <cstdint>
#include <random>

namespace mill::socketio {

struct BackoffSettings {
    int delayMs = 1000;
    int maxDelayMs = 5000;
    double randomizationFactor = 0.5;
};

// The delay before attempt `attempt` (from 0) given a uniform `random` in
// [0, 1): base = delay × 2^attempt; the deviation floor(random × factor × base)
// is taken off when floor(random × 10) is even, else added; capped at the
// longest delay.
int backoffDelayMs(const BackoffSettings& settings, int attempt, double random);

// Counts attempts and draws their delays.
class Backoff {
public:
    Backoff(BackoffSettings settings, std::uint32_t seed);

    // The delay before the next attempt; counts the attempt.
    int nextDelayMs();
    // Attempts counted since the last reset.
    int attempts() const { return attempts_; }
    void reset() { attempts_ = 0; }

private:
    BackoffSettings settings_;
    std::mt19937 engine_;
    int attempts_ = 0;
};

}  // namespace mill::socketio
