/*
 * Holds a position as bit sets with a Zobrist key, lists the legal turns of the side to move and
 * plays them on a copy. make computes the key from scratch and fromBoard goes through it, while
 * play updates the key with the same key parts, so one position gets one key by either route.
 * generateTurns and hasTurn apply the same movement rules and must change together. toMove leads
 * from a compact turn back to the matching move of the rules engine.
 */
#include "ai/board_state.h"

#include <bit>

#include "ai/zobrist.h"
#include "rules/notation.h"

namespace mill::ai {

using geometry::bit;

namespace {

PointIndex lowest(PointSet set) { return static_cast<PointIndex>(std::countr_zero(set)); }

std::string pointName(PointIndex point) {
    const auto& coord = geometry::kCoords[point];
    return rules::toNotation(rules::Position(coord.x, coord.y));
}

// Adds the turn from -> to, after which the mover holds ownAfter: with each
// removal when it closes a mill (those go to `removals`), otherwise plain.
void addTurn(TurnList& plain, TurnList& removals, PointIndex from, PointIndex to, PointSet ownAfter,
             PointSet removable) {
    if (!geometry::closesMill(to, ownAfter)) {
        plain[plain.size++] = {from, to, kNoPoint};
        return;
    }
    // One closed mill gives one turn per removable stone; clearing the lowest bit each round
    // yields them in rising point order.
    for (PointSet rest = removable; rest != 0; rest &= rest - 1) removals[removals.size++] = {from, to, lowest(rest)};
}

}  // namespace

std::string toNotation(Turn turn) {
    std::string text;
    if (turn.from != kNoPoint) text += pointName(turn.from) + "-";
    if (turn.to != kNoPoint) text += pointName(turn.to);
    if (turn.kill != kNoPoint) text += "x" + pointName(turn.kill);
    return text;
}

BoardState BoardState::make(PointSet white, PointSet black, int whiteInHand, int blackInHand, int sideToMove) {
    BoardState state;
    state.stones = {white, black};
    state.inHand = {static_cast<std::int8_t>(whiteInHand), static_cast<std::int8_t>(blackInHand)};
    state.side = static_cast<std::uint8_t>(sideToMove);
    const auto& keys = zobrist::keys();
    for (std::size_t s = 0; s < 2; ++s) {
        for (PointSet rest = state.stones[s]; rest != 0; rest &= rest - 1) state.key ^= keys.stone[s][lowest(rest)];
        // The count in hand is part of the key even when it is zero, so play has to swap this part
        // whenever a stone is set.
        state.key ^= keys.inHand[s][static_cast<std::size_t>(state.inHand[s])];
    }
    if (sideToMove == 1) state.key ^= keys.blackToMove;
    return state;
}

// The opponent is reached through getOtherPlayer, so the two players must be linked before this
// call.
BoardState BoardState::fromBoard(const rules::GameBoard& board, const rules::Player& toMove) {
    const rules::Player& other = *toMove.getOtherPlayer();
    const bool whiteToMove = toMove.getColor() == rules::GameColor::WHITE;
    const rules::Player& white = whiteToMove ? toMove : other;
    const rules::Player& black = whiteToMove ? other : toMove;
    return make(board.stonesOf(white.getColor()), board.stonesOf(black.getColor()), white.getSetCount(),
                black.getSetCount(), whiteToMove ? 0 : 1);
}

PointSet removableStones(PointSet theirs) {
    PointSet inMill = 0;
    for (PointSet line : geometry::kLineSets)
        if ((theirs & line) == line) inMill |= line;
    // A stone in any full line is protected while another stone stands outside all mills. With a
    // mill and one stray stone only the stray may go; with nothing but the mill, free is empty and
    // all three may go.
    const PointSet free = theirs & ~inMill;
    return free != 0 ? free : theirs;
}

void generateTurns(const BoardState& state, TurnList& list) {
    // Removals go straight into list while the other turns wait here, which puts removals first in
    // a single pass. Each thread has its own buffer, so threads can generate at the same time.
    thread_local TurnList plain;
    list.size = 0;
    plain.size = 0;
    const PointSet own = state.own();
    const PointSet empty = state.empty();
    const PointSet removable = removableStones(state.theirs());
    // Only the mover's own hand decides: it must set while it holds a stone, even if the other
    // side has finished setting.
    if (state.inHand[state.side] > 0) {
        for (PointSet rest = empty; rest != 0; rest &= rest - 1) {
            const PointIndex to = lowest(rest);
            addTurn(plain, list, kNoPoint, to, own | bit(to), removable);
        }
    } else {
        const int stones = geometry::countPoints(own);
        if (stones < 3) return;
        for (PointSet from = own; from != 0; from &= from - 1) {
            const PointIndex src = lowest(from);
            const PointSet targets = stones == 3 ? empty : geometry::kNeighborSets[src] & empty;
            for (PointSet rest = targets; rest != 0; rest &= rest - 1) {
                const PointIndex to = lowest(rest);
                // The source bit is cleared before the mill test, so a stone sliding along a line
                // cannot count twice, at its old and its new point.
                addTurn(plain, list, src, to, (own & ~bit(src)) | bit(to), removable);
            }
        }
    }
    for (const Turn& turn : plain) list[list.size++] = turn;
}

bool hasTurn(const BoardState& state) {
    if (state.inHand[state.side] > 0) return true;
    const PointSet own = state.own();
    const int stones = geometry::countPoints(own);
    if (stones < 3) return false;
    if (stones == 3) return true;
    const PointSet empty = state.empty();
    for (PointSet rest = own; rest != 0; rest &= rest - 1)
        if ((geometry::kNeighborSets[lowest(rest)] & empty) != 0) return true;
    return false;
}

// Applies the turn without checking it, so it must be legal in state.
BoardState play(const BoardState& state, Turn turn) {
    const auto& keys = zobrist::keys();
    BoardState next = state;
    const std::size_t s = state.side;
    const std::size_t o = s ^ 1;
    if (turn.from == kNoPoint) {
        // XOR undoes itself: setting with 5 in hand takes out the key for 5 and puts in the key
        // for 4, which is what make would compute.
        next.key ^= keys.inHand[s][static_cast<std::size_t>(next.inHand[s])];
        --next.inHand[s];
        next.key ^= keys.inHand[s][static_cast<std::size_t>(next.inHand[s])];
    } else {
        next.stones[s] &= ~bit(turn.from);
        next.key ^= keys.stone[s][turn.from];
    }
    next.stones[s] |= bit(turn.to);
    next.key ^= keys.stone[s][turn.to];
    if (turn.kill != kNoPoint) {
        next.stones[o] &= ~bit(turn.kill);
        next.key ^= keys.stone[o][turn.kill];
    }
    next.side = static_cast<std::uint8_t>(o);
    // make mixes this part in for black only, so flipping it on every turn keeps the key in step
    // with side.
    next.key ^= keys.blackToMove;
    return next;
}

// Searches the engine's own legal moves, so an illegal turn simply finds no match. A missing
// position is a null pointer there and compares as kNoPoint.
std::optional<rules::Move> toMove(const rules::GameBoard& board, const rules::Player& player, Turn turn) {
    const auto index = [](const rules::Position* pos) { return pos ? pos->pointIndex() : kNoPoint; };
    for (const rules::Move& move : board.possibleMoves(player))
        if (index(move.getSrc()) == turn.from && index(move.getDest()) == turn.to && index(move.getKill()) == turn.kill)
            return move;
    return std::nullopt;
}

}  // namespace mill::ai
