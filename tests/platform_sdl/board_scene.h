// A small scene in the look of the game (board, stones, panel, button, text)
// drawn on any canvas; the positions below are what the tests look at.
#pragma once

#include "platform/canvas.h"

namespace mill::test {

inline constexpr Vec2 kRedStone{80.0F, 360.0F};  // a corner of the outer square
inline constexpr float kStoneRadius = 34.0F;
inline constexpr Rect kTitle{0.0F, 90.0F, 720.0F, 120.0F};
inline constexpr Color kBoardTop{236, 204, 156, 255};

void drawBoardScene(Canvas& canvas);

}  // namespace mill::test
