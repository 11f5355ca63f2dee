/*
 * Collects window events into the state that behaviours poll. The runtime calls `beginFrame` once
 * per frame and then `record` for each event; the queries only read the result.
 */
#include "platform/input.h"

#include <algorithm>

namespace mill {

bool Input::keyDown(Key key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }

// `held_`, `position_` and `windowHidden_` outlive the frame, as they change only with a later
// event.
void Input::beginFrame() {
    keys_.clear();
    pressed_ = false;
    text_.clear();
}

void Input::record(const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::PointerDown:
            // A press and release within one frame leaves `pressed_` true and `held_` false.
            pressed_ = held_ = true;
            position_ = event.position;
            break;
        case InputEvent::Kind::PointerMove: position_ = event.position; break;
        case InputEvent::Kind::PointerUp:
            held_ = false;
            position_ = event.position;
            break;
        case InputEvent::Kind::KeyDown: keys_.push_back(event.key); break;
        case InputEvent::Kind::Text: text_ += event.text; break;
        case InputEvent::Kind::Hidden: windowHidden_ = true; break;
        case InputEvent::Kind::Shown: windowHidden_ = false; break;
        case InputEvent::Kind::Quit: break;
    }
}

}  // namespace mill
