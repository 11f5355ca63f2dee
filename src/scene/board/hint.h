// The hint of an offline match: on the human's turn (either player's in a
// two-player match) the Master level's move for the position on the board,
// found on a worker thread within its budget while the frames go on, and
// shown with the game's own rings: gold round the stone to move, green on
// its destination, red round the stone its mill would remove. The rings are
// pictures only (a tap goes where it always goes, through the match
// controller's checked entry); they go once the board changes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>

#include "ai/board_state.h"
#include "platform/controls.h"
#include "platform/object.h"

namespace mill {

class Gamemanager;
class MatchRecord;

// The three rings of a move on the board, each a picture of its own.
struct MoveRings {
    Ref<SceneObject> mover;        // gold, round the stone that moves
    Ref<SceneObject> destination;  // green, on the point it goes to (or is set on)
    Ref<SceneObject> removal;      // red, round the stone its mill removes

    // Shows `turn` on the board whose points stand at `points` (by board index); hides them for none.
    void Show(const std::optional<ai::Turn>& turn, const std::array<Vec2, 24>& points) const;
};

class Hint : public Behaviour {
public:
    Hint(Gamemanager& match, MatchRecord& record, MoveRings rings, const std::array<Vec2, 24>& points);
    ~Hint() override;
    Hint(const Hint&) = delete;
    Hint& operator=(const Hint&) = delete;

    // The button that asks for it: usable exactly while a hint may be asked for.
    Ref<Button> button;
    // The result card's line that says how many hints were taken, shown from the first one.
    Ref<SceneObject> note;

    // Offline, the turn's set or move still to make by a human side, nothing
    // moving, no removal to make and no hint on its way.
    bool Possible() const;
    // Starts looking for the best move; false (nothing changes) when not Possible.
    bool Ask();
    // The search runs.
    bool Thinking() const { return worker_.joinable(); }
    // The move shown, in the usual notation; empty when none is.
    const std::string& Shown() const { return shown_; }
    // Hints shown in this match.
    int Taken() const { return taken_; }

    void update() override;
    void onDestroy() override;

private:
    // The search's answer arrived: shown when the board is still as it was asked about.
    void Arrive();
    void Hide();
    void StopSearch();
    // The board has changed since the hint was asked for or shown.
    bool Stale() const;

    Ref<Gamemanager> match_;
    Ref<MatchRecord> record_;
    MoveRings rings_;
    std::array<Vec2, 24> points_;
    std::thread worker_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    std::optional<ai::Turn> found_;  // written by the worker before done_
    std::size_t askedAt_ = 0;        // the record's turns when the hint was asked for
    std::string shown_;
    int taken_ = 0;
};

}  // namespace mill
