/*
 * Takes back the last two recorded turns together, the reply first and then the move it answered.
 * TakeBack checks Possible, withholds the turn and runs Restore on each popped record. Restore
 * rewinds stones, points, counts and the rules engine's board at once, while the tweens gathered
 * in travels_ only show it happening. ResumeTurn waits for those tweens before it clears busy_ and
 * grants the turn again.
 */
#include "scene/board/undo.h"

#include <algorithm>

#include "platform/runtime.h"
#include "rules/types.h"
#include "scene/board/gamemanager.h"
#include "scene/board/match_record.h"
#include "scene/board/point_data.h"
#include "scene/board/rules_engine_controller.h"
#include "scene/board/stone.h"

namespace mill {
namespace {

// A stone still travelling or awaiting removal has a frame step outstanding that could overwrite a
// snapshot restored now.
bool anyStoneBusy(const Gamemanager& match) {
    return std::any_of(match.StoneContainer().begin(), match.StoneContainer().end(), [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && (s->StartMove || s->Isout);
    });
}

}  // namespace

Undo::Undo(Gamemanager& match, MatchRecord& record) : match_(&match), record_(&record) {}

bool Undo::Possible() const {
    const Gamemanager* match = match_.get();
    const MatchRecord* record = record_.get();
    if (!match || !record || busy_) return false;
    if (match->Gamemode() != Gamemanager::PlayervsCPU || match->IsBoatPlayer() || match->Gameover() ||
        match->Replaying())
        return false;
    if (match->ActivePlayer() != 1 || !match->Hasturn() || match->State() != Gamemanager::IDLE || anyStoneBusy(*match))
        return false;
    const auto& turns = record->Turns();
    // The newest record must be side 0's and the one before it side 1's; after a lone opening move
    // there is one record and nothing to take back.
    return turns.size() >= 2 && turns.back().side == 0 && turns[turns.size() - 2].side == 1;
}

bool Undo::TakeBack() {
    Gamemanager* live = match_.get();
    MatchRecord* record = record_.get();
    if (!live || !record || !Possible()) return false;
    Gamemanager& match = *live;
    match.CancelSelection();
    // Possible reads busy_, so from here a second tap is refused until ResumeTurn clears it.
    busy_ = true;
    match.GrantTurn(false);
    match.ResetTimer();
    if (Slider* redTimer = match.SliderTimerBlue.get()) redTimer->object().setActive(true);
    travels_.clear();
    // Newest first, because the two turns can share a stone: if red moved from a to b and the
    // reply removed it there, the first pass puts it back on b and the second sends it on to a.
    for (int turn = 0; turn < 2; ++turn) Restore(match, record->PopTurn());
    startRoutine(ResumeTurn());
    return true;
}

void Undo::Restore(Gamemanager& match, const TurnRecord& turn) {
    if (turn.removed) PutBackRemoved(match, *turn.removed);
    if (PointData* to = turn.to.get()) to->Free();
    SendBack(match, turn.mover);
    match.RestoreCounts(turn.movesBefore, turn.opponentMovesBefore);
    if (AI* ai = match.RulesEnginePlays() ? match.mAI.get() : nullptr)
        ai->takeBackTurn(turn.side == 1 ? rules::GameColor::WHITE : rules::GameColor::BLACK, turn.Grid().AsMove());
}

void Undo::PutBackRemoved(Gamemanager& match, const StoneSnapshot& removed) {
    Stone* stone = removed.stone.get();
    if (!stone) return;
    match.TakeFromReserve(*stone);
    removed.RestoreFields();
    if (PointData* at = removed.destination.get()) at->Take(*stone);
    stone->Coll().enabled = true;
    if (SceneObject* picture = stone->spriterendere.get()) {
        runtime().tweens().kill(*picture, true);  // a fade-out still running ends first
        picture->setActive(true);
        picture->alpha = 0.0F;
        travels_.push_back(runtime().tweens().fade(*picture, 1.0F, kTravelSeconds));
    }
}

void Undo::SendBack(Gamemanager& match, const StoneSnapshot& mover) {
    Stone* stone = mover.stone.get();
    if (!stone) return;
    mover.RestoreFields();
    // A snapshot without a destination means the turn placed the stone from the reserve, so it
    // goes back there and stops taking taps.
    if (PointData* from = mover.destination.get())
        from->Take(*stone);
    else
        match.ReturnToReserve(*stone);
    stone->Coll().enabled = mover.destination.get() != nullptr;
    travels_.push_back(runtime().tweens().move(stone->object(), mover.position, kTravelSeconds).ease(Ease::OutCubic));
}

Routine Undo::ResumeTurn() {
    co_await waitUntil(
        [this] { return std::none_of(travels_.begin(), travels_.end(), [](const Tween& t) { return t.active(); }); });
    busy_ = false;
    if (Gamemanager* match = match_.get()) match->GrantTurn(true);
}

void Undo::update() {
    if (Button* b = button.get()) b->interactable = Possible();
}

}  // namespace mill
