/*
 * Reads and changes interface objects through references that may be empty. Each function fetches
 * the pointer once and acts only when it is not null.
 */
#include "scene/ui/object_helpers.h"

#include "platform/controls.h"

namespace mill {

void show(const Ref<SceneObject>& object, bool on) {
    if (SceneObject* o = object.get()) o->setActive(on);
}

bool shown(const Ref<SceneObject>& object) {
    const SceneObject* o = object.get();
    return o && o->activeSelf();
}

void setText(const Ref<SceneObject>& label, std::string text) {
    if (SceneObject* o = label.get()) o->visual.text = std::move(text);
}

std::string text(const Ref<SceneObject>& label) {
    const SceneObject* o = label.get();
    return o ? o->visual.text : std::string();
}

void setInteractable(const Ref<SceneObject>& object, bool on) {
    const SceneObject* o = object.get();
    // A missing object and an object without a Button both give null here, and nothing changes.
    if (auto* button = o ? o->get<Button>() : nullptr) button->interactable = on;
}

}  // namespace mill
