// The record of a match as the screen played it: one entry a turn (a set or a
// move, and the removal its mill made), in the order of play. The move list
// shows it in the usual notation; the take-back against the computer puts
// its last turns back, on the screen and on the rules engine's board.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/geometry.h"
#include "platform/object.h"
#include "rules/move.h"
#include "rules/position.h"

namespace mill {

class Gamemanager;
class PointData;
class Stone;
struct BoardAction;

// A stone as it was before an action: enough to put it back exactly.
struct StoneSnapshot {
    Ref<Stone> stone;
    Ref<PointData> destination;  // the point it stood on; none in the reserve
    Vec2 position;               // on screen
    int srcX = -1, srcY = -1, destX = -1, destY = -1;
    bool isHumanStone = true;

    static StoneSnapshot Of(Stone& stone);
    // Gives the stone its recorded fields back (its place on screen is the caller's).
    void RestoreFields() const;
};

// A turn in grid cells, as a rules-engine Move points at them.
struct GridTurn {
    std::optional<rules::Position> src;
    rules::Position dest;
    std::optional<rules::Position> kill;

    rules::Move AsMove() const { return {&dest, src ? &*src : nullptr, kill ? &*kill : nullptr}; }
};

// One turn of a side.
struct TurnRecord {
    int side = 0;                          // 1 red, 0 blue
    StoneSnapshot mover;                   // before it left its reserve or point
    Ref<PointData> from, to;               // from: none for a set
    std::optional<StoneSnapshot> removed;  // the stone its mill took, before it went
    int movesBefore = 0;                   // the match's Moves and OpponentMovsCount as the turn began
    int opponentMovesBefore = 0;

    GridTurn Grid() const;
    // "d2", "a1-a4", with "xd7" appended for a removal.
    std::string Notation() const;
};

class MatchRecord : public Behaviour {
public:
    // Records every action of `match` from now on.
    void Follow(Gamemanager& match);

    const std::vector<TurnRecord>& Turns() const { return turns_; }
    // Each turn in the usual notation, in the order of play.
    std::vector<std::string> Notation() const;
    // Takes the last turn off the record (its take-back is the caller's).
    TurnRecord PopTurn();

    // The record gained or lost a turn or a removal.
    Event<> OnChanged;

private:
    void Record(const BoardAction& action);

    Ref<Gamemanager> match_;
    std::vector<TurnRecord> turns_;
};

}  // namespace mill
