// How a sound or music switch looks in the last frame drawn: on, its knob
// stands in the right half of the switch.
#pragma once

#include <optional>

#include "platform/headless.h"

namespace mill::test {

// Whether the knob (the last circle drawn inside the switch) is in its right half; none when not drawn.
inline std::optional<bool> knobOnTheRight(Headless& app, const SceneObject& switchObject) {
    const Rect box = switchObject.placement().box;
    std::optional<bool> right;
    for (const DrawCommand& c : app.backend().recordedCommands())
        if (c.kind == DrawCommand::Kind::FillCircle && box.contains(c.box.center()))
            right = c.box.center().x > box.center().x;
    return right;
}

}  // namespace mill::test
