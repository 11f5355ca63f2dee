/*
 * Turns enum values into names by using the numeric value as a table index, so each table must
 * keep its enum's order: HARDEST is 6 and reads the seventh entry. A value past the end throws
 * std::out_of_range.
 */
#include "rules/types.h"

#include <array>

namespace mill::rules {

std::string_view toString(GameColor color) {
    static constexpr std::array<std::string_view, 6> names{"WHITE", "BLACK", "RED", "GREEN", "NOTHING", "INVALID"};
    return names.at(static_cast<std::size_t>(color));
}

std::string_view toString(MillVariant variant) {
    static constexpr std::array<std::string_view, 3> names{"MILL5", "MILL7", "MILL9"};
    return names.at(static_cast<std::size_t>(variant));
}

std::string_view toString(Difficulties difficulty) {
    static constexpr std::array<std::string_view, 9> names{"EASIER", "EASY",    "NORMAL", "ADVANCED", "HARD",
                                                           "HARDER", "HARDEST", "NONE",   "MASTER"};
    return names.at(static_cast<std::size_t>(difficulty));
}

}  // namespace mill::rules
