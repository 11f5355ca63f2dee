// One search worker of a Strategy: takes root moves from the brain's shared
// list and scores each with fail-hard alpha-beta on a private copy of the
// board and the sides. Leaves are scored by the moves that led there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rules/game_board.h"
#include "rules/move.h"
#include "rules/player.h"

namespace mill::ai {

class Strategy;

class StrategyRunnable {
public:
    // Base score of a side that cannot move (its opponent's win), per ply left + 1.
    static constexpr double MAX = 33554432.0;
    static constexpr double MIN = -33554432.0;

    // A worker searching for `player` on `field`, sharing the root list of `strategy`.
    StrategyRunnable(const rules::GameBoard& field, const rules::Player& player, Strategy& strategy);

    // Body of a worker thread: updateState, then computeMove.
    void runThread();
    // Fresh private copies of the board and of both sides, linked to each other.
    void updateState();
    // Searches root moves to the depth of the side's level until the list is empty.
    void computeMove();
    // The root loop: take a move, play it, score the opponent's reply tree, offer the score.
    void maxKickoff(int depth, rules::Player& player);
    // Alpha-beta node with the opponent of the computer (`player`) to move.
    double min(int depth, double alpha, double beta, rules::Player& player, int nPrevPossMoves);
    // Alpha-beta node with the computer (`player`) to move.
    double max(int depth, double alpha, double beta, rules::Player& player, int nPrevPossMoves);
    // The node of both, `max` when `Maximizing`.
    template <bool Maximizing>
    double alphaBeta(int depth, double alpha, double beta, rules::Player& player, int nPrevPossMoves);
    // Stores the tactical score of `move`, just played by `player`, in the move.
    void evaluateMove(rules::Move& move, const rules::Player& player);
    // Leaf score from the computer's side; `player` is the side to move.
    double evaluation(rules::Player& player, bool isAnyMovePossible, int depth);
    // The depth left at a node from the fourth ply on, narrowed where the
    // parent's and the node's branching multiply above 8², 14² or 20².
    static int lowerDepth(int startDepth, int depth, int nPrevPossMoves, int nPossMoves);
    // The move this brain chose last; a root move that reverses it is penalised.
    void setPreviousMove(const std::optional<rules::Move>& prevMove);

    // Positions reached by a move in the last search.
    std::uint64_t getNodes() const { return nodes; }

private:
    // Whether the root move undoes prevMove (a slide back to where it came from).
    bool reversesPreviousMove(const rules::Move& rootMove) const;
    // The move list of the node at the current ply, reused between searches.
    rules::MoveList& movesAtPly();

    const rules::GameBoard& globalGameBoard;
    const rules::Player& globalMaxPlayer;
    std::unique_ptr<rules::GameBoard> localGameBoard;
    std::optional<rules::Player> localMaxPlayer;
    std::optional<rules::Player> localOtherPlayer;
    Strategy& strategy;
    // The path from the root to the current node, root move first.
    std::vector<rules::Move*> movesToEvaluate;
    std::optional<rules::Move> prevMove;
    int startDepth = 0;
    // Whether the root move being searched gets the reverse-move penalty.
    bool rootReversesPrevMove = false;
    std::vector<rules::MoveList> moveLists;
    std::uint64_t nodes = 0;
};

}  // namespace mill::ai
