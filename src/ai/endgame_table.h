// Perfect play once both sides have set every stone and hold three or four
// stones: a table of every such position, won, lost or drawn for the side to
// move, made by retrograde analysis. Each won or lost position carries its
// level: a won position has a move to a lost one of a lower level (or a
// removal into a lost position with fewer stones), every move of a lost one
// leads to a won position of a lower level (or with fewer stones), so
// following the table always ends the game.
//
// The table is made once (a minute or so for four stones a side) and kept in
// a file; the caller chooses where (the game keeps it in its cache folder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/board_state.h"

namespace mill::ai {

class EndgameTable {
public:
    static constexpr int kMinStones = 3;
    static constexpr int kMaxStones = 4;

    enum class Value : std::uint8_t { Draw, Win, Loss };
    struct Entry {
        Value value;
        // The level of a win or loss (0 for a side that cannot move).
        int level;
    };

    // The table's usual file name in a folder of the caller's choice.
    static std::string fileName(int maxStones = kMaxStones) { return "endgame-" + std::to_string(maxStones) + ".bin"; }

    // Solves every position with kMinStones..maxStones stones a side.
    static EndgameTable build(int maxStones = kMaxStones);
    // The table in `file`, none when it is missing, damaged or of another size.
    static std::optional<EndgameTable> load(const std::filesystem::path& file);
    // The table in `file`, built and written there first when it cannot be read.
    static EndgameTable loadOrBuild(const std::filesystem::path& file, int maxStones = kMaxStones);
    // Writes the table (through a temporary file renamed into place); false on failure.
    bool save(const std::filesystem::path& file) const;

    int maxStones() const { return maxStones_; }
    // Positions held.
    std::size_t size() const { return cells_.size(); }
    // Whether `state` is one of the table's positions.
    bool covers(const BoardState& state) const;
    // The value of a covered position for its side to move.
    Entry probe(const BoardState& state) const;
    // The best turn of a covered position: the quickest win, a draw, or the slowest loss.
    Turn bestTurn(const BoardState& state) const;
    // The value for the side to move of the position after `turn` from a covered
    // position, from the mover's view (a win when the turn leaves the opponent two stones).
    Entry afterTurn(const BoardState& state, Turn turn) const;

    // Whether a covered position's value follows from its moves: a win has a
    // move to a lost position of a lower level (or a removal into a lost one),
    // a loss has only moves to won positions of lower levels (removals: to won
    // ones), a draw has no winning move but a drawing one.
    bool sound(const BoardState& state) const;
    // How many positions of the table are not sound (0 for a sound table), using `threads` threads.
    std::size_t countUnsound(int threads) const;

private:
    explicit EndgameTable(int maxStones);
    std::size_t indexOf(PointSet mover, PointSet other) const;

    int maxStones_;
    std::vector<std::uint8_t> cells_;
    friend class EndgameBuilder;
};

}  // namespace mill::ai
