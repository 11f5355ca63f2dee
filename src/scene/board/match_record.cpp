/*
 * Builds a list of turns from the match's board actions. Follow subscribes Record, which opens a
 * new turn for a set or move and adds a removal to the turn before it; PopTurn takes the last turn
 * off. Both announce the change through OnChanged, after the list is updated.
 */
#include "scene/board/match_record.h"

#include "log/log.h"
#include "rules/notation.h"
#include "scene/board/gamemanager.h"
#include "scene/board/point_data.h"
#include "scene/board/stone.h"

namespace mill {
namespace {

rules::Position cellOf(const Ref<PointData>& point) {
    const PointData* p = point.get();
    return p ? rules::Position(p->x, p->y) : rules::Position(-1, -1);
}

}  // namespace

StoneSnapshot StoneSnapshot::Of(Stone& stone) {
    return {&stone,      stone.Destination, stone.object().worldPosition(), stone.srcX, stone.srcY, stone.destX,
            stone.destY, stone.isHumanStone};
}

void StoneSnapshot::RestoreFields() const {
    Stone* s = stone.get();
    if (!s) return;
    s->Destination = destination;
    s->srcX = srcX;
    s->srcY = srcY;
    s->destX = destX;
    s->destY = destY;
    s->isHumanStone = isHumanStone;
}

GridTurn TurnRecord::Grid() const {
    GridTurn grid{std::nullopt, cellOf(to), std::nullopt};
    if (from) grid.src = cellOf(from);
    if (removed) grid.kill = cellOf(removed->destination);
    return grid;
}

// AsMove returns pointers into the GridTurn, so the temporary from Grid must live until toNotation
// returns, which it does within this one expression.
std::string TurnRecord::Notation() const { return rules::toNotation(Grid().AsMove()); }

void MatchRecord::Follow(Gamemanager& match) {
    match_ = &match;
    match.OnBoardAction.subscribe([self = Ref<MatchRecord>(this)](const BoardAction& action) {
        if (MatchRecord* record = self.get()) record->Record(action);
    });
}

std::vector<std::string> MatchRecord::Notation() const {
    std::vector<std::string> moves;
    for (const TurnRecord& turn : turns_) moves.push_back(turn.Notation());
    return moves;
}

TurnRecord MatchRecord::PopTurn() {
    // back() and pop_back() need a turn to be there, so callers must make sure that Turns() is not
    // empty.
    TurnRecord last = turns_.back();
    turns_.pop_back();
    OnChanged.invoke();
    return last;
}

void MatchRecord::Record(const BoardAction& action) {
    const Gamemanager* match = match_.get();
    if (!match) return;
    if (action.kind == BoardAction::Remove) {
        // A removal completes the last turn, so the stone must belong to the other side and that
        // turn may hold only one. After a set by side 1, only a stone of side 0 passes; anything
        // else is logged and leaves the record unchanged, without OnChanged.
        if (turns_.empty() || turns_.back().side == action.stone.StoneCode || turns_.back().removed) {
            log::error("Match record: a removal on point " + std::to_string(action.point.PointIndex) +
                       " that follows no mill of the other side");
            return;
        }
        turns_.back().removed = StoneSnapshot::Of(action.stone);
    } else {
        TurnRecord turn;
        turn.side = action.stone.StoneCode;
        turn.mover = StoneSnapshot::Of(action.stone);
        turn.from = action.from;
        turn.to = &action.point;
        turn.movesBefore = match->Moves();
        turn.opponentMovesBefore = match->OpponentMovsCount();
        turns_.push_back(std::move(turn));
    }
    OnChanged.invoke();
}

}  // namespace mill
