/*
 * Chooses a move by spreading the root moves over worker threads. computeMove shuffles the root
 * list and resets the result before any worker starts, then joins them all before reading the
 * result. In between, takeKickoffMove hands out each root move once and offerResult keeps the best
 * score, both under the same lock. The seed fixes the shuffle, which in turn decides between moves
 * of equal score.
 */
#include "ai/strategy.h"

#include <chrono>
#include <limits>
#include <numeric>
#include <utility>

#include "ai/strategy_runnable.h"

namespace mill::ai {
namespace {

std::uint64_t clockSeed() {
    return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

}  // namespace

Strategy::Strategy(const rules::GameBoard& field, const rules::Player& player)
    : Strategy(field, player, kDefaultThreads) {}

Strategy::Strategy(const rules::GameBoard& field, const rules::Player& player, int nThreads)
    : Strategy(field, player, nThreads, clockSeed()) {}

Strategy::Strategy(const rules::GameBoard& field, const rules::Player& player, int nThreads, std::uint64_t seed)
    : gameBoard(field),
      maxPlayer(player),
      maxWertKickoff(std::numeric_limits<double>::lowest()),
      resultEvaluation(std::numeric_limits<double>::lowest()),
      random(seed) {
    for (int i = 0; i < nThreads; ++i)
        mStrategyRunnable.push_back(std::make_unique<StrategyRunnable>(field, player, *this));
}

// Defined where StrategyRunnable is a complete type, as unique_ptr needs to delete it.
Strategy::~Strategy() = default;

std::optional<rules::Move> Strategy::computeMove() {
    // 1. The root list and a result that every score beats.
    possibleMovesKickoff = shuffleListOfPossMoves();
    nextKickoff = 0;
    nPossibleMovesKickoff = static_cast<int>(possibleMovesKickoff.size());
    resultMove.reset();
    resultIndex = 0;
    maxWertKickoff.store(std::numeric_limits<double>::lowest(), std::memory_order_relaxed);
    resultEvaluation = std::numeric_limits<double>::lowest();

    // 2.-3. The workers share the root moves until none is left.
    mThread.clear();
    for (auto& runnable : mStrategyRunnable) mThread.emplace_back(&StrategyRunnable::runThread, runnable.get());
    // After the joins no worker can still write the result, so it is read below without the lock.
    for (auto& thread : mThread) thread.join();

    // 4.-5. Remember the choice for the reverse-move penalty of the next search.
    for (auto& runnable : mStrategyRunnable) runnable->setPreviousMove(resultMove);
    return resultMove;
}

std::vector<rules::Move> Strategy::shuffleListOfPossMoves() {
    const rules::MoveList moves = gameBoard.possibleMoves(maxPlayer);
    std::vector<rules::Move> removals;
    std::vector<rules::Move> others;
    for (int index : ShuffleArray(static_cast<int>(moves.size()))) {
        const rules::Move& move = moves[static_cast<std::size_t>(index)];
        (move.getKill() != nullptr ? removals : others).push_back(move);
    }
    // Each removal went to the front in turn, so they stand in reverse order.
    std::vector<rules::Move> ordered(removals.rbegin(), removals.rend());
    ordered.insert(ordered.end(), others.begin(), others.end());
    return ordered;
}

std::uint64_t Strategy::getNodes() const {
    std::uint64_t nodes = 0;
    for (const auto& runnable : mStrategyRunnable) nodes += runnable->getNodes();
    return nodes;
}

// An exhausted list leaves index untouched. The pointer handed out stays good until the next
// computeMove replaces the list.
rules::Move* Strategy::takeKickoffMove(std::size_t& index) {
    const std::lock_guard guard(lock);
    if (nextKickoff == possibleMovesKickoff.size()) return nullptr;
    index = nextKickoff++;
    return &possibleMovesKickoff[index];
}

void Strategy::offerResult(const rules::Move& move, std::size_t index, double score) {
    const std::lock_guard guard(lock);
    // The first offer counts even with the lowest possible score, since an empty resultMove means
    // there is nothing to beat.
    const auto best = resultMove ? std::optional<RootScore>({resultEvaluation, resultIndex}) : std::nullopt;
    if (!replaces({score, index}, best)) return;
    maxWertKickoff.store(score, std::memory_order_relaxed);
    resultMove = move;
    resultIndex = index;
    resultEvaluation = score;
}

bool Strategy::replaces(const RootScore& offer, const std::optional<RootScore>& best) {
    // Ties go to the lower index, so the outcome does not depend on which offer arrives first: at
    // equal scores index 1 replaces index 3, but index 5 does not.
    return !best || offer.score > best->score || (offer.score == best->score && offer.index < best->index);
}

int Strategy::Next(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

std::vector<int> Strategy::ShuffleArray(int count) {
    std::vector<int> indexes(static_cast<std::size_t>(count));
    std::iota(indexes.begin(), indexes.end(), 0);
    // Each step settles the last open place: for three entries index 2 swaps with one of 0 to 2,
    // then index 1 with 0 or 1, giving 3 * 2 = 6 possible orders. Counts of 0 and 1 skip the loop.
    for (int n = count; n >= 2; --n) {
        const int k = Next(n);
        std::swap(indexes[static_cast<std::size_t>(n - 1)], indexes[static_cast<std::size_t>(k)]);
    }
    return indexes;
}

}  // namespace mill::ai
