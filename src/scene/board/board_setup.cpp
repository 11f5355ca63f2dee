/*
 * Claims the shared registry reference in awake, then collects and numbers the board's points in
 * start.
 */
#include "scene/board/board_setup.h"

#include "log/log.h"
#include "scene/board/point_data.h"

namespace mill {

void BoardSetup::awake() {
    if (boardsetup) {
        log::error("BoardSetup Script has another instance");
        return;
    }
    boardsetup = this;
}

void BoardSetup::start() {
    PointsList.clear();
    // Child order decides the scene index, so reordering the children renumbers the points.
    for (const auto& child : object().children())
        if (auto* point = child->get<PointData>()) PointsList.emplace_back(point);
    switch (Type) {
        case BoardType::Nineman:
        case BoardType::TenMan:
        case BoardType::TwelveMan: BoardSize = 24; break;
    }
    // Stops at the shorter of board size and list, so points beyond BoardSize stay listed but get
    // no number here.
    for (std::int32_t i = 0; i < BoardSize && i < static_cast<std::int32_t>(PointsList.size()); ++i)
        if (PointData* p = PointsList[static_cast<std::size_t>(i)].get()) p->PointIndex = i;
}

}  // namespace mill
