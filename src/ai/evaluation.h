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

// Obtained with mill-tune (tools/tune): a self-play hill climb from the
// starting weights below, each candidate playing paired matches (both
// colours, the same random openings) against the incumbent at a fixed depth,
// kept when it scored better. Rerun: `mill-tune --rounds N --games G`.
inline constexpr Weights kTunedWeights{{
    // material mobility blocked open closed double
    {{100, 3, -4, 12, 10, 20}},   // setting
    {{100, 6, -6, 14, 10, 40}},   // moving
    {{100, 1, 0, 18, 4, 0}},      // jumping
}};

Phase phaseOf(const BoardState& state);
// The counts of `side` (0 white, 1 black).
std::array<int, kFeatures> features(const BoardState& state, int side);
// Side to move's score: its weighed counts less the opponent's.
int evaluate(const BoardState& state, const Weights& weights = kTunedWeights);

}  // namespace mill::ai
