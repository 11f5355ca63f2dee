// Keeps the running offline match (against the computer, or two players on
// one device) in the settings store after every turn and every second of the
// turn clock, so that it survives quitting, a kill or a crash; the next game
// scene asked to resume plays the kept turns again, up to where the match
// stood (board, side to move, clock, move list, take-back history). A
// finished or deliberately left match is dropped; a kept match that is
// damaged or of another format is set aside with a log line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/store/settings.h"

namespace mill {

class Gamemanager;
class MatchRecord;

// A kept match: what the game scene needs to play it again.
struct SavedMatch {
    // One turn by scene point index: a set has no `from`; `removed` is -1 without a removal.
    struct Turn {
        int side = 1, from = -1, to = 0, removed = -1;
        bool operator==(const Turn&) const = default;
    };
    int variation = 0;    // stored "GameVariation": 0 against the computer, 1 two players
    int mode = 0;         // stored "Mode": the computer's level
    int clockTenths = 0;  // the turn time used, in tenths of a second
    std::vector<Turn> turns;
    bool operator==(const SavedMatch&) const = default;

    static constexpr int kFormat = 1;
    // "<format> <variation> <mode> <clock> side:from:to:removed ...".
    std::string Encode() const;
    // The match, or none for a text of another format or out of range.
    static std::optional<SavedMatch> Decode(std::string_view text);
};

class MatchSave : public Behaviour {
public:
    static constexpr const char* kKey = "SavedMatch";
    static constexpr const char* kSetAsideKey = "SavedMatch.setAside";
    // Set by the menu's Continue: the next game scene resumes the kept match.
    static constexpr const char* kResumeKey = "ResumeMatch";
    // Game speed while the kept turns are played again.
    static constexpr float kReplaySpeed = 40.0F;

    MatchSave(Gamemanager& match, MatchRecord& record, Settings& settings);

    // The kept match, or none; a damaged one is set aside (logged).
    static std::optional<SavedMatch> Load(Settings& settings);
    // Asks the next game scene to resume the kept match: its variation and level become the stored ones.
    static void PrepareResume(Settings& settings, const SavedMatch& match);
    static void Discard(Settings& settings) { settings.deleteKey(kKey); }

    // Resumes when asked to, else drops any kept match; from then on follows the match.
    void start() override;
    // Keeps the turn clock each second; drops the match once it is over.
    void update() override;
    // Playing the kept turns again.
    bool Resuming() const { return resuming_; }
    // The kept turns stand on the board again; play goes on right after (the computer's turn, if owed).
    Event<> OnResumed;

private:
    SavedMatch Current() const;
    void Keep();
    Routine Resume(SavedMatch saved);
    // Plays one kept turn through the match controller; false when it is refused.
    bool Play(const SavedMatch::Turn& turn);
    bool PlayRemoval(const SavedMatch::Turn& turn);
    void SetAside(const SavedMatch& saved, const std::string& why);

    Gamemanager& match_;
    MatchRecord& record_;
    Settings& settings_;
    bool resuming_ = false;
    bool following_ = false;
    int keptSecond_ = -1;
};

}  // namespace mill
