// A board point of the game scene: its number, occupancy, destination
// highlight, tap area and grid cell (see board_numbering.h). A tap on it goes
// to the match controller.
#pragma once

#include <cstdint>

#include "platform/object.h"

namespace mill {

class Stone;

class PointData : public Behaviour {
public:
    bool IsTaken = false;         // a stone stands on the point
    std::int32_t PointIndex = 0;  // 0..23, given by BoardSetup
    Ref<Stone> stone;             // standing on it or travelling to it
    Ref<SceneObject> Selector;    // shown while it is a destination of the selected stone
    std::int32_t x = 0, y = 0;    // grid column and row

    // No stone stands on it or travels to it.
    bool Empty() const { return !IsTaken && stone.get() == nullptr; }
    // The tap area: enabled while the point is empty.
    TapArea& Coll() const { return object().tap; }

    // Registers the point with the match controller.
    void start() override;
    void onPointerDown(const PointerEvent&) override;

    // `s` travels here / has arrived and stands here / the point is empty again.
    void Expect(Stone& s);
    void Take(Stone& s);
    void Free();
    // Shows or hides the destination highlight; whether it is shown.
    void Setelector(bool Status);
    bool Highlighted() const;
    // Online placement events "104" (red) and "103" (blue) with this point's index.
    void SendMoveRedStoneRPC();
    void SendMoveBlueStoneRPC();
    // Online move event "105" to this point for the stone at `StoneIndex` in StoneContainer.
    void StonMovement(int StoneIndex);
};

}  // namespace mill
