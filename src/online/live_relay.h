// The live relay of an online match: what the other device sends is recorded
// in the server's order and replayed on this device's board; after a drop, the
// rejoin asks for what was missed, and a rejoining opponent gets it.
//
// Live-match messages, by "OpCode" (every device of the room receives every
// message, its own included):
//   97 a player ("PlayerID", "PlayerCoins", "ID")   98 the turn timers start
//   101 the match starts   102 hand-over ("PlayerID": the mover)
//   103 / 104 a blue / red set ("PointIndex")   105 a move ("PointIndex", "StoneIndex")
//   106 a removal ("StoneIndex")   107 the result ("PlayerID": the winner)
//   108 a dropped player is back ("PlayerID", "Seen": how many of the kinds 97, 98
//       and 102-107 it had received in this match)
//   109 the relays it missed ("PlayerID", "From": the first one's number, "Moves",
//       "More": "1" when another 109 follows)
// A remote set, move or removal goes to the match controller's checked entry
// (Gamemanager::Act), as a tap does; a hand-over or a result is applied only
// when the board allows it; one set or move per frame, once the stones are at
// rest; anything refused is logged and ignored. A peer that does not know 108
// and 109 ignores them, as it ignores every unknown code.
#pragma once

#include <deque>
#include <functional>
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
    // A result claimed by time: how far the other device's turn timer may run
    // ahead of ours, in seconds.
    static constexpr float kClockSlack = 2.0F;

    // `room` sends the relay's own messages and names the players; `selfId` is this device's player id.
    LiveRelay(OnlineMatch& room, std::function<std::string()> selfId);

    // Whether `op` is a kind the relay records and replays (97, 98, 102-107).
    static bool Relayed(std::string_view op);

    // A live-match message of the room other than "101"; `match` is the live
    // match, if one is loaded (a rejoining opponent ends its countdown there).
    void Receive(const Quorlane::Sorvo::TextMap& message, Gamemanager* match);
    // One frame: applies the recorded remote actions to `match`, at most one set or move.
    void Step(Gamemanager& match);

    // This device's "102" hand-over for the mover `PlayerID`.
    void SendHandOver(const std::string& PlayerID);
    // This device has announced its win ("107"): its echo counts.
    void WinClaimed() { claimedWin_ = true; }

    // The transport lost the connection during `match` / has it again: the rejoin asks for the relays missed.
    void OnClosed(const Gamemanager* match);
    void OnConnected();

    // The other device's result is shown: the counts go to the server.
    Event<> ResultApplied;

    // Every relay of the match, in the server's order.
    const std::vector<Quorlane::Sorvo::TextMap>& Relays() const { return relays_; }

private:
    // Takes a relayed message in; while a rejoin waits for its catch-up, holds it back.
    void Record(const Quorlane::Sorvo::TextMap& message);
    // Appends to the match's relays and to the actions still to apply.
    void Append(const Quorlane::Sorvo::TextMap& message);
    // Handles one recorded message; true when it set or moved a stone.
    bool Apply(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ShowPlayer(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    bool ApplySet(Gamemanager& match, const Quorlane::Sorvo::TextMap& message, int side);
    bool ApplyMove(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ApplyRemoval(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ApplyHandOver(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ApplyResult(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void OnRejoined(const Quorlane::Sorvo::TextMap& message, Gamemanager* match);
    void OnCatchUp(const Quorlane::Sorvo::TextMap& message);
    // The opponent's id: the player of the room that is not this device, "" for none.
    std::string RemotePlayerID() const;

    OnlineMatch& room_;
    std::function<std::string()> selfId_;
    std::vector<Quorlane::Sorvo::TextMap> relays_;  // every relay of the match, in the server's order
    std::deque<Quorlane::Sorvo::TextMap> pending_;  // recorded and not yet applied
    // A rejoin after a drop: waiting for the echo of our "108", then for the "109".
    enum class Rejoin { None, AwaitEcho, AwaitCatchUp } rejoin_ = Rejoin::None;
    std::vector<Quorlane::Sorvo::TextMap> held_;  // relays that came during the catch-up
    bool dropped_ = false;                        // the transport closed during a running match
    int ownHandOvers_ = 0;                        // "102"s sent and not yet back
    bool claimedWin_ = false;                     // this device sent its "107"
};

}  // namespace mill
