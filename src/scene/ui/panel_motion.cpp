/*
 * Animates a panel's frame between its start marker, where it is small, and its final marker,
 * where it has full size. open is fold followed by grow, and close runs the way back and hides the
 * parts by a delayed call. The tweens and the sequence are held by reference and must outlive this
 * object.
 */
#include "scene/ui/panel_motion.h"

#include "scene/ui/object_helpers.h"

namespace mill {

bool PanelMotion::fold(const PanelParts& panel) const {
    SceneObject* frame = panel.element.get();
    const SceneObject* from = panel.initPos.get();
    // The final marker is checked although only grow uses it, so a panel that could not grow is
    // never left folded.
    if (!frame || !from || !panel.finalPos) return false;
    show(panel.backdrop, true);
    frame->scale = {kFoldedScale, kFoldedScale};
    frame->setWorldPosition(from->worldPosition());
    return true;
}

void PanelMotion::open(const PanelParts& panel) const {
    if (!fold(panel)) return;
    show(panel.content, true);
    grow(panel);
}

void PanelMotion::grow(const PanelParts& panel) const {
    SceneObject* frame = panel.element.get();
    const SceneObject* to = panel.finalPos.get();
    if (frame && to) moveFrame(*frame, *to, 1.0F);
}

void PanelMotion::close(const PanelParts& panel, std::function<void()> closed) const {
    SceneObject* frame = panel.element.get();
    const SceneObject* to = panel.initPos.get();
    if (!frame || !to) return;
    moveFrame(*frame, *to, kFoldedScale);
    // The references are copied into the callback, because `panel` may be a temporary that is gone
    // when the delay ends.
    tweens_.delayedCall(kSeconds, [backdrop = panel.backdrop, content = panel.content, closed = std::move(closed)] {
        show(backdrop, false);
        show(content, false);
        if (closed) closed();
    });
}

void PanelMotion::moveFrame(SceneObject& frame, const SceneObject& to, float scale) const {
    // The move is appended and the scaling joined to it, so both run together.
    sequence_.append(tweens_.move(frame, to.worldPosition(), kSeconds).ease(ease_))
        .join(tweens_.scale(frame, {scale, scale}, kSeconds).ease(ease_));
}

}  // namespace mill
