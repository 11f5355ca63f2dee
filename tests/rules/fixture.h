// Small helpers shared by the rules tests: a board with two linked sides,
// stones placed by coordinates, moves as text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rules/game_board.h"

namespace mill::rules::test {

using Coords = std::vector<std::pair<int, int>>;

// A board and the two sides, linked to each other, with given stones to set.
struct Game {
    explicit Game(int whiteToSet = 0, int blackToSet = 0) {
        white.setOtherPlayer(&black);
        black.setOtherPlayer(&white);
        white.setSetCount(whiteToSet);
        black.setSetCount(blackToSet);
    }
    Game(const Game&) = delete;

    void put(GameColor color, Coords points) {
        for (auto [x, y] : points) board.makeSetMove(board.getGameBoardPosAt(x, y), color);
    }
    const GameBoardPosition* at(int x, int y) const { return board.getGameBoardPosAt(x, y); }

    Mill9 board;
    Player white{GameColor::WHITE};
    Player black{GameColor::BLACK};
};

inline std::string text(const Position* pos) { return pos ? pos->ToString() : "-"; }

inline std::vector<std::string> texts(const MoveList& moves) {
    std::vector<std::string> out;
    for (const Move& move : moves) out.push_back(move.ToString());
    return out;
}

}  // namespace mill::rules::test
