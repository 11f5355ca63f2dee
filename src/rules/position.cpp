/*
 * Implements coordinates and the linked points of a board. A point's index is worked out once from
 * x and y, and it then serves as the key to the board's colours. The connect calls write both ends
 * of a link, and getNeighbors and getOpposite read those links.
 */
#include "rules/position.h"

#include "rules/game_board.h"

namespace mill::rules {

Position::Position(std::int32_t x, std::int32_t y) : Position(x, y, false) {}

Position::Position(std::int32_t x, std::int32_t y, bool boardPoint)
    : x_(x), y_(y), index_(geometry::indexAt(x, y)), boardPoint_(boardPoint) {}

std::string Position::ToString() const { return "(" + std::to_string(x_) + "," + std::to_string(y_) + ")"; }

// The test is one-sided: a plain Position equals a board point on its cell, but the board point
// does not equal the plain Position.
bool Position::Equals(const Position* other) const {
    return other != nullptr && other->boardPoint_ && other->x_ == x_ && other->y_ == y_;
}

GameBoardPosition::GameBoardPosition(std::int32_t x, std::int32_t y) : Position(x, y, true) {}

GameBoardPosition::GameBoardPosition(std::int32_t x, std::int32_t y, GameBoard* board)
    : Position(x, y, true), board_(board) {}

// For a point of a board, the board holds the colour and color_ stays unused, so there is one copy
// to keep right.
GameColor GameBoardPosition::getColor() const { return board_ ? board_->colorOf(pointIndex()) : color_; }

void GameBoardPosition::setColor(GameColor color) {
    if (board_)
        board_->setColorOf(pointIndex(), color);
    else
        color_ = color;
}

void GameBoardPosition::connectRight(GameBoardPosition* right) {
    right_ = right;
    right->left_ = this;
}

void GameBoardPosition::connectDown(GameBoardPosition* down) {
    down_ = down;
    down->up_ = this;
}

std::array<GameBoardPosition*, 4> GameBoardPosition::getNeighbors() const { return {left_, right_, up_, down_}; }

GameBoardPosition* GameBoardPosition::getOpposite(const Position* pos) const {
    if (pos == nullptr) return nullptr;
    // A missing neighbour is null, which Equals answers with false, so it falls through to the
    // next test.
    if (pos->Equals(left_)) return right_;
    if (pos->Equals(right_)) return left_;
    if (pos->Equals(up_)) return down_;
    if (pos->Equals(down_)) return up_;
    return nullptr;
}

}  // namespace mill::rules
