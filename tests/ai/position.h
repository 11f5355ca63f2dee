// A small fixture for search tests: a board set up from a picture of its
// points, the two sides linked, and the computer playing black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rules/game_board.h"
#include "rules/player.h"

namespace mill::ai::test {

struct Game {
    rules::Mill9 board;
    rules::Player white{rules::GameColor::WHITE};
    rules::Player black{rules::GameColor::BLACK};

    // `points`: 24 of 'W', 'B', '.' in board order (row 0 first, left to right);
    // blanks are ignored, so rows may be spaced out. Black plays at `level`.
    Game(std::string_view points, std::int32_t whiteSetCount, std::int32_t blackSetCount, rules::Difficulties level) {
        white.setOtherPlayer(&black);
        black.setOtherPlayer(&white);
        white.setSetCount(whiteSetCount);
        black.setSetCount(blackSetCount);
        black.setHuman(false, level);
        std::size_t point = 0;
        for (char c : points) {
            if (c == ' ') continue;
            const auto* pos = &board.getAllValidPositions()[point++];
            if (c == 'W') board.makeSetMove(pos, rules::GameColor::WHITE);
            if (c == 'B') board.makeSetMove(pos, rules::GameColor::BLACK);
        }
    }
};

}  // namespace mill::ai::test
