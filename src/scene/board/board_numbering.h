// The three numberings of the board's 24 points on the playing screen, and
// the lookup between them.
//
//   scene index   0..23   PointData::PointIndex, the place in BoardSetup's
//                         PointsList, the Gamemanager tables (Adjcent, ...)
//                         and online messages. Each square runs once round
//                         from a corner, even numbers at the corners: 0..7
//                         the outer square, 8..15 the middle, 16..23 the
//                         inner; 8 and 16 lie diagonally inward from 0.
//   grid x, y     0..6    the rules engine's column (from the left) and row
//                         (from the top). Every point carries its own
//                         (PointData::x, y: scene configuration); a stone
//                         records those of its point (Stone::srcX, destX, ...)
//                         and the rules-engine controller takes and returns
//                         them (rules::Position).
//   board order   0..23   the rules engine's own index: the grid cells that
//                         are points, row by row (rules::geometry::indexAt,
//                         kCoords).
//
// The scene's layout is kSceneGrid (scene_grid.h). Scene index to grid is a read of the
// point's x and y; grid to scene point is PointsByGrid, a table in board order.
#pragma once

#include <array>
#include <cstdint>

#include "platform/lifetime.h"
#include "rules/geometry.h"
#include "rules/position.h"
#include "scene/board/scene_grid.h"

namespace mill {

class PointData;

class PointsByGrid {
public:
    // Files `point` under its grid cell; a cell keeps the first point filed
    // there, and a point whose cell is no board point is left out.
    void Add(PointData& point);
    // The point on the cell, or null (none filed there, or gone).
    PointData* At(std::int32_t x, std::int32_t y) const;
    PointData* At(const rules::Position& position) const { return At(position.getX(), position.getY()); }

private:
    std::array<Ref<PointData>, rules::geometry::kPointCount> byBoardOrder_;
};

}  // namespace mill
