/*
 * Moves a stone between points and takes it off the board, driven by Step once a frame.
 * StartMoveStone and kickTheStone only set flags and start effects; Step later does the travel or
 * completes the removal and tells the match controller. Destination ties the stone to its point,
 * which is freed before the stone leaves it.
 */
#include "scene/board/stone.h"

#include <algorithm>

#include "platform/geometry.h"
#include "platform/runtime.h"
#include "platform/tween.h"
#include "scene/board/gamemanager.h"
#include "scene/board/point_data.h"
#include "scene/ui/object_helpers.h"

namespace mill {
namespace {

// Positions closer than this (in distance units) are the same position.
constexpr float kSamePosition = 1e-5F;

constexpr float kFadeSeconds = 0.35F;  // of a removed stone's picture
constexpr float kFadeScale = 1.5F;     // it grows as it fades
constexpr int kMillFlashes = 3;
constexpr double kFlashOnSeconds = 0.18, kFlashOffSeconds = 0.12;

}  // namespace

// A stone starts in the reserve; Arrive turns its tap area on.
void Stone::awake() { Coll().enabled = false; }

void Stone::onPointerDown(const PointerEvent&) {
    if (auto* gm = Gamemanager::manager.get()) gm->OnStoneTapped(*this);
}

void Stone::Step(Gamemanager& match) {
    if (StartMove) Travel(match);
    if (Isout) CompleteRemoval(match);
}

void Stone::StartMoveStone(PointData& Pos, int xLoc, int yLoc, bool isHuman) {
    isHumanStone = isHuman;
    // Freed before Expect, so that a stone sent to the point it already holds does not wipe its
    // own new claim.
    if (auto* from = Destination.get()) from->Free();
    Destination = &Pos;
    Pos.Expect(*this);
    journeyLength = distance(object().worldPosition(), Pos.object().worldPosition()) / kWorldUnit;
    startTime = static_cast<float>(time().time);
    StartMove = true;
    // A negative xLoc leaves the recorded cell as it was.
    if (xLoc >= 0) {
        destX = xLoc;
        destY = yLoc;
    }
}

void Stone::Travel(Gamemanager& match) {
    PointData* target = Destination.get();
    // If the point is gone, the travel ends with no arrival reported.
    if (!target) {
        StartMove = false;
        return;
    }
    const Vec2 to = target->object().worldPosition();
    const float elapsed = static_cast<float>(time().time) - startTime;
    // A journey of length zero counts as complete, which avoids a division by zero.
    const float fraction = journeyLength > 0.0F ? std::clamp(elapsed * Speed / journeyLength, 0.0F, 1.0F) : 1.0F;
    // Starts from the current position, not the starting one, so the steps compound. For 200
    // pixels, journeyLength is 0.5; at Speed 1 after 0.25 seconds the fraction is 0.5, half of the
    // distance still left.
    const Vec2 at = lerp(object().worldPosition(), to, fraction);
    object().setWorldPosition(at);
    if (distance(at, to) / kWorldUnit <= kSamePosition) {
        object().setWorldPosition(to);
        Arrive(match);
    }
}

void Stone::Arrive(Gamemanager& match) {
    StartMove = false;
    PointData* point = Destination.get();
    if (!point) return;
    Coll().enabled = true;
    point->Take(*this);
    match.OnStoneArrived(*this, *point);
    // Updated after the callback, which still needs the cell the stone came from.
    if (destX >= 0) {
        srcX = destX;
        srcY = destY;
    }
}

void Stone::SetSelector(bool Status) { show(Selector, Status); }

bool Stone::Removable() const {
    const SceneObject* o = Selector.get();
    return o && o->activeSelf();
}

void Stone::ShowRing(bool on) { show(SelectedStoneSelector, on); }

void Stone::HideHighlights() {
    // Stops a running MillFlash, which would otherwise switch the glow on again.
    stopAllRoutines();
    show(Selector, false);
    show(SelectedStoneSelector, false);
    show(MillGlow, false);
}

void Stone::FlashMill() {
    stopAllRoutines();
    startRoutine(MillFlash());
}

Routine Stone::MillFlash() {
    for (int i = 0; i < kMillFlashes; ++i) {
        show(MillGlow, true);
        co_await waitSeconds(kFlashOnSeconds);
        show(MillGlow, false);
        co_await waitSeconds(kFlashOffSeconds);
    }
}

void Stone::kickTheStone() {
    HideHighlights();
    // Set before the picture is checked, so the removal completes even without a picture and does
    // not wait for the fade.
    Isout = true;
    SceneObject* picture = spriterendere.get();
    if (!picture) return;
    Tweens& tweens = runtime().tweens();
    tweens.scale(*picture, {kFadeScale, kFadeScale}, kFadeSeconds).ease(Ease::OutQuad);
    // Holds a Ref because the picture may be destroyed during the fade. Alpha and scale are reset
    // once it is hidden, ready for the stone's next use.
    tweens.fade(*picture, 0.0F, kFadeSeconds).ease(Ease::OutQuad).onComplete([ref = Ref<SceneObject>(picture)] {
        if (SceneObject* p = ref.get()) {
            p->setActive(false);
            p->alpha = 1.0F;
            p->scale = {1.0F, 1.0F};
        }
    });
}

void Stone::kickRemoteStone() { kickTheStone(); }

void Stone::kickRemoteStoneRPC(int StoneIndex) {
    if (auto* gm = Gamemanager::manager.get())
        gm->SendMatchevents({{"OpCode", "106"}, {"StoneIndex", std::to_string(StoneIndex)}});
}

void Stone::CompleteRemoval(Gamemanager& match) {
    HideHighlights();
    Isout = false;
    if (auto* from = Destination.get()) from->Free();
    Coll().enabled = false;
    Destination = nullptr;
    match.OnStoneRemoved(*this);
}

}  // namespace mill
