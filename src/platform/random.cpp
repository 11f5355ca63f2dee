/*
 * Draws from two kinds of Mersenne Twister: one engine shared by the static calls, and one inside
 * each clock-seeded generator. Integer draws of both go through the same helper.
 */
#include "platform/random.h"

#include <chrono>

namespace mill {
namespace {

std::mt19937& engineSource() {
    static std::mt19937 engine(std::random_device{}());
    return engine;
}

std::optional<std::uint32_t>& testSeed() {
    static std::optional<std::uint32_t> seed;
    return seed;
}

int drawInt(std::mt19937& engine, int min, int maxExclusive) {
    // The standard distribution requires min <= max, so an empty or reversed range must return
    // before it.
    if (maxExclusive <= min) return min;
    // The distribution includes both ends: for 0 and 3 it gets 0 and 2.
    return std::uniform_int_distribution<int>(min, maxExclusive - 1)(engine);
}

}  // namespace

int Random::range(int min, int maxExclusive) { return drawInt(engineSource(), min, maxExclusive); }

float Random::range(float min, float max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<float>(min, max)(engineSource());
}

float Random::value() { return range(0.0F, 1.0F); }

void Random::seed(std::uint32_t value) { engineSource().seed(value); }

// The test seed is read only here, so changing it leaves existing generators alone.
ClockRandom::ClockRandom()
    : engine_(testSeed().value_or(
          static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()))) {}

int ClockRandom::next(int min, int maxExclusive) { return drawInt(engine_, min, maxExclusive); }

void ClockRandom::seedForTests(std::optional<std::uint32_t> seed) { testSeed() = seed; }

}  // namespace mill
