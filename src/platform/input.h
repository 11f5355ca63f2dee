// What the player did this frame, for behaviours that poll (the back key).
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"

namespace mill {

class Input {
public:
    // The key went down during this frame.
    bool keyDown(Key key) const;
    // A press began during this frame (anywhere).
    bool pointerPressed() const { return pressed_; }
    // A press is held.
    bool pointerHeld() const { return held_; }
    // Where the pointer was last seen.
    Vec2 pointerPosition() const { return position_; }
    // Text typed this frame.
    const std::string& text() const { return text_; }
    // The window is hidden or minimised.
    bool windowHidden() const { return windowHidden_; }

    // Called by the runtime: forgets the last frame, then records each event.
    void beginFrame();
    void record(const InputEvent& event);

private:
    std::vector<Key> keys_;
    bool pressed_ = false;
    bool held_ = false;
    Vec2 position_;
    std::string text_;
    bool windowHidden_ = false;
};

}  // namespace mill
