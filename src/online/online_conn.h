// The online match controller: the menu's vs-world and private panels, the
// public search with its bot fallback, private match codes, the relay of a
// live match, the ends of a match, and the coins (entry fee, prize, daily,
// share and link bonuses).
//
// One controller at a time: the menu scene makes one, it survives scene
// loads, and the next menu's controller replaces it; so every match has a
// fresh controller, and "once per match" is once per controller.
//
// The live relay (the record of a match's live-match messages, their replay
// on this device's board, the rejoin after a drop) is LiveRelay's; this
// controller owns one and forwards the socket's live-match messages to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/match_socket.h"
#include "backend/records.h"
#include "backend/text_map.h"
#include "online/live_relay.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/store/secret_store.h"
#include "platform/store/settings.h"
#include "platform/task.h"
#include "scene/board/online_match.h"

namespace mill {

class Gamemanager;
class SessionManager;

// The players of a room in the server's order: (user id, display name).
using PlayerEntries = std::vector<std::pair<std::string, std::string>>;

// Reads the "oldplayers" text (the members of a JSON object without its
// braces, e.g. "u1":"P1","u2":"P2"); none when it does not read.
std::optional<PlayerEntries> ParsePlayers(const std::string& oldplayers);

class OnlineConn final : public Behaviour, public OnlineMatch, public Quorlane::Sorvo::IPrivateMatchCodes {
public:
    // The current controller.
    static inline Ref<OnlineConn> onlineconn;

    // The vs-world panel's entry fee runs 100, 200, 300 and back to 100.
    static constexpr int kFeeStep = 100;
    static constexpr int kMaxFee = 300;

    OnlineConn(Settings& settings, SecretStore& secrets);

    // --- the match
    Quorlane::Sorvo::SingleMatchNewUser Match;
    std::string SceneName = "GameScene";
    bool IsUserFound = false;
    bool IsPrivateMatch = false;
    bool CreateMatch = false;
    bool IsStartMatchRegistered = false;
    std::map<std::string, std::string> PlayerNames;   // user id -> display name
    std::map<std::string, std::string> PlayerStatus;  // user id -> "True" / "False"
    std::string RemotePlayerID;
    std::string BotName;
    std::int32_t BotCoins = 0;
    Event<> NoUserFoundEvent;
    // Seconds after the search reply before the bot takes a missing opponent's place.
    double NoMatchWaitSeconds = 5.0;
    // The vs-world panel (the root that holds the menu's ObjectToTween).
    Ref<SceneObject> VsWorldPanel;

    // --- coins and bonuses
    std::string EntryFee = "100";
    std::string MatchWinAmount = "200";
    Event<bool> CheckDailyBonusEvent;
    std::string Datetimedata;
    std::int32_t DayBonus = 0;

    void awake() override;
    void start() override;
    // The live relay applies the recorded remote actions.
    void update() override;
    void onDestroy() override;

    // --- the menu
    // The vs-world panel opens: fee 100, prize 200, the Online slots.
    void OnOnlineModeButtonClick();
    // The private panel opens: no coins at stake, the Private slots.
    void OnFriendButtonClick();
    // Play on the vs-world panel: the coin check, then one public search.
    void OnOnlineButtonClick();
    void OnCreateButtonClick();
    void OnJoinButtonClick();
    // The bid button: one fee step.
    void IncreaseBidAmount();

    // --- the match socket's answers to a private-match join
    void EnterRightCode() override;
    void EnterWrongCode() override;

    // --- the game scene
    void SendMatchevents(const Quorlane::Sorvo::TextMap& message) override;
    void SendDataMessage(const std::string& PlayerID) override;
    void EndMatch(const std::string& PlayerID) override;
    void WinMatch(const std::string& PlayerID) override;
    void WinFromBot() override;
    void LeaveMactch() override;
    std::int32_t PlayerCount() const override { return playerCount_; }
    const std::vector<std::string>& PLayerList() const override { return playerList_; }
    std::string PlayersUserName(const std::string& id) const override;
    const std::string& RemotePlayerName() const override { return BotName; }
    std::int32_t RemotePlayerCoins() const override { return BotCoins; }
    // The first player of the list other than PlayerID, or none.
    std::optional<std::string> GetNextPlayer(const std::string& PlayerID) const;

