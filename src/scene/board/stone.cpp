#include "scene/board/stone.h"

#include <algorithm>
#include <exception>

#include "log/log.h"
#include "platform/geometry.h"
#include "scene/board/rules_engine_controller.h"
#include "scene/board/gamemanager.h"
#include "scene/board/point_data.h"

namespace mill {
namespace {

// Positions closer than this (in distance units) are the same position.
constexpr float kSamePosition = 1e-5F;

void show(const Ref<SceneObject>& object, bool on) {
    if (auto* o = object.get()) o->setActive(on);
}

bool shown(const Ref<SceneObject>& object) {
    const SceneObject* o = object.get();
    return o && o->activeSelf();
}

}  // namespace

void Stone::awake() { Coll().enabled = false; }

void Stone::update() {
    if (StartMove) Travel();
    if (Isout) CompleteRemoval();
}

void Stone::StartMoveStone(PointData& Pos, int xLoc, int yLoc, bool isHuman) {
    isHumanStone = isHuman;
    if (auto* from = Destination.get()) {
        from->IsTaken = false;
        from->Coll().enabled = true;
        from->stone = nullptr;
        Destination = nullptr;
    }
    Destination = &Pos;
    journeyLength = distance(object().worldPosition(), Pos.object().worldPosition()) / kWorldUnit;
    startTime = static_cast<float>(time().time);
    StartMove = true;
    if (xLoc >= 0) {
        destX = xLoc;
        destY = yLoc;
    }
}

void Stone::Travel() {
    PointData* target = Destination.get();
    if (!target) {
        StartMove = false;
        return;
    }
    const Vec2 to = target->object().worldPosition();
    const float elapsed = static_cast<float>(time().time) - startTime;
    const float fraction = journeyLength > 0.0F ? std::clamp(elapsed * Speed / journeyLength, 0.0F, 1.0F) : 1.0F;
    const Vec2 at = lerp(object().worldPosition(), to, fraction);
    object().setWorldPosition(at);
    if (distance(at, to) / kWorldUnit <= kSamePosition) {
        object().setWorldPosition(to);
        Arrive();
    }
}

void Stone::Arrive() {
    Gamemanager* gm = Gamemanager::manager.get();
    PointData* target = Destination.get();
    StartMove = false;
    if (!target) return;
    PointData& point = *target;
    Coll().enabled = true;
    point.IsTaken = true;
    point.Coll().enabled = false;
    point.stone = this;
    if (!gm) return;
    gm->CurrentSelectedStone = nullptr;

    if (gm->RulesEnginePlays() && isHumanStone) {
        if (AI* ai = gm->mAI.get()) {
            try {
                if (srcX < 0)
                    ai->SetStoneForHuman(destX, destY);
                else
                    ai->MoveStoneForHuman(srcX, srcY, destX, destY);
            } catch (const std::exception& e) {
                log::error(std::string("The rules engine refused the human move: ") + e.what());
            }
        }
    }
    if (destX >= 0) {
        srcX = destX;
        srcY = destY;
    }

    if (!gm->NineManMilesformation(point.PointIndex, StoneCode)) {
        if (!gm->Online())
            gm->Switch();
        else if (gm->CurrentplayerTurn == gm->SelfPlayerID() && StoneCode == gm->ActivePlayer)
            gm->Switch();
        return;
    }
    gm->Play(gm->MillFormed);
    if (gm->RulesEnginePlays() && !isHumanStone) return;
    gm->CheckkicakableStones(StoneCode);
}

void Stone::onPointerDown(const PointerEvent&) {
    Gamemanager* gm = Gamemanager::manager.get();
    if (!gm || gm->Gameover) return;
    // One removal per mill: a second highlighted stone tapped in the same frame waits.
    if (std::any_of(gm->StoneContainer.begin(), gm->StoneContainer.end(),
                    [](const Ref<Stone>& ref) {
                        const Stone* s = ref.get();
                        return s && s->Isout;
                    }))
        return;
    if (StoneCode != gm->ActivePlayer) {
        if (shown(Selector)) kickTheStone();
        return;
    }
    if (gm->Moves > 0 || !gm->Hasturn) return;
    if (gm->Gamemode == Gamemanager::PlayervsCPU && gm->ActivePlayer != 1) return;
    Select();
}

void Stone::Select() {
    Gamemanager* manager = Gamemanager::manager.get();
    if (!manager) return;
    Gamemanager& gm = *manager;
    if (Stone* previous = gm.CurrentSelectedStone.get()) show(previous->SelectedStoneSelector, false);
    gm.CurrentSelectedStone = this;
    show(SelectedStoneSelector, true);
    const PointData* at = Destination.get();
    const int from = at ? at->PointIndex : -1;
    if (gm.StoneCount(StoneCode) > 3)
        gm.NineManPossibleMovablePostions(from);
    else
        gm.AllEmptyPositions();
}

void Stone::SetSelector(bool Status) { show(Selector, Status); }

void Stone::HidePicture() {
    show(spriterendere, false);
    show(Selector, false);
    show(SelectedStoneSelector, false);
}

void Stone::kickTheStone() {
    if (Gamemanager* gm = Gamemanager::manager.get()) {
        if (gm->Gamemode == Gamemanager::PlayervsCPU && gm->ActivePlayer == 1 && gm->RulesEnginePlays()) {
            if (AI* ai = gm->mAI.get()) ai->kickTheBotStoneByHuman(srcX, srcY);
        }
        if (gm->Online()) {
            for (std::size_t i = 0; i < gm->StoneContainer.size(); ++i)
                if (gm->StoneContainer[i] == this) kickRemoteStoneRPC(static_cast<int>(i));
        }
        gm->Play(gm->DiceRemove);
    }
    HidePicture();
    Isout = true;
}

void Stone::kickRemoteStone() {
    HidePicture();
    Isout = true;
}

void Stone::kickRemoteStoneRPC(int StoneIndex) {
    if (auto* gm = Gamemanager::manager.get())
        gm->SendMatchevents({{"OpCode", "106"}, {"StoneIndex", std::to_string(StoneIndex)}});
}

void Stone::CompleteRemoval() {
    HidePicture();
    Isout = false;
    Gamemanager* gm = Gamemanager::manager.get();
    if (gm) (StoneCode == 1 ? gm->RedStones : gm->BlueStones).emplace_back(this);
    if (auto* from = Destination.get()) {
        from->IsTaken = false;
        from->Coll().enabled = true;
        from->stone = nullptr;
    }
    Coll().enabled = false;
    Destination = nullptr;
    if (!gm) return;
    gm->DisableAllSelectors();
    if (gm->StoneCount(StoneCode) <= 2 && gm->Moves <= 0) {
        gm->GameOver(gm->CurrentplayerTurn);
    } else if (!gm->Online()) {
        gm->Switch();
    } else if (gm->CurrentplayerTurn == gm->SelfPlayerID() && StoneCode != gm->ActivePlayer) {
        gm->Switch();
    }
}

}  // namespace mill
