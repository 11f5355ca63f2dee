// The motion every pop-up panel of the menus shares: opening shows its
// backdrop and content and grows its frame from a start marker to its place;
// closing shrinks the frame back and then hides them.
#pragma once

#include <functional>

#include "platform/object.h"
#include "platform/tween.h"

namespace mill {

// The parts of one pop-up panel.
struct PanelParts {
    Ref<SceneObject> element, initPos, finalPos;  // the moving frame, where it opens from and where it stands open
    Ref<SceneObject> backdrop, content;           // shown while open (either may be none)
};

// Moves panels with tweens appended to one sequence, all with one easing curve.
class PanelMotion {
public:
    static constexpr float kSeconds = 0.2F;  // of each opening and closing
    static constexpr float kFoldedScale = 0.1F;

    PanelMotion(Tweens& tweens, Sequence& sequence, Ease ease) : tweens_(tweens), sequence_(sequence), ease_(ease) {}

    // Shows the backdrop and puts the frame, folded, at its start marker; false (nothing done) when a part is missing.
    bool fold(const PanelParts& panel) const;
    // Folds, shows the content and grows.
    void open(const PanelParts& panel) const;
    // Moves the frame to its final marker, growing it to full size.
    void grow(const PanelParts& panel) const;
    // Shrinks the frame back to its start marker, then hides the backdrop and the content and calls `closed`.
    void close(const PanelParts& panel, std::function<void()> closed = {}) const;

private:
    void moveFrame(SceneObject& frame, const SceneObject& to, float scale) const;

    Tweens& tweens_;
    Sequence& sequence_;
    Ease ease_;
};

}  // namespace mill
