// The splash that opens the application: its clips one after the other, then
// the scene "Menu"; a press goes to the menu at once.
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"

namespace mill {

class VideoPlayer;

class SplashManager : public Behaviour {
public:
    // How long a clip may take to start before it counts as broken.
    static constexpr double kStartTimeout = 1.0;

    VideoPlayer* videoplayer = nullptr;  // the runtime's player unless set
    std::vector<std::string> VideoClips;
    int count = 0;

    void awake() override;
    void onDestroy() override;
    bool catchesPointer() const override { return true; }
    void onPointerDown(const PointerEvent&) override;

private:
    Routine PlayClips();
    // Plays clip `count` and waits until it has started and stopped.
    Routine PlayClip();
};

}  // namespace mill
