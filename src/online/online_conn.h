// The online match controller: the relay of a live match and the ends of a
// match, over two parts on the same object that it is handed: Matchmaking
// (the panels, the search with its bot fallback, private codes, the player
// list) and the Wallet (fee, prize and bonuses). It keeps the entry points
// the menu, the game scene and the social sign-ins call, as thin members.
//
// One controller at a time: the menu scene makes one, it survives scene
// loads, and the next menu's controller replaces it; so every match has a
// fresh controller, and "once per match" is once per controller.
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
// A remote set, move, removal, hand-over or result is applied only when the
// board allows it, one set or move per frame, once the stones are at rest;
// anything else is logged and ignored. A peer that does not know 108 and 109
// ignores them, as it ignores every unknown code.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/match_socket.h"
#include "backend/records.h"
#include "backend/text_map.h"
#include "online/matchmaking.h"
#include "online/wallet.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/store/secret_store.h"
#include "platform/store/settings.h"
#include "platform/task.h"
#include "scene/board/online_match.h"

namespace mill {

class Gamemanager;
class SessionManager;
class Stone;

class OnlineConn final : public Behaviour, public OnlineMatch, public Quorlane::Sorvo::IPrivateMatchCodes {
public:
    // The current controller.
    static inline Ref<OnlineConn> onlineconn;

    // A result claimed by time: how far the other device's turn timer may run
    // ahead of ours, in seconds.
    static constexpr float kClockSlack = 2.0F;

    // `matchmaking` and `wallet` live on the controller's object.
    OnlineConn(Settings& settings, SecretStore& secrets, Matchmaking& matchmaking, Wallet& wallet);

    Matchmaking& matchmaking() const { return matchmaking_; }
    Wallet& wallet() const { return wallet_; }

    // --- the match
    // The matchmaking's current match and opponent.
    Quorlane::Sorvo::SingleMatchNewUser& Match;
    const std::string& RemotePlayerID;
    std::string SceneName = "GameScene";

    void awake() override;
    // Applies the recorded remote actions.
    void update() override;
    void onDestroy() override;

    // --- the menu (the matchmaking's and the wallet's)
    void OnOnlineModeButtonClick() { matchmaking_.OnOnlineModeButtonClick(); }
    void OnFriendButtonClick() { matchmaking_.OnFriendButtonClick(); }
    void OnOnlineButtonClick() { matchmaking_.OnOnlineButtonClick(); }
    void OnCreateButtonClick() { matchmaking_.OnCreateButtonClick(); }
    void OnJoinButtonClick() { matchmaking_.OnJoinButtonClick(); }
    void IncreaseBidAmount() { wallet_.IncreaseBidAmount(); }

    // --- the match socket's answers to a private-match join
    void EnterRightCode() override { matchmaking_.EnterRightCode(); }
    void EnterWrongCode() override { matchmaking_.EnterWrongCode(); }

    // --- the game scene
    void SendMatchevents(const Quorlane::Sorvo::TextMap& message) override;
    void SendDataMessage(const std::string& PlayerID) override;
    void EndMatch(const std::string& PlayerID) override;
    void WinMatch(const std::string& PlayerID) override;
    void WinFromBot() override;
    void LeaveMactch() override;
    // PlayerCount: not a count but this device's place in the player list (0 or 1, its side; -1 when absent).
    std::int32_t PlayerCount() const override { return matchmaking_.PlayerCount(); }
    const std::vector<std::string>& PLayerList() const override { return matchmaking_.PLayerList(); }
    std::string PlayersUserName(const std::string& id) const override { return matchmaking_.PlayersUserName(id); }
    // RemotePlayerName: the bot's generated name (a real opponent's is PlayersUserName(RemotePlayerID)).
    const std::string& RemotePlayerName() const override { return matchmaking_.BotName; }
    std::int32_t RemotePlayerCoins() const override { return matchmaking_.BotCoins; }
    std::optional<std::string> GetNextPlayer(const std::string& PlayerID) const {
        return matchmaking_.GetNextPlayer(PlayerID);
    }

