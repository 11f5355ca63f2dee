// The scene's layout of its 24 points on the rules engine's grid (see
// board_numbering.h), on its own so that the server's rules addon shares it.
#pragma once

#include <array>
#include <cstdint>

#include "rules/geometry.h"

namespace mill {

// The grid cell (x, y) of each scene index, as the scene lays the points out.
inline constexpr std::array<std::array<std::int32_t, 2>, rules::geometry::kPointCount> kSceneGrid{{
    {0, 0}, {3, 0}, {6, 0}, {6, 3}, {6, 6}, {3, 6}, {0, 6}, {0, 3},  // outer square
    {1, 1}, {3, 1}, {5, 1}, {5, 3}, {5, 5}, {3, 5}, {1, 5}, {1, 3},  // middle
    {2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {2, 3},  // inner
}};

}  // namespace mill
