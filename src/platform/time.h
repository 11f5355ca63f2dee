// The runtime's clocks, advanced once per frame. Tests may set them freely.
#pragma once

#include <cstdint>

namespace mill {

struct Time {
    float deltaTime = 0.0F;          // game seconds of this frame (scaled)
    float unscaledDeltaTime = 0.0F;  // real seconds of this frame
    double time = 0.0;               // game seconds since start (stops while timeScale is 0)
    double unscaledTime = 0.0;       // real seconds since start
    float timeScale = 1.0F;          // game speed; 0 pauses game time
    float fixedDeltaTime = 0.02F;    // length of one fixed step, game seconds
    float maximumDeltaTime = 0.25F;  // a longer frame (a stall) counts as this long
    std::uint64_t frameCount = 0;    // frames begun so far

    // Starts a frame that lasted `seconds` of real time.
    void advance(float seconds) {
        unscaledDeltaTime = seconds < 0.0F ? 0.0F : seconds < maximumDeltaTime ? seconds : maximumDeltaTime;
        deltaTime = unscaledDeltaTime * timeScale;
        unscaledTime += static_cast<double>(unscaledDeltaTime);
        time += static_cast<double>(deltaTime);
        ++frameCount;
    }
};

}  // namespace mill
