// Small display helpers of the menu scenes: a spinning element, a
// horizontally scrolling element and a slider turned into an on/off switch.
#pragma once

#include "platform/controls.h"
#include "platform/object.h"

namespace mill {

// Spins its object round the vertical axis at 100 degrees per second.
class Rotate : public Behaviour {
public:
    float angle_x = 0.0F, angle_y = 0.0F, angle_z = 0.0F;  // degrees

    void start() override;
    void update() override;
};

// Scrolls its object from x = -Offset to x = Offset (in its parent) and starts over.
class Parallex : public Behaviour {
public:
    float Speed = 40.0F;    // units per second
    float Offset = 400.0F;  // units

    void awake() override;
    void fixedUpdate() override;

private:
    Vec2 start_;
};

// Makes the slider on its object a two-position switch: each press flips it between 0 and 1.
class SliderMovement : public Behaviour {
public:
    Slider* slider = nullptr;  // the object's own slider unless set

    void start() override;
    void onPointerDown(const PointerEvent&) override;
};

}  // namespace mill
