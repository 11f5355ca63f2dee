/*
 * Runs the lesson as a state machine on count, from 0 to 6. The buttons change count and call
 * StartTute, which stops the old step's routines before Tute_Steps sets up the new step. Slide and
 * Blink loop without an end of their own, so a step depends on that stop. They share IsTriggered,
 * which is false in the first round of a step and true afterwards, and which sets the pause
 * between rounds.
 */
#include "scene/ui/tutorial.h"

#include <algorithm>
#include <array>

#include "platform/geometry.h"
#include "platform/runtime.h"
#include "scene/ui/object_helpers.h"

namespace mill {

namespace {

void showAll(const std::vector<Ref<SceneObject>>& objects, bool on) {
    for (const auto& o : objects) show(o, on);
}

// The message shown at each step.
constexpr std::array<int, 7> kStepMessage{6, 0, 1, 2, 3, 4, 5};

}  // namespace

void Tutorial::start() {
    startTime = static_cast<float>(time().time);
    StartTute();
}

void Tutorial::update() {
    if (!runtime().input().keyDown(Key::Back)) return;
    if (count > 0)
        OnBackwardButtonClick();
    else
        OnClickExitButton();
}

void Tutorial::StartTute() {
    // Without this, the loop of the previous step would keep moving the stone or switching the
    // rings during the new step.
    stopAllRoutines();
    Tute_Steps(count);
}

void Tutorial::OnForwardButtonClick() {
    if (count >= 6) return;
    ++count;
    StartTute();
}

void Tutorial::OnBackwardButtonClick() {
    if (count <= 0) return;
    --count;
    StartTute();
}

void Tutorial::OnClickGoButton() { runtime().loadScene("Menu"); }
void Tutorial::OnClickExitButton() { runtime().loadScene("Menu"); }

void Tutorial::MsgMaksActivater(int index) {
    for (int i = 0; i < 7 && i < static_cast<int>(Msg.size()); ++i) show(Msg[static_cast<std::size_t>(i)], i == index);
    // Masks may be shorter than Msg: with six masks, index 6 hides them all.
    for (int i = 0; i < static_cast<int>(Masks.size()); ++i) show(Masks[static_cast<std::size_t>(i)], i == index);
}

void Tutorial::Tute_Steps(std::int32_t step) {
    if (step < 0 || step > 6) return;
    // Step 0 shows message 6, and steps 1 to 6 show messages 0 to 5.
    MsgMaksActivater(kStepMessage[static_cast<std::size_t>(step)]);
    switch (step) {
        case 1:
            showAll(OtherStones, false);
            show(stone, false);
            break;
        case 2:
            // Clears what the blinking of step 3 may have left shown when the player steps back.
            show(DisabledStone1, false);
            show(StoneHighlighter1, false);
            // Reset before the routine starts, since Slide reads the flag to choose its first
            // pause.
            IsTriggered = false;
            showAll(OtherStones, true);
            startRoutine(Slide(StoneInitPos1));
            break;
        case 3:
            IsTriggered = false;
            // The slide of step 2 can be interrupted halfway, so the stone is put at its end point
            // here.
            if (SceneObject* s = stone.get(); s && StoneDestination)
                s->setWorldPosition(StoneDestination.get()->worldPosition());
            show(DisabledStone2, false);
            show(StoneHighlighter2, false);
            startRoutine(Blink(DisabledStone1, StoneHighlighter1));
            break;
        case 4:
            IsTriggered = false;
            show(DisabledStone1, false);
            show(StoneHighlighter1, false);
            // The protected stone stays; only its ring blinks.
            show(DisabledStone2, true);
            startRoutine(Blink({}, StoneHighlighter2));
            break;
        case 5:
            // Go belongs to step 6 and has to vanish when the player comes back from it.
            show(Go, false);
            show(DisabledStone2, false);
            show(StoneHighlighter2, false);
            IsTriggered = false;
            showAll(MyDisabledStone, false);
            startRoutine(Slide(StoneInitPos2));
            break;
        case 6:
            show(Go, true);
            show(stone, false);
            break;
        default: break;
    }
}

Routine Tutorial::Slide(Ref<SceneObject> marker) {
    // The stone, the marker and the destination live as long as the scene, and so does this routine.
    const SceneObject* from = marker.get();
    const SceneObject* to = StoneDestination.get();
    SceneObject* s = stone.get();
    // With a part missing the step keeps its message and mask, only without the slide.
    if (!s || !from || !to) co_return;
    for (;;) {
        StoneInitPosTemp = from->worldPosition();
        s->setWorldPosition(StoneInitPosTemp);
        s->setActive(true);
        const Vec2 destination = to->worldPosition();
        journeyLength = distance(StoneInitPosTemp, destination);
        Hasreached = false;
        // The first slide starts after 0.3 seconds, each repeat after a full second.
        co_await waitSeconds(IsTriggered ? 1.0 : 0.3);
        // Taken after the pause, so that the wait does not count as travel.
        startTime = static_cast<float>(time().time);
        while (!Hasreached) {
            co_await waitFrame();
            const float travelled = (static_cast<float>(time().time) - startTime) * Speed;
            // A start equal to the destination gives 1 at once, which avoids dividing by zero and
            // ends the loop.
            const float fraction = journeyLength > 0.0F ? std::clamp(travelled / journeyLength, 0.0F, 1.0F) : 1.0F;
            // The blend starts from the stone's present place, not from the marker, so the
            // fraction applies to the distance left. With a length of 200 and a Speed of 100, half
            // a second gives 0.25, and that frame covers a quarter of the remaining way.
            s->setWorldPosition(lerp(s->worldPosition(), destination, fraction));
            Hasreached = fraction >= 1.0F;
        }
        co_await waitSeconds(1.0);
        IsTriggered = true;
    }
}

Routine Tutorial::Blink(Ref<SceneObject> disabledStone, Ref<SceneObject> highlighter) {
    for (;;) {
        // The first round shows the ring at once; later rounds keep it hidden for half a second,
        // then show it for two.
        if (IsTriggered) co_await waitSeconds(0.5);
        show(disabledStone, true);
        show(highlighter, true);
        co_await waitSeconds(2.0);
        IsTriggered = true;
        show(disabledStone, false);
        show(highlighter, false);
    }
}

}  // namespace mill
