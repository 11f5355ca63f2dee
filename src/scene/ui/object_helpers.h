// Small operations on referenced interface objects that may be gone: each
// does nothing (or reads as empty) once its object is destroyed.
#pragma once

#include <string>

#include "platform/object.h"

namespace mill {

// Shows or hides the object.
void show(const Ref<SceneObject>& object, bool on);
// Whether the object is there and shown itself (its parents aside).
bool shown(const Ref<SceneObject>& object);
void setText(const Ref<SceneObject>& label, std::string text);
// The label's text, "" without the label.
std::string text(const Ref<SceneObject>& label);
// Makes the object's button usable or not.
void setInteractable(const Ref<SceneObject>& object, bool on);

}  // namespace mill