    // --- coins (the wallet's)
    Task<std::int32_t> SetUserData(std::string coins, std::string WinCount, std::string LooseCount) {
        return wallet_.SetUserData(std::move(coins), std::move(WinCount), std::move(LooseCount));
    }
    void CollectDailyBonus(const std::string& Bonus) { wallet_.CollectDailyBonus(Bonus); }
    void GetShareBonus(const std::string& coins) { wallet_.GetShareBonus(coins); }
    void GetAcountLinkBonus(const std::string& coins) { wallet_.GetAcountLinkBonus(coins); }

    // --- linking the account (link.cpp)
    // A social sign-in's name and mail, with the provider's identity token as
    // the link's credential; runs on its own, not awaited.
    void LinkWithMailID(const std::string& UserName, const std::string& EmailAdd, const std::string& IdentityToken);
    // The registration panel's Link: its mail, chosen password and name.
    void OnLinkButtonClick();

private:
    Quorlane::Sorvo::ISocket* Socket() const;
    // OnlinebuttonClick: no button of its own; subscribes the handlers of this
    // controller and its matchmaking to the session's current socket, once per socket.
    void OnlinebuttonClick();
    void Unsubscribe();
    void Socket_liveMatch(const Quorlane::Sorvo::LiveSingleMatch& record);
    void Socket_FinishMatchEvent(const Quorlane::Sorvo::FinishSingleMatch& record);
    void Socket_DisconnectionEvent(const Quorlane::Sorvo::Disconnection& record);
    void Socket_Closed();
    void Socket_Connected();
    Routine LoadLevel();

    // --- the live match
    // Records a relayed message in order; the catch-up of a rejoin holds some back.
    void Record(const Quorlane::Sorvo::TextMap& message);
    // Appends to the match's relays and to the actions still to apply.
    void Append(const Quorlane::Sorvo::TextMap& message);
    // Handles the next recorded message; true when it set or moved a stone.
    bool Apply(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ShowPlayer(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    bool ApplySet(Gamemanager& match, const Quorlane::Sorvo::TextMap& message, int side);
    bool ApplyMove(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ApplyRemoval(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ApplyHandOver(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    void ApplyResult(Gamemanager& match, const Quorlane::Sorvo::TextMap& message);
    // The other device's set or move of this turn is still to come, with no removal owed to it.
    bool RemoteMayAct(const Gamemanager& match) const;
    void OnRejoined(const Quorlane::Sorvo::TextMap& message);
    void OnCatchUp(const Quorlane::Sorvo::TextMap& message);

    // --- ends of a match
    // True the first time in this match: the prize is credited once.
    bool TakeCredit();
    // The prize added; the balance shown in the game scene when `inScene`.
    Task<std::int32_t> CreditWin(bool inScene);
    Routine ClaimWin(bool inScene);
    Routine AnotherPlayerLeaveMatch(std::string PlayerID);
    Routine BotWin();
    // The counts after a result, to the server.
    Routine WriteCounts();

    // --- linking the account (link.cpp)
    Routine LinkAccount(std::string name, std::string mail, std::string credential, bool fromPanel);
    // The linked session replaces the working one: the bonus, the name on the menu.
    void OnLinked(SessionManager& session, std::shared_ptr<Quorlane::Sorvo::ISession> linked, const std::string& mail,
                  bool fromPanel);
    bool linking_ = false;

    Settings& settings_;
    SecretStore& secrets_;
    Matchmaking& matchmaking_;
    Wallet& wallet_;
    std::weak_ptr<Quorlane::Sorvo::ISocket> subscribed_;
    bool credited_ = false;
    bool loadStarted_ = false;
    bool claimedWin_ = false;     // this device sent its "107"
    int ownHandOvers_ = 0;        // "102"s sent and not yet back
    bool remoteActed_ = false;    // the other device has set or moved in its turn
    RoutineId loadLevel_ = 0;
    std::deque<Quorlane::Sorvo::TextMap> pending_;
    std::vector<Quorlane::Sorvo::TextMap> relays_;  // every relay of the match, in the server's order
    // A rejoin after a drop: waiting for the echo of our "108", then for the "109".
    enum class Rejoin { None, AwaitEcho, AwaitCatchUp } rejoin_ = Rejoin::None;
    bool dropped_ = false;
    std::vector<Quorlane::Sorvo::TextMap> held_;
};

}  // namespace mill
