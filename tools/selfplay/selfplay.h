// The computer against itself on the nine-stone board: each side searches
// with its own brain at its own level, every move is written in the usual
// notation, and the match ends with a win, the draw rule or a move cap.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "rules/types.h"

namespace mill::selfplay {

struct Options {
    rules::Difficulties white = rules::Difficulties::HARD;
    rules::Difficulties black = rules::Difficulties::HARDEST;
    // Seeds white's brain; black's gets the next value.
    std::uint64_t seed = 1;
    // Plies after which the match is called a draw.
    int maxPlies = 300;
};

struct Result {
    enum class Outcome { WhiteWins, BlackWins, Draw };
    Outcome outcome;
    // Why the match ended, e.g. "black has two stones", "white is blocked",
    // "40 plies without a removal", "move cap of 300 plies".
    std::string reason;
    int plies;
};

// Plays one match from the empty board (white first, 9 stones a side),
// writing a line per move and a last line "Result: ..." to `out`.
Result playMatch(const Options& options, std::ostream& out);

}  // namespace mill::selfplay
