/*
 * Builds the text of a move from the texts of its points, in the order source, destination,
 * removal, leaving out each missing part.
 */
#include "rules/notation.h"

namespace mill::rules {

std::string toNotation(const Position& point) {
    std::string text;
    text += static_cast<char>('a' + point.getX());
    // Rows count from the top but ranks from the bottom: y = 1 gives '1' + 5 = '6'.
    text += static_cast<char>('1' + (geometry::kLength - 1 - point.getY()));
    return text;
}

std::string toNotation(const Move& move) {
    std::string text;
    if (move.getSrc()) text += toNotation(*move.getSrc()) + "-";
    if (move.getDest()) text += toNotation(*move.getDest());
    if (move.getKill()) text += "x" + toNotation(*move.getKill());
    return text;
}

}  // namespace mill::rules
