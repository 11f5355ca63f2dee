/*
 * Carries a board point's registration, taps and online events to the match controller, and does
 * nothing for them while no controller is alive. Occupancy goes from Expect, when a stone sets
 * off, to Take, when it arrives, and back through Free.
 */
#include "scene/board/point_data.h"

#include "scene/board/gamemanager.h"
#include "scene/board/stone.h"

namespace mill {

void PointData::start() {
    if (auto* gm = Gamemanager::manager.get()) gm->PointDataRegister(*this);
}

void PointData::onPointerDown(const PointerEvent&) {
    if (auto* gm = Gamemanager::manager.get()) gm->OnPointTapped(*this);
}

// Only the reference is set, so Empty() is false at once while IsTaken stays false until Take.
void PointData::Expect(Stone& s) { stone = &s; }

void PointData::Take(Stone& s) {
    IsTaken = true;
    Coll().enabled = false;
    stone = &s;
}

// Clears the reference without asking whose it is, so it must run before another stone's Expect
// here, not after.
void PointData::Free() {
    IsTaken = false;
    Coll().enabled = true;
    stone = nullptr;
}

void PointData::Setelector(bool Status) {
    if (auto* s = Selector.get()) s->setActive(Status);
}

bool PointData::Highlighted() const {
    const SceneObject* s = Selector.get();
    return s && s->activeSelf();
}

void PointData::SendMoveRedStoneRPC() {
    if (auto* gm = Gamemanager::manager.get())
        gm->SendMatchevents({{"OpCode", "104"}, {"PointIndex", std::to_string(PointIndex)}});
}

void PointData::SendMoveBlueStoneRPC() {
    if (auto* gm = Gamemanager::manager.get())
        gm->SendMatchevents({{"OpCode", "103"}, {"PointIndex", std::to_string(PointIndex)}});
}

void PointData::StonMovement(int StoneIndex) {
    if (auto* gm = Gamemanager::manager.get())
        gm->SendMatchevents({{"OpCode", "105"},
                             {"PointIndex", std::to_string(PointIndex)},
                             {"StoneIndex", std::to_string(StoneIndex)}});
}

}  // namespace mill
