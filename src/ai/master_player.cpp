/*
 * Runs the search on a board converted to the compact position, keeps its result for later
 * inspection and converts the chosen turn back to a move of the board.
 */
#include "ai/master_player.h"

namespace mill::ai {

MasterPlayer::MasterPlayer(const EndgameTable* table, std::chrono::milliseconds budget)
    : search_(table), budget_(budget) {}

std::optional<rules::Move> MasterPlayer::computeMove(const rules::GameBoard& board, const rules::Player& player,
                                                     std::span<const std::uint64_t> earlier,
                                                     const std::atomic<bool>* stop) {
    SearchLimits limits;
    limits.budget = budget_;
    limits.stop = stop;
    result_ = search_.search(BoardState::fromBoard(board, player), limits, earlier);
    // Without a turn there is nothing for toMove to convert.
    if (!result_.best) return std::nullopt;
    return toMove(board, player, *result_.best);
}

}  // namespace mill::ai
