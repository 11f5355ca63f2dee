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
// The live relay (the record of a match's live-match messages, their replay
// on this device's board, the catch-up from the server's record) is LiveRelay's; this
// controller owns one and forwards the socket's live-match messages to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/match_socket.h"
#include "backend/records.h"
#include "backend/text_map.h"
#include "online/live_relay.h"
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

class OnlineConn final : public Behaviour, public OnlineMatch, public Quorlane::Sorvo::IPrivateMatchCodes {
public:
    // The current controller.
    static inline Ref<OnlineConn> onlineconn;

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
    void start() override;
    // The live relay applies the recorded remote actions.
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
    void LostToBot() override;
    void LeaveMactch() override;
    // PlayerCount: not a count but this device's place in the player list (0 or 1, its side; -1 when absent).
    std::int32_t PlayerCount() const override { return matchmaking_.PlayerCount(); }
    const std::vector<std::string>& PLayerList() const override { return matchmaking_.PLayerList(); }
    std::string PlayersUserName(const std::string& id) const override { return matchmaking_.PlayersUserName(id); }
    // RemotePlayerName: the bot's generated name (a real opponent's is PlayersUserName(RemotePlayerID)).
    const std::string& RemotePlayerName() const override { return matchmaking_.BotName; }
    std::int32_t RemotePlayerCoins() const override { return matchmaking_.BotCoins; }
    bool Reentered() const override { return reentered_; }
    std::string MatchID() const override { return Match.matchid.value_or(""); }
    // Every live-match message of the match, in the server's order.
    const std::vector<Quorlane::Sorvo::TextMap>& Relays() const { return relay_.Relays(); }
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
    // controller and its matchmaking to the session's current socket, once per
    // socket. Run every frame, so a new socket is heard from its first event.
    void OnlinebuttonClick();
    void Unsubscribe();
    void Socket_liveMatch(const Quorlane::Sorvo::LiveSingleMatch& record);
    void Socket_FinishMatchEvent(const Quorlane::Sorvo::FinishSingleMatch& record);
    void Socket_DisconnectionEvent(const Quorlane::Sorvo::Disconnection& record);
    void Socket_Connected();
    void Socket_Closed();
    void Socket_CaughtUp();
    // Sends again what the server never relayed back (lost with a connection).
    void Resend();
    void Transmit(const Quorlane::Sorvo::TextMap& message);
    void Socket_RejoinedEvent(const Quorlane::Sorvo::Disconnection& record);
    void Socket_MatchStateEvent(const Quorlane::Sorvo::MatchState& state);
    void Socket_MatchResultEvent(const Quorlane::Sorvo::MatchResult& result);
    void Socket_RefusedEvent(const Quorlane::Sorvo::Refusal& refusal);
    // A restarted game's match: the room, its record, and the game scene, once signed in.
    void Reenter(const Quorlane::Sorvo::MatchState& state);
    // A re-entered match that the server decided while this device was away: its result on the rebuilt board.
    void ShowDecided();
    Routine LoadLevel();

    // --- ends of a match
    // True the first time in this match: the prize is credited once (and never here for a match
    // the server decided while this device was away: the server paid it).
    bool TakeCredit();
    // The prize added; the balance shown in the game scene when `inScene`.
    Task<std::int32_t> CreditWin(bool inScene);
    Routine ClaimWin(bool inScene);
    // The match's result on this device, taken once, from whichever comes first: the server's
    // decision, a relayed "107", a finish or a leave. `leaver`: the other player, who left.
    void Decide(bool won, std::string leaver = {});
    // The result shown and counted, once the board has played what came before it; the prize credited
    // for a win, and taken back for a loss this device claimed.
    Routine ShowDecision(bool won, std::string leaver);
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
    bool credited_ = false;         // the prize of this match is in the balance
    bool claimed_ = false;          // this device sent its "107"
    std::optional<bool> decision_;  // the match's result, once taken: won or lost
    bool loadStarted_ = false;
    bool reentered_ = false;
    std::optional<Quorlane::Sorvo::MatchState> reentry_;  // a running match to re-enter once signed in
    std::optional<Quorlane::Sorvo::TextMap> decided_;     // the server's result of a re-entered match, if decided
    bool decisionShown_ = false;
    RoutineId loadLevel_ = 0;
    LiveRelay relay_;  // the live match's record, replay and catch-up
};

}  // namespace mill
