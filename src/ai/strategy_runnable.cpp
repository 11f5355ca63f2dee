#include "ai/strategy_runnable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/strategy.h"

namespace mill::ai {

using rules::Move;
using rules::Player;

StrategyRunnable::StrategyRunnable(const rules::GameBoard& field, const Player& player, Strategy& owner)
    : globalGameBoard(field), globalMaxPlayer(player), strategy(owner) {}

void StrategyRunnable::runThread() {
    updateState();
    computeMove();
}

void StrategyRunnable::updateState() {
    localGameBoard = globalGameBoard.getCopy();
    localMaxPlayer.emplace(globalMaxPlayer);
    localOtherPlayer.emplace(*globalMaxPlayer.getOtherPlayer());
    localOtherPlayer->setOtherPlayer(&*localMaxPlayer);
    localMaxPlayer->setOtherPlayer(&*localOtherPlayer);
}

void StrategyRunnable::computeMove() {
    startDepth = strategy.depthFor(localMaxPlayer->getDifficulty());
    // One list per ply of the path; the root list is the brain's.
    if (moveLists.size() < static_cast<std::size_t>(startDepth) + 1)
        moveLists.resize(static_cast<std::size_t>(startDepth) + 1);
    movesToEvaluate.reserve(static_cast<std::size_t>(startDepth) + 1);
    nodes = 0;
    maxKickoff(startDepth, *localMaxPlayer);
}

void StrategyRunnable::maxKickoff(int depth, Player& player) {
    for (;;) {
        // 1. Take the next root move.
        std::size_t index = 0;
        Move* move = strategy.takeKickoffMove(index);
        if (move == nullptr) return;

        // 2. Play it.
        localGameBoard->executeCompleteTurn(*move, player);
        movesToEvaluate.push_back(move);
        evaluateMove(*move, player);
        rootReversesPrevMove = reversesPreviousMove(*move);

        // 3. Score the reply tree against the best root score so far. One step
        // below it, a move that only ties the best still gets its exact score,
        // so ties go to root-list order whichever worker finishes first.
        const double best = strategy.maxWertKickoff.load(std::memory_order_relaxed);
        const double alpha = std::nextafter(best, -std::numeric_limits<double>::infinity());
        const double score = min(depth - 1, alpha, std::numeric_limits<double>::max(), *player.getOtherPlayer(),
                                 strategy.nPossibleMovesKickoff);

        // 4. Take it back.
        movesToEvaluate.pop_back();
        localGameBoard->reverseCompleteTurn(*move, player);

        // 5. Keep it if it is the best so far.
        strategy.offerResult(*move, index, score);
    }
}

double StrategyRunnable::min(int depth, double alpha, double beta, Player& player, int nPrevPossMoves) {
    return alphaBeta<false>(depth, alpha, beta, player, nPrevPossMoves);
}

double StrategyRunnable::max(int depth, double alpha, double beta, Player& player, int nPrevPossMoves) {
    return alphaBeta<true>(depth, alpha, beta, player, nPrevPossMoves);
}

// `max` raises alpha, `min` lowers beta; each plays every move and hands the
// reply to the other.
template <bool Maximizing>
double StrategyRunnable::alphaBeta(int depth, double alpha, double beta, Player& player, int nPrevPossMoves) {
    ++nodes;
    if (depth <= 0) return evaluation(player, localGameBoard->movesPossible(player), depth);
    rules::MoveList& moves = movesAtPly();
    localGameBoard->possibleMoves(player, moves);
    if (moves.empty()) return evaluation(player, false, depth);

    const int nMoves = static_cast<int>(moves.size());
    const int d = lowerDepth(startDepth, depth, nPrevPossMoves, nMoves);
    for (Move& move : moves) {
        localGameBoard->executeCompleteTurn(move, player);
        movesToEvaluate.push_back(&move);
        evaluateMove(move, player);
        Player& opponent = *player.getOtherPlayer();
        const double v =
            Maximizing ? min(d - 1, alpha, beta, opponent, nMoves) : max(d - 1, alpha, beta, opponent, nMoves);
        movesToEvaluate.pop_back();
        localGameBoard->reverseCompleteTurn(move, player);
        if (Maximizing ? v > alpha : v < beta) {
            (Maximizing ? alpha : beta) = v;
            if (alpha >= beta) break;
        }
    }
    return Maximizing ? alpha : beta;
}

void StrategyRunnable::evaluateMove(Move& move, const Player& player) {
    const rules::GameBoard& board = *localGameBoard;
    const Player& opponent = *player.getOtherPlayer();
    // A tie-breaker that prefers open destinations.
    double e = 0.0000001 * board.nEmptyNeighbors(move.getDest());
    if (move.getKill() != nullptr) {
        e += 9;
    } else {
        if (board.preventedMill(move.getDest(), player)) e += 5;
        if (opponent.getSetCount() > 0 && board.isInNPotentialMills(move.getDest(), opponent.getColor()) >= 2) e += 4;
        if (player.getSetCount() > 0) {
            const int k = board.isInNPotentialMills(move.getDest(), player.getColor());
            if (k > 0) e += 2 * k;
        }
    }
    move.setEvaluation(e);
}

double StrategyRunnable::evaluation(Player& player, bool isAnyMovePossible, int depth) {
    if (!isAnyMovePossible) {
        // The side to move has lost; a point more for the loser whose last move blocked a mill.
        double a = 0;
        if (movesToEvaluate.size() > 1) {
            const Move& last = *movesToEvaluate.back();
            Player& winner = *player.getOtherPlayer();
            localGameBoard->reverseCompleteTurn(last, winner);
            if (localGameBoard->preventedMill(movesToEvaluate[movesToEvaluate.size() - 2]->getDest(), player)) a = 1;
            localGameBoard->executeCompleteTurn(last, winner);
        }
        if (player.Equals(&*localMaxPlayer)) return a + MIN * (depth + 1);
        return MAX * (depth + 1) - a;
    }

    // The path's move scores, the computer's added and the opponent's taken
    // off, each ply weighing a tenth of the one before.
    double s = 0;
    double w = 1;
    for (std::size_t i = 0; i < movesToEvaluate.size(); ++i) {
        const double e = movesToEvaluate[i]->getEvaluation();
        if (i % 2 == 0)
            s += e / w;
        else
            s -= e / w;
        w = w * 10;
    }
    if (rootReversesPrevMove) s = s - 1;
    return s;
}

int StrategyRunnable::lowerDepth(int startDepth, int depth, int nPrevPossMoves, int nPossMoves) {
    if (depth > startDepth - 3) return depth;
    const long p = static_cast<long>(nPrevPossMoves) * nPossMoves;
    if (p > 20 * 20) return std::min(depth, 1);
    if (p > 14 * 14) return std::min(depth, 2);
    if (p > 8 * 8) return std::min(depth, 3);
    return depth;
}

void StrategyRunnable::setPreviousMove(const std::optional<Move>& move) { prevMove = move; }

bool StrategyRunnable::reversesPreviousMove(const Move& rootMove) const {
    if (!prevMove || prevMove->getKill() != nullptr || rootMove.getKill() != nullptr) return false;
    if (prevMove->getSrc() == nullptr) return false;
    return prevMove->getSrc()->Equals(rootMove.getDest()) && prevMove->getDest()->Equals(rootMove.getSrc());
}

rules::MoveList& StrategyRunnable::movesAtPly() { return moveLists[movesToEvaluate.size()]; }

}  // namespace mill::ai
