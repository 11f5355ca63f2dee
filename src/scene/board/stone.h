// A stone of the game scene: its side, travel to a point, arrival (mill test,
// removal prompt or hand-over), selection and removal.
#pragma once

#include <cstdint>

#include "platform/object.h"

namespace mill {

class PointData;

class Stone : public Behaviour {
public:
    // Logical pixels per distance unit of `Speed` and `journeyLength`.
    static constexpr float kWorldUnit = 400.0F;

    std::int32_t StoneCode = 0;          // side: 1 red, 0 blue
    Ref<PointData> Destination;          // the point it stands on or travels to; none in the reserve
    float startTime = 0.0F;              // game seconds at the start of the travel
    float journeyLength = 0.0F;          // distance units
    float Speed = 1.0F;                  // distance units per second
    bool StartMove = false;              // travelling
    bool Isout = false;                  // a removal completes in the next frame step
    Ref<SceneObject> Selector;           // removal highlight
    Ref<SceneObject> SelectedStoneSelector;  // ring while selected for a move
    Ref<SceneObject> spriterendere;      // the stone's picture
    std::int32_t srcX = -1, srcY = -1;   // rules-engine point it stands on
    std::int32_t destX = -1, destY = -1; // rules-engine point of its destination
    bool isHumanStone = true;            // the human made the current move (against the computer)

    // The tap area: enabled while the stone stands on a point.
    TapArea& Coll() const { return object().tap; }

    void awake() override;
    void update() override;
    void onPointerDown(const PointerEvent&) override;

    // Sends the stone to `Pos`, freeing the point it stood on; xLoc >= 0 records
    // the destination's rules-engine coordinates.
    void StartMoveStone(PointData& Pos, int xLoc, int yLoc, bool isHuman);
    // Shows or hides the removal highlight.
    void SetSelector(bool Status);
    // The mover removes this stone.
    void kickTheStone();
    // A removal made on the other device.
    void kickRemoteStone();
    // Online removal event "106" for the stone at `StoneIndex` in StoneContainer.
    void kickRemoteStoneRPC(int StoneIndex);

private:
    void Travel();
    void Arrive();
    void CompleteRemoval();
    void Select();
    void HidePicture();
};

}  // namespace mill
