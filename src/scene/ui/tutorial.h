// The tutorial scene's controller: seven steps over a pictured board, each
// with its message and highlight mask, a demonstration stone that slides to
// a point, and stones that blink with their highlight rings.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/object.h"

namespace mill {

class Tutorial : public Behaviour {
public:
    std::vector<Ref<SceneObject>> Msg;    // the seven messages
    std::vector<Ref<SceneObject>> Masks;  // up to seven highlight masks, one per message
    Ref<SceneObject> stone;               // the demonstration stone
    Ref<SceneObject> StoneDestination, StoneInitPos1, StoneInitPos2;
    Vec2 StoneInitPosTemp;  // start of the current slide
    std::vector<Ref<SceneObject>> OtherStones;
    std::vector<Ref<SceneObject>> MyDisabledStone;
    Ref<SceneObject> DisabledStone1, StoneHighlighter1, DisabledStone2, StoneHighlighter2;
    Ref<SceneObject> Go;

    std::int32_t count = 0;
    float startTime = 0.0F;
    float Speed = 1.0F;  // units per second of the slide's progress
    float journeyLength = 0.0F;
    bool Hasreached = false;
    bool IsTriggered = false;

    void start() override;
    // The back key: one step back, or out from the first step.
    void update() override;
    // Runs the current step again without recording the time.
    void StartTute();
    void OnForwardButtonClick();
    void OnBackwardButtonClick();
    void OnClickGoButton();
    void OnClickExitButton();
    // Shows exactly the message and the mask of `index`.
    void MsgMaksActivater(int index);
    void Tute_Steps(std::int32_t step);

private:
    Routine Slide(Ref<SceneObject> marker);
    // Blinks the highlighter, with the stone when one is given.
    Routine Blink(Ref<SceneObject> disabledStone, Ref<SceneObject> highlighter);
};

}  // namespace mill
