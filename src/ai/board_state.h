// A compact position for the strong search and the endgame table: one
// PointSet per side, the stones still to set, the side to move and its
// Zobrist key. Turns are played by copying (the state is a few bytes), so
// nothing is ever taken back. The rules are those of the board's own move
// generation: removals after a mill, jumping with three stones, and a side
// that has set every stone losing with two stones or without a move.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "rules/game_board.h"
#include "rules/geometry.h"
#include "rules/move.h"
#include "rules/player.h"

namespace mill::ai {

namespace geometry = rules::geometry;

using geometry::PointIndex;
using geometry::PointSet;

inline constexpr PointIndex kNoPoint = geometry::kNoPoint;

// One turn: a set (to only), a slide or jump (from and to), and the removal
// that follows a closed mill (kill), kNoPoint where a part is missing.
struct Turn {
    PointIndex from = kNoPoint;
    PointIndex to = kNoPoint;
    PointIndex kill = kNoPoint;
    bool operator==(const Turn&) const = default;
    bool isRemoval() const { return kill != kNoPoint; }
};

// The usual notation of a turn, as rules::toNotation writes the same move.
std::string toNotation(Turn turn);

struct BoardState {
    std::array<PointSet, 2> stones{};
    std::array<std::int8_t, 2> inHand{};
    // 0 white, 1 black.
    std::uint8_t side = 0;
    std::uint64_t key = 0;

    PointSet own() const { return stones[side]; }
    PointSet theirs() const { return stones[side ^ 1]; }
    PointSet empty() const { return geometry::kAllPoints & ~(stones[0] | stones[1]); }
    int count(int s) const { return geometry::countPoints(stones[static_cast<std::size_t>(s)]); }
    // Both sides have set every stone.
    bool settingDone() const { return inHand[0] == 0 && inHand[1] == 0; }

    // A state with the given stones; its key is computed.
    static BoardState make(PointSet white, PointSet black, int whiteInHand, int blackInHand, int sideToMove);
    // The state of `board` with `toMove` to play (its opponent is its other player).
    static BoardState fromBoard(const rules::GameBoard& board, const rules::Player& toMove);
};

// Room for every turn of any position (at most 330 removal turns and 63 others).
inline constexpr std::size_t kMaxTurns = 400;

struct TurnList {
    std::array<Turn, kMaxTurns> turns;
    std::size_t size = 0;
    const Turn* begin() const { return turns.data(); }
    const Turn* end() const { return turns.data() + size; }
    Turn& operator[](std::size_t i) { return turns[i]; }
};

// Opposing stones that may be removed: those in no mill, or all when every one is.
PointSet removableStones(PointSet theirs);
// Every legal turn of the side to move, removals first; none when it has lost.
void generateTurns(const BoardState& state, TurnList& list);
// Whether the side to move has at least one turn (it has not lost).
bool hasTurn(const BoardState& state);
// The state after `turn`, the other side to move.
BoardState play(const BoardState& state, Turn turn);
// The rules-engine move of `board` that is `turn`, none when it is not legal there for `player`.
std::optional<rules::Move> toMove(const rules::GameBoard& board, const rules::Player& player, Turn turn);

}  // namespace mill::ai
