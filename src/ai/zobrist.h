// Zobrist keys of the compact position: one random word per stone on a
// point, per count of stones in hand, and for black to move.
#pragma once

#include <array>
#include <cstdint>

#include "rules/geometry.h"

namespace mill::ai::zobrist {

namespace geometry = rules::geometry;

struct Keys {
    std::array<std::array<std::uint64_t, geometry::kPointCount>, 2> stone;
    std::array<std::array<std::uint64_t, 10>, 2> inHand;
    std::uint64_t blackToMove;
};

// Fixed keys (a splitmix64 sequence), the same in every run.
const Keys& keys();

}  // namespace mill::ai::zobrist
