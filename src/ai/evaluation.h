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
    kMaterial = 0,  // stones on the board and in hand
    kMobility,      // slides the side could make
    kBlocked,       // stones without an empty neighbour
    kOpenMills,     // lines of two own stones and an empty point
    kClosedMills,   // lines of three own stones
    kDoubleMills,   // stones that slide out of one mill into another
    kFeatures
};

using PhaseWeights = std::array<int, kFeatures>;
using Weights = std::array<PhaseWeights, kPhases>;

// Obtained with mill-tune (tools/tune: SPSA by self-play at depth 5 from random
// openings, both colours, six threads): `mill-tune --from-guess --rounds 4000 --depth 5
// --seed 3` went from the tool's hand-set guess to these, which then scored
// 62.4 % in 400 matches against the guess. A second run from these, with the
// search's look at the mills that can close at its leaves (3000 rounds, seed
// 5), scored 53.5 % against them, within the noise of 400 matches, so they stay.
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
