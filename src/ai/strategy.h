// The computer's brain for one side: lists the side's moves, shuffles them,
// puts the removals first, and lets worker threads search them with
// depth-limited alpha-beta, each on its own copy of the board.
//
// Typical use (on a thread of the caller's, since computeMove blocks):
//   Strategy brain(board, blackPlayer);          // two workers, clock-seeded
//   std::optional<Move> move = brain.computeMove();
// The side's difficulty fixes the depth (level value + 1). The board and the
// side must stay unchanged while computeMove runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "rules/game_board.h"
#include "rules/move.h"
#include "rules/player.h"

namespace mill::ai {

class StrategyRunnable;

class Strategy {
public:
    // Workers of a brain made without a count.
    static constexpr int kDefaultThreads = 2;

    // A brain for `player` on `field` with two workers and a clock-seeded generator.
    Strategy(const rules::GameBoard& field, const rules::Player& player);
    // The same with nThreads workers.
    Strategy(const rules::GameBoard& field, const rules::Player& player, int nThreads);
    // The same with a generator seeded by `seed`, so the shuffle repeats.
    Strategy(const rules::GameBoard& field, const rules::Player& player, int nThreads, std::uint64_t seed);
    ~Strategy();
    Strategy(const Strategy&) = delete;
    Strategy& operator=(const Strategy&) = delete;

    // Runs one complete search and returns the chosen move (its positions are
    // the board's points), or none when the side has no legal move. For a given
    // seed and position the result does not depend on thread timing: equal
    // best scores go to the move that comes first in the root list.
    std::optional<rules::Move> computeMove();
    // The side's moves, shuffled, with the removals (in reverse shuffled order) in front.
    std::vector<rules::Move> shuffleListOfPossMoves();

    // Searches `plies` deep instead of the level's depth (for benchmarks and
    // self-play at depths no level has); 0 returns to the level's depth.
    void setDepth(int plies) { depthOverride = plies; }
    // The depth of the next search for a side at `level`.
    int depthFor(rules::Difficulties level) const {
        return depthOverride > 0 ? depthOverride : static_cast<int>(level) + 1;
    }

    // Score of the move the last search chose (the lowest double when there was none).
    double getResultEvaluation() const { return resultEvaluation; }
    // Positions the workers of the last search reached by a move.
    std::uint64_t getNodes() const;

    // A root move's score and its place in the root list.
    struct RootScore {
        double score;
        std::size_t index;
    };
    // Whether `offer` takes the place of `best`, the root result kept so far (with
    // none yet, it does): a higher score does, and so does an equal score from
    // earlier in the root list, so the order in which workers finish never decides.
    static bool replaces(const RootScore& offer, const std::optional<RootScore>& best);

private:
    friend class StrategyRunnable;

    // Under the lock: takes the next root move and its index, or returns null when none is left.
    rules::Move* takeKickoffMove(std::size_t& index);
    // Under the lock: keeps `move` when its result replaces the best so far.
    void offerResult(const rules::Move& move, std::size_t index, double score);
    // A uniform draw in 0..n-1.
    int Next(int n);
    // The indexes 0..count-1, shuffled.
    std::vector<int> ShuffleArray(int count);

    const rules::GameBoard& gameBoard;
    const rules::Player& maxPlayer;
    // Guards the root list and the result while workers run.
    std::mutex lock;
    std::vector<rules::Move> possibleMovesKickoff;
    // The next root move to hand out.
    std::size_t nextKickoff = 0;
    int nPossibleMovesKickoff = 0;
    // Written under the lock, read without it as a new root search's lower bound.
    std::atomic<double> maxWertKickoff;
    std::optional<rules::Move> resultMove;
    std::size_t resultIndex = 0;
    double resultEvaluation;
    std::mt19937_64 random;
    int depthOverride = 0;
    std::vector<std::unique_ptr<StrategyRunnable>> mStrategyRunnable;
    std::vector<std::thread> mThread;
};

}  // namespace mill::ai
