/*
 * Files scene points under the rules engine's board order, so that a grid cell leads back to its
 * point.
 */
#include "scene/board/board_numbering.h"

#include "scene/board/point_data.h"

namespace mill {

void PointsByGrid::Add(PointData& point) {
    const rules::geometry::PointIndex cell = rules::geometry::indexAt(point.x, point.y);
    // The kNoPoint test must come first, as that value is no index into the table.
    if (cell == rules::geometry::kNoPoint || byBoardOrder_[cell]) return;
    byBoardOrder_[cell] = &point;
}

PointData* PointsByGrid::At(std::int32_t x, std::int32_t y) const {
    const rules::geometry::PointIndex cell = rules::geometry::indexAt(x, y);
    return cell == rules::geometry::kNoPoint ? nullptr : byBoardOrder_[cell].get();
}

}  // namespace mill
