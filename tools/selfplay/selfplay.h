// The computer against itself on the nine-stone board: each side searches
// with its own brain at its own level, every move is written in the usual
// notation, and the match ends with a win, a draw (a position seen three
// times, or 100 plies without a mill) or a move cap.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

#include "ai/endgame_table.h"
#include "rules/types.h"

namespace mill::selfplay {

// One side: a level (the Parts' search, or MASTER), or the plain search at a
// depth of its own (depth > 0, level ignored).
struct Contender {
    rules::Difficulties level = rules::Difficulties::HARD;
    int depth = 0;
    // "HARD", "MASTER", "DEPTH9".
    std::string name() const;
};

struct Options {
    Contender white{rules::Difficulties::HARD};
    Contender black{rules::Difficulties::HARDEST};
    // Seeds white's brain; black's gets the next value.
    std::uint64_t seed = 1;
    // Plies after which the match is called a draw.
    int maxPlies = 300;
    // Random plies (of the seed) played before the brains take over, for varied openings.
    int openingPlies = 0;
    // The Master level's endgame table; may be null.
    const ai::EndgameTable* table = nullptr;
};

struct Result {
    enum class Outcome { WhiteWins, BlackWins, Draw };
    Outcome outcome;
    // Why the match ended, e.g. "black has two stones", "white is blocked",
    // "a position repeated three times", "100 plies without a mill", "move cap of 300 plies".
    std::string reason;
    int plies;
};

// The self-play draw rules: a position (stones, stones in hand, side to move)
// seen for the third time, or 100 plies in a row without a mill.
class DrawRules {
public:
    static constexpr int kPliesWithoutMill = 100;
    // Notes the position reached by a ply (`mill`: the ply closed a mill).
    // Returns the reason for a draw, or empty text while play goes on.
    std::string after(std::uint64_t positionKey, bool mill);

private:
    std::map<std::uint64_t, int> seen_;
    int pliesWithoutMill_ = 0;
};

// Plays one match from the empty board (white first, 9 stones a side),
// writing a line per move and a last line "Result: ..." to `out`.
Result playMatch(const Options& options, std::ostream& out);

}  // namespace mill::selfplay
