// The device's vibration for the match controller.
#pragma once

namespace mill {

class Vibrate {
public:
    // One vibration pulse (a logged no-op without a haptic device).
    static void VibrateDevice();
};

}  // namespace mill
