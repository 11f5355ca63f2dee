// The live relay of an online match: what the other device sends is recorded
// in the server's order and replayed on this device's board. After a drop the
// socket resumes its session and gets what it missed from the server; a
// connect that did not resume gets the server's record of the match, and the
// relays this device has not seen are added from it.
//
// Live-match messages, by "OpCode" (every device of the room receives every
// message, its own included):
//   97 a player ("PlayerID", "PlayerCoins", "ID")   98 the turn timers start
//   101 the match starts   102 hand-over ("PlayerID": the mover)
//   103 / 104 a blue / red set ("PointIndex")   105 a move ("PointIndex", "StoneIndex")
//   106 a removal ("StoneIndex")   107 the result ("PlayerID": the winner)
// A remote set, move or removal goes to the match controller's checked entry
// (Gamemanager::Act), as a tap does; a hand-over is applied only when the
// board allows it; one set or move per frame, once the stones are at rest;
// anything refused is logged and ignored, as is every unknown code. A relayed
// result is the server's (it relays only the claim it agrees with), whatever
// this board shows: it is announced to the controller.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/text_map.h"
#include "platform/event.h"

namespace mill {

class Gamemanager;
class OnlineMatch;

class LiveRelay {
public:
    // `room` sends the relay's own messages and names the players; `selfId` is this device's player id.
    LiveRelay(OnlineMatch& room, std::function<std::string()> selfId);

    // Whether `op` is a kind the relay records and replays (97, 98, 102-107).
    static bool Relayed(std::string_view op);

    // A live-match message of the room other than "101".
    void Receive(const Quorlane::Sorvo::TextMap& message);
    // One frame: applies the recorded remote actions to `match`, at most one set or move.
    void Step(Gamemanager& match);

    // A live-match message this device sent: kept until its echo comes back.
    void Sent(const Quorlane::Sorvo::TextMap& message);
    // What this device sent that the server has not relayed back, oldest first.
    const std::deque<Quorlane::Sorvo::TextMap>& Unechoed() const { return unechoed_; }

    // This device's "102" hand-over for the mover `PlayerID`.
    void SendHandOver(const std::string& PlayerID);
    // The server refused `message` of this device: it comes back only if sent again.
    void Refused(const Quorlane::Sorvo::TextMap& message);

    // The server's record of the match (every live-match message, in order):
    // the relays beyond those this device has are recorded.
    void CatchUp(const std::vector<Quorlane::Sorvo::TextMap>& matchRelays);
    // A restarted game re-enters its match: the whole record is replayed, this
    // device's own actions included (applied, never sent again); taps wait
    // until it is, and the turn then goes on with `turnLeftMs` (the server's
    // milliseconds left of it, as text) when that is given and a turn's time.
    void Rebuild(const std::vector<Quorlane::Sorvo::TextMap>& matchRelays,
                 std::optional<std::string> turnLeftMs = std::nullopt);

    // No re-entry's record is still to replay.
    bool Rebuilt() const { return rebuilding_ == 0; }
    // Every relay received is applied (or refused).
    bool Idle() const { return pending_.empty(); }

    // A relayed "107": true when it names this device the winner.
    Event<bool> ResultAnnounced;

    // Every relay of the match, in the server's order.
    const std::vector<Quorlane::Sorvo::TextMap>& Relays() const { return relays_; }

private:
    // Appends to the match's relays and to the actions still to apply.
    void Append(const Quorlane::Sorvo::TextMap& message);
    // Handles one recorded message; true when it set or moved a stone.
    // `rebuilt`: the message is of the record a re-entry replays.
    bool Apply(Gamemanager& match, const Quorlane::Sorvo::TextMap& message, bool rebuilt);
    // A rebuilt own action of this device; true when it set or moved a stone.
    bool ApplyOwn(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    // A rebuilt own set or move must wait for the turn to begin on this device.
    static bool AwaitsOwnTurn(const Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ShowPlayer(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    bool ApplySet(Gamemanager& match, const Quorlane::Sorvo::TextMap& message, int side);
    bool ApplyMove(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ApplyRemoval(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ApplyHandOver(Gamemanager& match, const Quorlane::Sorvo::TextMap& message, bool rebuilt);
    void ApplyResult(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    // The opponent's id: the player of the room that is not this device, "" for none.
    std::string RemotePlayerID() const;
    // The seconds the current turn has used when a rebuild ends: by the server's
    // time left when it gave a good one, else as this device counted.
    float TurnTimeUsed(const Gamemanager& match) const;

    OnlineMatch& room_;
    std::function<std::string()> selfId_;
    std::vector<Quorlane::Sorvo::TextMap> relays_;   // every relay of the match, in the server's order
    std::deque<Quorlane::Sorvo::TextMap> pending_;   // recorded and not yet applied
    std::deque<Quorlane::Sorvo::TextMap> unechoed_;  // sent and not yet relayed back
    int ownHandOvers_ = 0;                           // "102"s sent and not yet back
    std::size_t rebuilding_ = 0;                     // pending messages of a re-entry's record, at the front
    bool replaying_ = false;                         // the board is being rebuilt: the match's taps wait
    std::optional<std::string> turnLeftMs_;          // the rebuilt turn's time left, by the server
};

}  // namespace mill
