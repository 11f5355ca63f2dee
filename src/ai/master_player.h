// The Master level on the rules engine's board: the strong search within its
// time budget, answering with a move of the board itself.
//   MasterPlayer master(&table);                       // table may be null
//   std::optional<rules::Move> move = master.computeMove(board, black, keys, &leaving);
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "ai/endgame_table.h"
#include "ai/master_search.h"
#include "rules/game_board.h"
#include "rules/move.h"
#include "rules/player.h"

namespace mill::ai {

class MasterPlayer {
public:
    // Time for one move; the search never starts an iteration after 40 % of it.
    static constexpr std::chrono::milliseconds kBudget{800};

    explicit MasterPlayer(const EndgameTable* table = nullptr, std::chrono::milliseconds budget = kBudget);

    // The move of `player` on `board`, none when it has none. `earlier`: the
    // keys (BoardState::key) of the match's positions before this one; `stop`
    // ends the search at once, with the best move found so far.
    std::optional<rules::Move> computeMove(const rules::GameBoard& board, const rules::Player& player,
                                           std::span<const std::uint64_t> earlier = {},
                                           const std::atomic<bool>* stop = nullptr);
    // The endgame table for the next moves (null for none), e.g. once it has been read.
    void setTable(const EndgameTable* table) { search_.setTable(table); }
    // What the last search found.
    const SearchResult& lastResult() const { return result_; }

private:
    MasterSearch search_;
    std::chrono::milliseconds budget_;
    SearchResult result_;
};

}  // namespace mill::ai
