// What the game scene asks of the online controller: the relay of its
// messages, the ends of a match, and the players of the match. The live
// controller registers itself as `current`; without one an online match
// cannot be played and each call-out only logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/text_map.h"

namespace mill {

class OnlineMatch {
public:
    // The live online controller, or none.
    static inline OnlineMatch* current = nullptr;

    virtual ~OnlineMatch() = default;

    // One live-match message, its keys in the order given.
    virtual void SendMatchevents(const Quorlane::Sorvo::TextMap& message) = 0;
    // The mover's turn is over: the "102" hand-over.
    virtual void SendDataMessage(const std::string& PlayerID) = 0;
    // The turn of PlayerID ran out.
    virtual void EndMatch(const std::string& PlayerID) = 0;
    // This device won by the board.
    virtual void WinMatch(const std::string& PlayerID) = 0;
    // The player beat the bot (its win already counted): the prize and the counts go to the server.
    virtual void WinFromBot() = 0;
    // The bot beat the player (the loss already counted): the counts go to the server.
    virtual void LostToBot() = 0;
    // The player leaves a running match.
    virtual void LeaveMactch() = 0;

    // This device's place in the player list (its side), -1 when it is not in it.
    virtual std::int32_t PlayerCount() const = 0;
    // The match's player ids in the server's order.
    virtual const std::vector<std::string>& PLayerList() const = 0;
    // A player's display name, "" for an unknown id.
    virtual std::string PlayersUserName(const std::string& id) const = 0;
    // The bot's generated name and coins.
    virtual const std::string& RemotePlayerName() const = 0;
    virtual std::int32_t RemotePlayerCoins() const = 0;
    // This device re-entered a running match after a restart: its start is in the match's record.
    virtual bool Reentered() const { return false; }
    // The match's id on the server, "" when there is none.
    virtual std::string MatchID() const { return {}; }
};

}  // namespace mill
