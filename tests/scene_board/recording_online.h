// A stand-in for the online controller in game-scene tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/live_relay.h"
#include "scene/board/online_match.h"

namespace mill::test {

// The online controller as the game scene meets it: this device (id "")
// plays red against "u0"; every message and hand-over is recorded, a
// hand-over through `relay` when there is one, as the controller sends it.
struct RecordingOnline final : OnlineMatch {
    RecordingOnline() { current = this; }
    ~RecordingOnline() override { current = nullptr; }
    RecordingOnline(const RecordingOnline&) = delete;
    RecordingOnline& operator=(const RecordingOnline&) = delete;

    void SendMatchevents(const Quorlane::Sorvo::TextMap& message) override { sent.push_back(message.at("OpCode")); }
    void SendDataMessage(const std::string& PlayerID) override {
        if (relay)
            relay->SendHandOver(PlayerID);
        else
            sent.emplace_back("102");
    }
    void EndMatch(const std::string&) override {}
    void WinMatch(const std::string& PlayerID) override { wins.push_back(PlayerID); }
    void WinFromBot() override {}
    void LostToBot() override {}
    void LeaveMactch() override {}
    std::int32_t PlayerCount() const override { return count; }
    const std::vector<std::string>& PLayerList() const override { return players; }
    std::string PlayersUserName(const std::string&) const override { return "Ann"; }
    const std::string& RemotePlayerName() const override { return players[0]; }
    std::int32_t RemotePlayerCoins() const override { return 0; }

    std::int32_t count = 1;  // this device's place in the list
    std::vector<std::string> players{"u0", ""};
    std::vector<std::string> sent;
    LiveRelay* relay = nullptr;
    std::vector<std::string> wins;  // the WinMatch claims
};

}  // namespace mill::test