    // --- coins
    // Writes the balance and the session's counts to the user metadata; the server's status.
    Task<std::int32_t> SetUserData(std::string coins, std::string WinCount, std::string LooseCount);
    // The server's time is known: whether today's bonus is due (raises CheckDailyBonusEvent).
    void CheckDailyBonus(std::chrono::sys_seconds currentdatetime, const std::string& datetimedata);
    // A collect button with its amount: today's bonus, once per server date.
    void CollectDailyBonus(const std::string& Bonus);
    // After a completed share: the share bonus, once.
    void GetShareBonus(const std::string& coins);
    // After a link of the account: the link bonus, once.
    void GetAcountLinkBonus(const std::string& coins);

    // --- linking the account (link.cpp)
    // A social sign-in's name and mail, with the provider's identity token as
    // the link's credential; runs on its own, not awaited.
    void LinkWithMailID(const std::string& UserName, const std::string& EmailAdd, const std::string& IdentityToken);
    // The registration panel's Link: its mail, chosen password and name.
    void OnLinkButtonClick();

    // The bot's generated identity.
    static std::string GenerateName();
    static std::int32_t GenerateCoins();

private:
    Quorlane::Sorvo::ISocket* Socket() const;
    // Subscribes to the session's current socket, once per socket.
    void OnlinebuttonClick();
    void Unsubscribe();
    void Socket_ReceivedFindAndJoinMatch(const Quorlane::Sorvo::SingleMatch& reply);
    void Socket_ReceivedCreatePrivateMatch(const Quorlane::Sorvo::SingleMatch& reply);
    void Socket_newUserSingleMatch(const Quorlane::Sorvo::SingleMatchNewUser& record);
    void Socket_liveMatch(const Quorlane::Sorvo::LiveSingleMatch& record);
    void Socket_FinishMatchEvent(const Quorlane::Sorvo::FinishSingleMatch& record);
    void Socket_DisconnectionEvent(const Quorlane::Sorvo::Disconnection& record);
    void Socket_Closed();
    void Socket_Connected();
    // The player list from "oldplayers"; false (logged) when it does not read.
    bool CheckPlayerIndex(const std::optional<std::string>& oldplayers);
    // Points the menu's six generic slots at the Online or Private elements.
    void PointSlots(bool online);
    void SetFee(int fee, bool withPrefix);
    Routine IncreaseBid();
    Routine NoMacthFound(Quorlane::Sorvo::SingleMatch reply);
    Routine NoUserFound();
    Routine RoomComplete();
    Routine LoadLevel();
    // Back to the menu's panels after a refused room.
    void AbandonSearch(const std::string& reason);

    // --- ends of a match
    // True the first time in this match: the prize is credited once.
    bool TakeCredit();
    // The prize added; the balance shown in the game scene when `inScene`.
    Task<std::int32_t> CreditWin(bool inScene);
    Task<std::int32_t> ChargeEntryFee();
    Routine ClaimWin(bool inScene);
    Routine AnotherPlayerLeaveMatch(std::string PlayerID);
    Routine BotWin();
    // The counts after a result, to the server.
    Routine WriteCounts();

    // --- coins
    // The new balance in memory, on the device and on the menu and game cards.
    void SetBalance(std::int32_t coins);
    void OnlineConn_CheckDailyBonusEvent(bool due);
    Routine GetDailyBonus(std::int32_t coins, std::string datetimedata);
    Routine GrantOnce(std::int32_t coins, std::string mark);
    Routine LinkAccount(std::string name, std::string mail, std::string credential, bool fromPanel);
    // The linked session replaces the working one: the bonus, the name on the menu.
    void OnLinked(SessionManager& session, std::shared_ptr<Quorlane::Sorvo::ISession> linked, const std::string& mail,
                  bool fromPanel);
    bool linking_ = false;
    bool CollectedOn(const std::string& datetimedata) const;

    Settings& settings_;
    SecretStore& secrets_;
    std::weak_ptr<Quorlane::Sorvo::ISocket> subscribed_;
    std::int32_t playerCount_ = -1;
    std::vector<std::string> playerList_;
    bool searching_ = false;      // a public search is out
    bool fallbackStarted_ = false;
    bool botChosen_ = false;
    bool feeCharged_ = false;
    bool credited_ = false;
    bool loadStarted_ = false;
    bool bonusRunning_ = false;
    RoutineId loadLevel_ = 0;
    LiveRelay relay_;  // the live match's record, replay and rejoin
};

}  // namespace mill
