// The registry of the board's points: collects and numbers the point objects
// below the board object.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/object.h"

namespace mill {

class PointData;

enum class BoardType { Nineman = 0, TenMan = 1, TwelveMan = 2 };

class BoardSetup : public Behaviour {
public:
    // The live registry of the game scene.
    static inline Ref<BoardSetup> boardsetup;

    std::vector<Ref<PointData>> PointsList;  // element i has PointIndex i
    std::int32_t BoardSize = 0;
    BoardType Type = BoardType::Nineman;

    void awake() override;
    // Collects the points in child order and numbers them.
    void start() override;
};

}  // namespace mill
