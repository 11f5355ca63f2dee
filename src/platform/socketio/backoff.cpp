/*
 * Doubles the first delay with each attempt, spreads it by a random deviation and caps it; the
 * class feeds in its own attempt count and random draws.
 */
#include "platform/socketio/backoff.h"

#include <algorithm>
#include <cmath>

namespace mill::socketio {

int backoffDelayMs(const BackoffSettings& settings, int attempt, double random) {
    // 2^31 times any delay already passes every cap an int can hold.
    const double base = std::ldexp(static_cast<double>(settings.delayMs), std::clamp(attempt, 0, 31));
    const double deviation = std::floor(random * settings.randomizationFactor * base);
    const bool below = static_cast<long long>(std::floor(random * 10)) % 2 == 0;
    // With delayMs 1000, attempt 2 and factor 0.5, base is 4000: random 0.25 gives 4000 - 500 =
    // 3500, random 0.75 gives 5500, cut to a maxDelayMs of 5000.
    const double delay = below ? base - deviation : base + deviation;
    return static_cast<int>(std::clamp(delay, 0.0, static_cast<double>(settings.maxDelayMs)));
}

Backoff::Backoff(BackoffSettings settings, std::uint32_t seed) : settings_(settings), engine_(seed) {}

int Backoff::nextDelayMs() {
    const double random = std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
    return backoffDelayMs(settings_, attempts_++, random);
}

}  // namespace mill::socketio
