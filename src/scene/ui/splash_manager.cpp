/*
 * Plays two clips of VideoClips in turn, PlayClips setting count and PlayClip reading it, then
 * loads "Menu", which a press does early.
 */
#include "scene/ui/splash_manager.h"

#include "log/log.h"
#include "platform/runtime.h"

namespace mill {

void SplashManager::awake() {
    if (!videoplayer) videoplayer = &runtime().video();
    runtime().keepScreenAwake(true);
    startRoutine(PlayClips());
}

void SplashManager::onDestroy() { videoplayer->stop(); }

Routine SplashManager::PlayClips() {
    count = 0;
    co_await PlayClip();
    count = 1;
    co_await PlayClip();
    runtime().loadScene("Menu");
}

void SplashManager::onPointerDown(const PointerEvent&) {
    // Stops the waiting PlayClips first, so it cannot go on to a loadScene of its own.
    stopAllRoutines();
    runtime().loadScene("Menu");
}

Routine SplashManager::PlayClip() {
    if (count < 0 || count >= static_cast<int>(VideoClips.size())) co_return;
    const std::string clip = VideoClips[static_cast<std::size_t>(count)];
    videoplayer->play(clip);
    // A clip that never starts (missing, unreadable) must not hold the splash.
    const double deadline = time().time + kStartTimeout;
    co_await waitUntil([this, deadline] { return videoplayer->isPlaying() || time().time >= deadline; });
    if (!videoplayer->isPlaying()) {
        log::error("Splash clip did not play: " + clip);
        co_return;
    }
    // isPlaying is false before the start as well as after the end, so this wait works only once
    // the start was seen.
    co_await waitUntil([this] { return !videoplayer->isPlaying(); });
}

}  // namespace mill
