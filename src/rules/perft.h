// Counting the move tree below a position (perft): a regression check of move
// generation and of play and take-back, and the load of its benchmark.
#pragma once

#include <cstdint>

#include "rules/game_board.h"

namespace mill::rules {

struct PerftCount {
    std::uint64_t leaves = 0;     // moves at the last ply (positions at `depth`)
    std::uint64_t generated = 0;  // moves at every node on the way (at the last ply counted, not listed)
};

// Counts the tree of `depth` plies below the position, `player` to move: every
// ply but the last is listed and played, the last only counted. The board and
// both players are left as they were.
inline void perft(GameBoard& board, Player& player, int depth, PerftCount& count) {
    if (depth <= 0) {
        ++count.leaves;
        return;
    }
    if (depth == 1) {
        const std::size_t moves = board.countPossibleMoves(player);
        count.generated += moves;
        count.leaves += moves;
        return;
    }
    MoveList moves;
    board.possibleMoves(player, moves);
    count.generated += moves.size();
    Player& opponent = *player.getOtherPlayer();
    for (const Move& move : moves) {
        board.executeCompleteTurn(move, player);
        perft(board, opponent, depth - 1, count);
        board.reverseCompleteTurn(move, player);
    }
}

inline PerftCount perft(GameBoard& board, Player& player, int depth) {
    PerftCount count;
    perft(board, player, depth, count);
    return count;
}

}  // namespace mill::rules

namespace mill::rules {

// A position of the perft table: colours in board order ('W', 'B', '.'),
// stones still to set, and the side to move.
struct PerftPosition {
    const char* name;
    const char* points;
    int whiteToSet;
    int blackToSet;
    GameColor toMove;
};

inline constexpr PerftPosition kPerftPositions[] = {
    {"start", "........................", 9, 9, GameColor::WHITE},
    {"setting", "WW......W.W..B.B......BB", 5, 5, GameColor::WHITE},
    {"moving", "WWBWBWB.BB.WW.B...WBW.B.", 0, 0, GameColor::WHITE},
    {"jumping", "WB....B...B..B..W..B...W", 0, 0, GameColor::WHITE},
    {"ending", "W....W.B...W..B...B.....", 0, 0, GameColor::WHITE},
};

// Puts the colours of `points` on the board (which must be empty).
inline void loadPosition(GameBoard& board, const char* points) {
    for (const GameBoardPosition& point : board.getAllValidPositions()) {
        const char c = points[point.pointIndex()];
        if (c != '.') board.makeSetMove(&point, c == 'W' ? GameColor::WHITE : GameColor::BLACK);
    }
}

}  // namespace mill::rules
