// Core vocabulary of the rules engine: colours, board variants, computer
// levels, and the failure raised for a missing position.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace mill::rules {

// What stands on a grid cell. Only WHITE (the human) and BLACK (the computer)
// colour sides in play; NOTHING is an empty point, INVALID a cell with no point.
enum class GameColor : std::uint8_t { WHITE = 0, BLACK = 1, RED = 2, GREEN = 3, NOTHING = 4, INVALID = 5 };

// Board variants by stone count; only MILL9 has a board.
enum class MillVariant : std::uint8_t { MILL5 = 0, MILL7 = 1, MILL9 = 2 };

// Computer levels (search depth = value + 1); NONE marks a human side;
// MASTER is the strong search under a time budget (src/ai/master_*).
enum class Difficulties : std::uint8_t {
    EASIER = 0,
    EASY = 1,
    NORMAL = 2,
    ADVANCED = 3,
    HARD = 4,
    HARDER = 5,
    HARDEST = 6,
    NONE = 7,
    MASTER = 8
};

// Enumerator names as they appear in messages ("WHITE", "NOTHING", "HARDEST").
std::string_view toString(GameColor color);
std::string_view toString(MillVariant variant);
std::string_view toString(Difficulties difficulty);

// Raised, after its log line, where a required position is missing (a null
// pointer) instead of dereferencing it.
class NullPositionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace mill::rules
