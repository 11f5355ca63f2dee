// The strongest level's search: iterative deepening under a time budget,
// principal-variation alpha-beta on the compact position with a
// transposition table (Zobrist keys), moves ordered by the table's move,
// removals, killer moves and the history of cut-offs, the tuned evaluation at
// the leaves and the endgame table wherever it covers a position. A repeated
// position on the path scores as a draw.
//
// One search runs on the caller's thread; `SearchLimits::stop`, raised from
// any thread, ends it within a fraction of a millisecond with the best turn
// of the deepest finished iteration.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ai/board_state.h"
#include "ai/endgame_table.h"
#include "ai/evaluation.h"

namespace mill::ai {

struct SearchLimits {
    // Time for the whole search; no new iteration starts after 40 % of it.
    std::chrono::milliseconds budget{800};
    int maxDepth = 64;
    // Raised from outside to end the search now.
    const std::atomic<bool>* stop = nullptr;
};

struct SearchResult {
    // None when the side to move has lost.
    std::optional<Turn> best;
    // From the side to move, in hundredths of a stone (or a win score).
    int score = 0;
    // The deepest finished iteration (0 when the endgame table answered).
    int depth = 0;
    std::uint64_t nodes = 0;
    // Milliseconds from the start at which each iteration finished (index depth - 1).
    std::vector<double> msToDepth;
};

class MasterSearch {
public:
    static constexpr int kWin = 1'000'000;
    // Scores beyond this are wins or losses found by the search or the table.
    static constexpr int kWinThreshold = kWin - 10'000;

    // `table` may be null (no endgame knowledge); it must outlive the search.
    explicit MasterSearch(const EndgameTable* table = nullptr, const Weights& weights = kTunedWeights,
                          int tableBits = 20);

    // The best turn of `root`. `earlier` holds the keys of the positions of
    // the match before `root`, oldest first, for telling repetitions.
    SearchResult search(const BoardState& root, const SearchLimits& limits,
                        std::span<const std::uint64_t> earlier = {});
    // Forgets what earlier searches learnt (a new match).
    void clear();
    // The endgame table for the next searches (null for none).
    void setTable(const EndgameTable* table) { table_ = table; }

private:
    enum Bound : std::uint8_t { kNoBound = 0, kExact, kLower, kUpper };
    struct Slot {
        std::uint64_t key = 0;
        Turn move;
        std::int8_t depth = -1;
        Bound bound = kNoBound;
        std::int32_t score = 0;
    };

    int negamax(const BoardState& state, int depth, int alpha, int beta, int ply);
    // The leaf: the evaluation, or better, what the mills that can be closed now win.
    int quiesce(const BoardState& state, int alpha, int beta, int ply, int pliesLeft);
    static constexpr int kQuiescencePlies = 4;
    void order(const BoardState& state, TurnList& turns, std::array<int, kMaxTurns>& scores, Turn first, int ply) const;
    bool repeated(std::uint64_t key) const;
    bool stopRequested() const;
    // Checks stopRequested every 1024 nodes; once true, the search unwinds.
    bool outOfTime();
    void remember(Turn best, int ply);

    const EndgameTable* table_;
    Weights weights_;
    std::vector<Slot> slots_;
    std::uint64_t mask_;
    static constexpr int kMaxPly = 128;
    std::array<std::array<Turn, 2>, kMaxPly> killers_{};
    std::array<std::array<std::array<int, geometry::kPointCount>, geometry::kPointCount + 1>, 2> history_{};
    std::vector<std::uint64_t> path_;
    std::vector<TurnList> lists_;
    std::uint64_t nodes_ = 0;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point deadline_;
    const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace mill::ai
