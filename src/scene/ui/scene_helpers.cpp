/*
 * Moves, spins and switches single interface objects, each behaviour acting on the object it sits
 * on.
 */
#include "scene/ui/scene_helpers.h"

namespace mill {

// The angles are read once; update then writes all three, overriding a rotation set elsewhere.
void Rotate::start() {
    angle_x = object().rotation.x;
    angle_y = object().rotation.y;
    angle_z = object().rotation.z;
}

void Rotate::update() {
    angle_y += 100.0F * time().deltaTime;
    object().rotation = {angle_x, angle_y, angle_z};
}

// The height is kept from here and restored at each restart.
void Parallex::awake() { start_ = {-Offset, object().position.y}; }

void Parallex::fixedUpdate() {
    if (object().position.x >= Offset)
        object().position = start_;
    else
        object().position.x += Speed * time().fixedDeltaTime;
}

void SliderMovement::start() {
    if (!slider) slider = object().get<Slider>();
    if (slider) slider->draggable = false;
}

void SliderMovement::onPointerDown(const PointerEvent&) {
    if (!slider) return;
    // A value other than exactly 1 flips to 1, so 0.4 does too.
    slider->setValue(slider->value() == 1.0F ? 0.0F : 1.0F);
}

}  // namespace mill
