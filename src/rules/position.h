// Grid coordinates and the points of a board with their links along lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rules/geometry.h"
#include "rules/types.h"

namespace mill::rules {

class GameBoard;

// A grid coordinate: x the column (0 left .. 6 right), y the row (0 top .. 6
// bottom). Compared by identity; Equals matches board points only.
class Position {
public:
    Position(std::int32_t x, std::int32_t y);

    std::int32_t getX() const { return x_; }
    std::int32_t getY() const { return y_; }
    // "(x,y)" without blanks, e.g. "(3,0)".
    std::string ToString() const;
    // True when `other` is a board point (GameBoardPosition) with the same x and y.
    bool Equals(const Position* other) const;

    // Board-order index of this coordinate, geometry::kNoPoint where no point stands.
    geometry::PointIndex pointIndex() const { return index_; }
    // Whether this object is a GameBoardPosition.
    bool isBoardPoint() const { return boardPoint_; }

protected:
    Position(std::int32_t x, std::int32_t y, bool boardPoint);

private:
    std::int32_t x_;
    std::int32_t y_;
    geometry::PointIndex index_;
    bool boardPoint_;
};

// One point of a board: its neighbours along the lines and the colour on it.
// A board's own points report and change the board's colours; a point made on
// its own keeps its colour itself. Points have identity and are not copied.
class GameBoardPosition : public Position {
public:
    // A point with no neighbours and colour NOTHING, belonging to no board.
    GameBoardPosition(std::int32_t x, std::int32_t y);
    GameBoardPosition(const GameBoardPosition&) = delete;
    GameBoardPosition& operator=(const GameBoardPosition&) = delete;

    GameBoardPosition* getLeft() const { return left_; }
    GameBoardPosition* getRight() const { return right_; }
    GameBoardPosition* getUp() const { return up_; }
    GameBoardPosition* getDown() const { return down_; }
    GameColor getColor() const;
    void setColor(GameColor color);

    // Links `right` as this point's right neighbour and this point as its left one.
    void connectRight(GameBoardPosition* right);
    // Links `down` as this point's lower neighbour and this point as its upper one.
    void connectDown(GameBoardPosition* down);
    // Left, right, up, down; missing neighbours are null entries.
    std::array<GameBoardPosition*, 4> getNeighbors() const;
    // The neighbour on the far side of this point from `pos` (right for left,
    // left for right, down for up, up for down, tested in that order), or null.
    GameBoardPosition* getOpposite(const Position* pos) const;

private:
    friend class GameBoard;
    GameBoardPosition(std::int32_t x, std::int32_t y, GameBoard* board);

    GameBoardPosition* left_ = nullptr;
    GameBoardPosition* right_ = nullptr;
    GameBoardPosition* up_ = nullptr;
    GameBoardPosition* down_ = nullptr;
    GameColor color_ = GameColor::NOTHING;  // used when the point belongs to no board
    GameBoard* board_ = nullptr;
};

}  // namespace mill::rules
