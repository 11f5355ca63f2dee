/*
 * Plays one match between two computer sides and writes it out as text. playMatch sets up the
 * players and a search for each, then loops: it tests for a loss, the draw rule and the move cap,
 * and only then computes, executes and prints a move. Both searches are built on the same board,
 * so a turn has to be executed there before the other side computes its own. Each ending passes
 * through finish, which prints the result line and returns the result.
 */
#include "selfplay.h"

#include <bit>
#include <optional>
#include <ostream>

#include "ai/strategy.h"
#include "rules/game_board.h"
#include "rules/notation.h"
#include "rules/player.h"

namespace mill::selfplay {
namespace {

using rules::GameColor;
using rules::Player;

constexpr std::int32_t kStones = 9;

std::string sideName(const Player& side) { return side.getColor() == GameColor::WHITE ? "white" : "black"; }

Result::Outcome winOf(const Player& side) {
    return side.getColor() == GameColor::WHITE ? Result::Outcome::WhiteWins : Result::Outcome::BlackWins;
}

// Why `side`, to move, has lost, or none while it can play on.
std::optional<std::string> lossOf(const rules::GameBoard& board, const Player& side) {
    // Fewer than three stones lose only once none are left to set; otherwise white, with an empty
    // board and 9 stones in hand, would lose before its first move.
    if (side.getSetCount() == 0 && std::popcount(board.stonesOf(side.getColor())) < 3)
        return sideName(side) + " has two stones";
    if (!board.movesPossible(side) || board.possibleMoves(side).empty()) return sideName(side) + " is blocked";
    return std::nullopt;
}

Result finish(std::ostream& out, Result result) {
    const char* outcome = result.outcome == Result::Outcome::WhiteWins   ? "white wins"
                          : result.outcome == Result::Outcome::BlackWins ? "black wins"
                                                                         : "draw";
    out << "Result: " << outcome << " (" << result.reason << ") after " << result.plies << " plies\n";
    return result;
}

}  // namespace

Result playMatch(const Options& options, std::ostream& out) {
    rules::Mill9 board;
    Player white(GameColor::WHITE);
    Player black(GameColor::BLACK);
    // The loop changes sides and names the winner through these links, so both must be set.
    white.setOtherPlayer(&black);
    black.setOtherPlayer(&white);
    white.setSetCount(kStones);
    black.setSetCount(kStones);
    white.setHuman(false, options.white);
    black.setHuman(false, options.black);
    ai::Strategy whiteBrain(board, white, ai::Strategy::kDefaultThreads, options.seed);
    ai::Strategy blackBrain(board, black, ai::Strategy::kDefaultThreads, options.seed + 1);

    out << "white " << rules::toString(options.white) << ", black " << rules::toString(options.black) << ", seed "
        << options.seed << "\n";
    Player* side = &white;
    for (int ply = 0;; ++ply) {
        // `ply` counts the turns already played. The loss test comes first, so a side beaten on
        // the last allowed ply loses instead of getting a draw. With a cap of 300, turns 1 to 300
        // are played and the match stops when `ply` reaches 300.
        if (auto loss = lossOf(board, *side)) return finish(out, {winOf(*side->getOtherPlayer()), *loss, ply});
        if (board.remisCount >= rules::GameBoard::REMISMAX)
            return finish(out, {Result::Outcome::Draw, "40 plies without a removal", ply});
        if (ply >= options.maxPlies)
            return finish(out, {Result::Outcome::Draw, "move cap of " + std::to_string(options.maxPlies) + " plies", ply});

        // Reached only after lossOf has found a possible move for this side.
        const std::optional<rules::Move> move = (side == &white ? whiteBrain : blackBrain).computeMove();
        board.executeCompleteTurn(*move, *side);
        // Printed before the side changes, so the line names the one that moved; `ply` starts at
        // 0, hence the added 1.
        out << (ply + 1) << ". " << sideName(*side) << " " << rules::toNotation(*move) << "\n";
        side = side->getOtherPlayer();
    }
}

}  // namespace mill::selfplay
