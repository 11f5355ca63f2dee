// The mapping between the logical portrait space and a window's pixels: the
// logical space is scaled to fit and centred, with bars on the two free sides.
#pragma once

#include "platform/canvas.h"

namespace mill::sdl {

class Letterbox {
public:
    // A window of `pixelWidth` × `pixelHeight` drawable pixels.
    Letterbox(int pixelWidth, int pixelHeight);

    // Pixels per logical unit.
    float scale() const { return scale_; }
    // The area the logical space covers, in window pixels.
    Rect viewport() const { return viewport_; }

    Vec2 toPixels(Vec2 logical) const;
    Vec2 toLogical(Vec2 pixels) const;
    Rect toPixels(Rect logical) const;

private:
    float scale_;
    Rect viewport_;
};

}  // namespace mill::sdl
