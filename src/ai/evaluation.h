// The strong search's judgement of a position that is not over: material,
// mobility, blocked stones, open, closed and double mills, each weighed by
// the phase of the game (setting, moving, or a side down to three stones
// and jumping). Scores are in hundredths of a stone, from the side to move.
#pragma once

#include <array>
#include <cstddef>

#include "ai/board_state.h"

namespace mill::ai {

enum class Phase : std::size_t { Setting = 0, Moving = 1, Jumping = 2 };
inline constexpr std::size_t kPhases = 3;

// The counts the evaluation weighs, for one side.
enum Feature : std::size_t {
    kMaterial = 0,    // stones on the board and in hand
    kMobility,        // slides the side could make
    kBlocked,         // stones without an empty neighbour
    kOpenMills,       // lines of two own stones and an empty point
    kClosedMills,     // lines of three own stones
    kDoubleMills,     // stones that slide out of one mill into another
    kFeatures
};

using PhaseWeights = std::array<int, kFeatures>;
using Weights = std::array<PhaseWeights, kPhases>;

// Obtained with mill-tune (tools/tune, SPSA by self-play at depth 5, random
// openings, both colours): 4000 rounds from the guess {2,-2,10,10,10},
// {5,-5,10,10,30}, {0,0,15,5,0} (material 100), after which the result scored
// 62.4 % in 400 matches against the guess.
inline constexpr Weights kTunedWeights{{
    // material mobility blocked open closed double
    {{100, 24, -20, 27, 14, -5}},  // setting
    {{100, 6, -10, 27, -4, 47}},   // moving
    {{100, 1, -6, 41, 15, 17}},    // jumping
}};

Phase phaseOf(const BoardState& state);
// The counts of `side` (0 white, 1 black).
std::array<int, kFeatures> features(const BoardState& state, int side);
// Side to move's score: its weighed counts less the opponent's.
int evaluate(const BoardState& state, const Weights& weights = kTunedWeights);

}  // namespace mill::ai
