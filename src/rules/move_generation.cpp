// Move generation: every legal move of a side, removals first, in the order
// the search relies on. Mill tests work on PointSets, so nothing is played
// on the board and nothing is allocated.
#include <bit>

#include "rules/game_board.h"

namespace mill::rules {

using geometry::bit;
using geometry::kNoPoint;
using geometry::PointIndex;
using geometry::PointSet;

namespace {

// The set must not be empty: countr_zero of 0 gives the width of the type, which is no point, so
// callers test for 0 first.
PointIndex lowest(PointSet set) { return static_cast<PointIndex>(std::countr_zero(set)); }

}  // namespace

MoveList GameBoard::possibleMoves(const Player& player) const {
    MoveList moves;
    possibleMoves(player, moves);
    return moves;
}

// Stones still to set decide the phase before the count on the board does, so setting wins even
// with three stones or fewer in play. With nothing left to set and fewer than three stones, no
// branch applies and the list stays empty. Clearing first lets a caller reuse one list, whose
// bounds hold for one generation.
void GameBoard::possibleMoves(const Player& player, MoveList& moves) const {
    moves.clear();
    const int stones = geometry::countPoints(stonesOf(player.getColor()));
    if (player.getSetCount() > 0)
        addSetMoves(moves, player);
    else if (stones > 3)
        addnonJumpMoves(moves, player);
    else if (stones == 3)
        addJumpMoves(moves, player);
}

std::size_t GameBoard::countPossibleMoves(const Player& player) const {
    const PointSet own = stonesOf(player.getColor());
    const PointSet empty = stonesOf(GameColor::NOTHING);
    const int stones = geometry::countPoints(own);
    // Each candidate is one move, except that one closing a mill is one move per removable stone.
    int candidates = 0;
    int closing = 0;
    if (player.getSetCount() > 0 || stones == 3) {
        // A set, or a jump of the one stone off the line whose other two points the mover holds.
        candidates = geometry::countPoints(empty) * (player.getSetCount() > 0 ? 1 : 3);
        closing = geometry::countPoints(geometry::closingPoints(own) & empty);
    } else if (stones > 3) {
        // Slides along rows, then along columns on the mirrored board. A slide
        // closes the line through its destination that it does not arrive along.
        const PointSet ownMirrored = geometry::mirrored(own);
        const PointSet emptyMirrored = geometry::mirrored(empty);
        candidates = geometry::rowSlides(own, empty) + geometry::rowSlides(ownMirrored, emptyMirrored);
        const PointSet closedByRow = geometry::rowClosingPoints(own) & empty;
        const PointSet closedByColumnMirrored = geometry::rowClosingPoints(ownMirrored) & emptyMirrored;
        if ((closedByRow | closedByColumnMirrored) != 0)
            closing = geometry::rowSlides(own, geometry::mirrored(closedByColumnMirrored)) +
                      geometry::rowSlides(ownMirrored, geometry::mirrored(closedByRow));
    }
    if (closing == 0) return static_cast<std::size_t>(candidates);
    const int removable = geometry::countPoints(removableStones(opponentColor(player)));
    const int moves = candidates + closing * (removable - 1);  // a closing move once per removable stone
    return static_cast<std::size_t>(moves);
}

void GameBoard::addSetMoves(MoveList& moves, const Player& player) const {
    const PointSet empty = stonesOf(GameColor::NOTHING);
    const PointSet closing = geometry::closingPoints(stonesOf(player.getColor())) & empty;
    // Plain sets go to the back and removals to the front, so each kind is added on its own.
    for (PointSet plain = empty & ~closing; plain != 0; plain &= plain - 1)
        moves.emplaceBack(&allValidPositions[lowest(plain)], nullptr, nullptr);
    PointSet removable = kNotYet;
    for (PointSet rest = closing; rest != 0; rest &= rest - 1)
        addRemovals(moves, &allValidPositions[lowest(rest)], nullptr, player, removable);
}

void GameBoard::addnonJumpMoves(MoveList& moves, const Player& player) const {
    const PointSet own = stonesOf(player.getColor());
    const PointSet empty = stonesOf(GameColor::NOTHING);
    PointSet removable = kNotYet;
    for (PointSet stones = own; stones != 0; stones &= stones - 1) {
        const PointIndex src = lowest(stones);
        // Bit k of `open`: the k-th neighbour in slide order is empty. A missing
        // neighbour (kNoPoint) reads bit 24, which no PointSet holds.
        const auto& targets = geometry::kSlideOrder[src];
        unsigned open = ((empty >> targets[0]) & 1u) | ((empty >> targets[1]) & 1u) << 1 |
                        ((empty >> targets[2]) & 1u) << 2 | ((empty >> targets[3]) & 1u) << 3;
        for (; open != 0; open &= open - 1) {
            const PointIndex dest = targets[static_cast<std::size_t>(std::countr_zero(open))];
            addCandidate(moves, &allValidPositions[dest], &allValidPositions[src], dest, (own & ~bit(src)) | bit(dest),
                         player, removable);
        }
    }
}

void GameBoard::addJumpMoves(MoveList& moves, const Player& player) const {
    const PointSet own = stonesOf(player.getColor());
    const PointSet empty = stonesOf(GameColor::NOTHING);
    const PointSet closing = geometry::closingPoints(own) & empty;
    PointSet removable = kNotYet;
    for (PointSet rest = empty; rest != 0; rest &= rest - 1) {
        const PointIndex dest = lowest(rest);
        // Only where the mover already holds two points of a line through dest may a jump close it.
        const bool mayClose = (closing & bit(dest)) != 0;
        for (PointSet stones = own; stones != 0; stones &= stones - 1) {
            const PointIndex src = lowest(stones);
            if (mayClose)
                addCandidate(moves, &allValidPositions[dest], &allValidPositions[src], dest,
                             (own & ~bit(src)) | bit(dest), player, removable);
            else
                moves.emplaceBack(&allValidPositions[dest], &allValidPositions[src], nullptr);
        }
    }
}

// Appends without clearing the list: the move itself, or one entry per removable stone when it
// closes a mill. When the destination is a board point, a kill already in `move` is not carried
// over, as addCandidate gets just the two ends.
void GameBoard::addpossibleKillstoMove(MoveList& possibleMovessoFar, const Move& move, const Player& player) const {
    const PointIndex dest = indexOf(move.getDest());
    PointSet own = stonesOf(player.getColor());
    // Played as executeSetOrMovePhase would: a set while stones remain to set, else a move.
    if (player.getSetCount() == 0 && move.getSrc() != nullptr) own &= ~bit(move.getSrc()->pointIndex());
    if (dest == kNoPoint) {
        possibleMovessoFar.pushBack(move);
    } else {
        PointSet removable = kNotYet;
        addCandidate(possibleMovessoFar, move.getDest(), move.getSrc(), dest, own | bit(dest), player, removable);
    }
}

// `ownAfter` must show the mover's stones after the move, with `destIndex` in and the source out,
// while the board still shows the position before it.
inline void GameBoard::addCandidate(MoveList& moves, const Position* dest, const Position* src, PointIndex destIndex,
                                    PointSet ownAfter, const Player& player, PointSet& removable) const {
    if (geometry::closesMill(destIndex, ownAfter))
        addRemovals(moves, dest, src, player, removable);
    else
        moves.emplaceBack(dest, src, nullptr);
}

void GameBoard::addRemovals(MoveList& moves, const Position* dest, const Position* src, const Player& player,
                            PointSet& removable) const {
    // The candidate moves only the mover's stones, so the opponent's mills are as on the board.
    if (removable == kNotYet) removable = removableStones(opponentColor(player));
    // Each entry goes in front of the one before, so removals come out reversed: for removable
    // points 2 and 5, iteration yields the move taking 5 before the one taking 2.
    for (PointSet rest = removable; rest != 0; rest &= rest - 1)
        moves.emplaceFront(dest, src, &allValidPositions[lowest(rest)]);
}

// Stones in a mill are protected as long as another stone stands outside one. A full line plus a
// lone stone gives just the lone stone; a full line by itself gives all three of its stones.
PointSet GameBoard::removableStones(GameColor opponent) const {
    const PointSet theirs = stonesOf(opponent);
    PointSet inMill = 0;
    for (PointSet line : geometry::kLineSets)
        if ((theirs & line) == line) inMill |= line;
    const PointSet free = theirs & ~inMill;
    return free != 0 ? free : theirs;
}

std::optional<Move> GameBoard::slide(const Position* p, geometry::Direction direction) const {
    const PointIndex src = indexOf(p);
    if (src == kNoPoint) return std::nullopt;
    const PointIndex dest = geometry::kNeighbors[src][direction];
    // A missing neighbour has no test of its own, so its entry in colors_ must be something other
    // than NOTHING.
    if (colors_[dest] != GameColor::NOTHING) return std::nullopt;
    return Move(&allValidPositions[dest], p, nullptr);
}

std::optional<Move> GameBoard::moveUp(const Position* p) const { return slide(p, geometry::kUp); }
std::optional<Move> GameBoard::moveDown(const Position* p) const { return slide(p, geometry::kDown); }
std::optional<Move> GameBoard::moveRight(const Position* p) const { return slide(p, geometry::kRight); }
std::optional<Move> GameBoard::moveLeft(const Position* p) const { return slide(p, geometry::kLeft); }

// Follows the phases of possibleMoves without building a list. Setting and jumping answer true
// without looking for an empty point; only slides need the neighbour scan.
bool GameBoard::movesPossible(const Player& player) const {
    if (player.getSetCount() > 0) return true;
    const PointSet own = stonesOf(player.getColor());
    const int stones = geometry::countPoints(own);
    if (stones < 3) return false;
    if (stones == 3) return true;
    const PointSet empty = stonesOf(GameColor::NOTHING);
    for (PointSet rest = own; rest != 0; rest &= rest - 1)
        if ((geometry::kNeighborSets[lowest(rest)] & empty) != 0) return true;
    return false;
}

bool GameBoard::preventedMill(const Position* p, const Player& player) const {
    const PointIndex point = indexOf(p);
    if (point == kNoPoint) return false;
    const GameColor opponent = opponentColor(player);
    const PointSet theirs = stonesOf(opponent);
    // A line through p whose other two points hold opposing stones. When both
    // lines do, the answer is the same whichever is taken: the other line's
    // neighbour of p is an opposing stone off the first.
    PointSet line = 0;
    for (PointSet mates : geometry::kLineMates[point])
        if ((theirs & mates) == mates) line = mates;
    if (line == 0) return false;
    const Player& other = *player.getOtherPlayer();
    if (other.getSetCount() > 0 || geometry::countPoints(theirs) == 3) return true;
    // Here the opponent can only slide, so a third stone must stand next to p. `~line` leaves out
    // the two mates, since moving one of them into p would open the line again.
    return (geometry::kNeighborSets[point] & ~line & theirs) != 0;
}

}  // namespace mill::rules
