// A second, deliberately plain way to answer the move-generation questions:
// walking the board's points and playing candidates on a copy, step by step
// as the rules describe. The tests compare it with the fast answers.
#pragma once

#include <string>
#include <vector>

#include "rules/game_board.h"

namespace mill::rules::test {

// Every legal move of `player`, as text, in generation order.
std::vector<std::string> referenceMoves(const GameBoard& board, const Player& player);
// Potential mills of `color` through p, found by clearing and asking again.
int referencePotentialMills(const GameBoard& board, const Position* p, GameColor color);
// Whether player's stone on p blocked a mill of the opponent, from the found line.
bool referencePreventedMill(const GameBoard& board, const Position* p, const Player& player);

}  // namespace mill::rules::test
