// Undo against the computer: takes back the human's last turn and the
// computer's reply. The screen (stones, points, reserves, counters) and, where
// the rules engine plays, its board are as they were when that turn began;
// the stones travel back and a removed stone fades in again. At Easy the
// screen is all there is (the Easy player keeps nothing between turns), so
// the take-back is exact at every level. Not offered in two-player, online or
// bot matches.
#pragma once

#include <vector>

#include "platform/controls.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/tween.h"

namespace mill {

class Gamemanager;
class MatchRecord;
struct StoneSnapshot;
struct TurnRecord;

class Undo : public Behaviour {
public:
    // Seconds a stone takes to travel back.
    static constexpr float kTravelSeconds = 0.35F;

    Undo(Gamemanager& match, MatchRecord& record);

    // The button that asks for it: usable exactly while a take-back is possible.
    Ref<Button> button;

    // The human's turn against the computer, nothing moving or to remove, and
    // a move of theirs with the computer's reply on record.
    bool Possible() const;
    // Takes back the human's last move and the computer's reply; false (and
    // nothing changes) when not Possible. The human's turn resumes, with a new
    // turn time, once the stones are back.
    bool TakeBack();
    // The stones are travelling back.
    bool Busy() const { return busy_; }

    void update() override;

private:
    void Restore(Gamemanager& match, const TurnRecord& turn);
    void PutBackRemoved(Gamemanager& match, const StoneSnapshot& removed);
    void SendBack(Gamemanager& match, const StoneSnapshot& mover);
    Routine ResumeTurn();

    Ref<Gamemanager> match_;
    Ref<MatchRecord> record_;
    std::vector<Tween> travels_;
    bool busy_ = false;
};

}  // namespace mill
