// A stone of the game scene: its side, its travel to a point and the removal
// from the board. It only moves: what an arrival or a removal means for the
// match is the match controller's, which steps every stone once a frame and
// hears back from it.
#pragma once

#include <cstdint>

#include "platform/object.h"

namespace mill {

class Gamemanager;
class PointData;

class Stone : public Behaviour {
public:
    // Logical pixels per distance unit of `Speed` and `journeyLength`.
    static constexpr float kWorldUnit = 400.0F;

    std::int32_t StoneCode = 0;              // side: 1 red, 0 blue
    Ref<PointData> Destination;              // the point it stands on or travels to; none in the reserve
    float startTime = 0.0F;                  // game seconds at the start of the travel
    float journeyLength = 0.0F;              // distance units
    float Speed = 1.0F;                      // distance units per second
    bool StartMove = false;                  // travelling
    bool Isout = false;                      // a removal completes in the next frame step
    Ref<SceneObject> Selector;               // removal highlight
    Ref<SceneObject> SelectedStoneSelector;  // ring while selected for a move
    Ref<SceneObject> spriterendere;          // the stone's picture
    Ref<SceneObject> MillGlow;               // flashes when the stone closes or stands in a new mill
    std::int32_t srcX = -1, srcY = -1;       // grid cell of the point it stands on
    std::int32_t destX = -1, destY = -1;     // grid cell of its destination
    bool isHumanStone = true;                // the human made the current move (against the computer)

    // The tap area: enabled while the stone stands on a point.
    TapArea& Coll() const { return object().tap; }

    void awake() override;
    // A tap goes to the match controller.
    void onPointerDown(const PointerEvent&) override;

    // One frame: the travel, then a pending removal. `match` hears of an
    // arrival (while srcX, srcY still name the point the stone came from) and
    // of a completed removal.
    void Step(Gamemanager& match);
    // Sends the stone to `Pos`, which counts it as its stone from now on,
    // freeing the point it stood on; xLoc >= 0 records the destination's grid cell.
    void StartMoveStone(PointData& Pos, int xLoc, int yLoc, bool isHuman);
    // Shows or hides the removal highlight; whether it is shown.
    void SetSelector(bool Status);
    bool Removable() const;
    // Shows or hides the ring of a stone selected for a move.
    void ShowRing(bool on);
    // Flashes the mill glow a few times.
    void FlashMill();
    // Takes the stone off the board: its picture fades out, the removal completes in its next step.
    void kickTheStone();
    // A removal made on the other device: the same.
    void kickRemoteStone();
    // Online removal event "106" for the stone at `StoneIndex` in StoneContainer.
    void kickRemoteStoneRPC(int StoneIndex);

private:
    void Travel(Gamemanager& match);
    void Arrive(Gamemanager& match);
    void CompleteRemoval(Gamemanager& match);
    void HideHighlights();
    Routine MillFlash();
};

}  // namespace mill
