// Random numbers: the engine's shared source and a clock-seeded generator
// made on the spot. Ranges exclude their upper bound; tests seed both.
#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace mill {

// The engine's random source, shared by the whole game.
class Random {
public:
    // A uniform integer in [min, maxExclusive); min when the range is empty.
    static int range(int min, int maxExclusive);
    // A uniform float in [min, max].
    static float range(float min, float max);
    // A uniform float in [0, 1].
    static float value();
    // Restarts the sequence from `value`.
    static void seed(std::uint32_t value);
};

// A generator seeded from the clock when it is made (or from the test seed).
class ClockRandom {
public:
    ClockRandom();
    // A uniform integer in [min, maxExclusive); min when the range is empty.
    int next(int min, int maxExclusive);

    // Makes every generator made from now on start from `seed` (none: the clock again).
    static void seedForTests(std::optional<std::uint32_t> seed);

private:
    std::mt19937 engine_;
};

}  // namespace mill
