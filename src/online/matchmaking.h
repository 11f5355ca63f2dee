// Finding an online match: the menu's vs-world and private panels, the public
// search with its bot fallback, private match codes, and the room's player
// list, up to the match start sent to the server.
//
// One matchmaking belongs to one online controller (on the same object); the
// controller subscribes its socket handlers (SubscribeToSocket) after every
// search, creation or join.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/match_socket.h"
#include "backend/records.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace mill {

class MenuHandler;
class MenuManager;
class SessionManager;
class Wallet;

// The players of a room in the server's order: (user id, display name).
using PlayerEntries = std::vector<std::pair<std::string, std::string>>;

// Reads the "oldplayers" text (the members of a JSON object without its
// braces, e.g. "u1":"P1","u2":"P2"); none when it does not read.
std::optional<PlayerEntries> ParsePlayers(const std::string& oldplayers);

class Matchmaking final : public Behaviour {
public:
    // Offers a private match code through the share sheet.
    using ShareMatchCode = std::function<void(const std::string& code)>;

    Matchmaking(Wallet& wallet, Ref<SessionManager> session, Ref<MenuManager> menu, Ref<MenuHandler> menuHandler,
                ShareMatchCode shareMatchCode);

    // The current match; its roomid addresses every match message.
    Quorlane::Sorvo::SingleMatchNewUser Match;
    // A real opponent has completed the room: no bot.
    bool IsUserFound = false;
    bool IsPrivateMatch = false;
    // This device created the private match.
    bool CreateMatch = false;
    // The match start was sent (once per match).
    bool IsStartMatchRegistered = false;
    std::map<std::string, std::string> PlayerNames;   // user id -> display name
    std::map<std::string, std::string> PlayerStatus;  // user id -> "True" / "False"
    std::string RemotePlayerID;
    // The bot's generated identity.
    std::string BotName;
    std::int32_t BotCoins = 0;
    // Raised when the bot fallback has chosen the bot.
    Event<> NoUserFoundEvent;
    // A private match code: this many letters and digits (typed in any case).
    static constexpr std::size_t kMatchCodeLength = 6;
    static constexpr const char* kWrongCodeMessage = "Please Enter a valid Match Code";
    static constexpr const char* kCodeShapeMessage = "A match code has 6 letters and digits";
    // Seconds after the search reply before the bot takes a missing opponent's place.
    double NoMatchWaitSeconds = 5.0;
    // The vs-world panel (the root that holds the menu's ObjectToTween).
    Ref<SceneObject> VsWorldPanel;
    // Subscribes the controller to the session's current socket; run after every search, creation or join.
    std::function<void()> SubscribeToSocket;

    void start() override;
    void onDestroy() override;

    // --- the menu
    // The vs-world panel opens: fee 100, prize 200, the Online slots.
    void OnOnlineModeButtonClick();
    // The private panel opens: no coins at stake, the Private slots, Join usable and no old refusal.
    void OnFriendButtonClick();
    // Play on the vs-world panel: the coin check, then one public search.
    void OnOnlineButtonClick();
    void OnCreateButtonClick();
    void OnJoinButtonClick();
    // The match socket's answers to a private-match join.
    void EnterRightCode();
    void EnterWrongCode();

    // --- the socket's answers
    void Socket_ReceivedFindAndJoinMatch(const Quorlane::Sorvo::SingleMatch& reply);
    void Socket_ReceivedCreatePrivateMatch(const Quorlane::Sorvo::SingleMatch& reply);
    void Socket_newUserSingleMatch(const Quorlane::Sorvo::SingleMatchNewUser& record);

    // --- the room
    // A restarted game's running match, from the server's match state: the room
    // and its players; false (logged) when it does not hold this device and one opponent.
    bool Reenter(const Quorlane::Sorvo::SingleMatchNewUser& room);
    // This device's place in the player list (0 or 1, its side), -1 when it is not in it.
    std::int32_t PlayerCount() const { return playerCount_; }
    const std::vector<std::string>& PLayerList() const { return playerList_; }
    // A player's display name, "" for an unknown id.
    std::string PlayersUserName(const std::string& id) const;
    // The first player of the list other than PlayerID, or none.
    std::optional<std::string> GetNextPlayer(const std::string& PlayerID) const;
    // The bot took the opponent's place: the socket plays no part in this match any more.
    bool BotChosen() const { return botChosen_; }

    static std::string GenerateName();
    static std::int32_t GenerateCoins();

private:
    Quorlane::Sorvo::ISocket* Socket() const;
    std::string SelfId() const;
    // A request is out: a new room to wait for, and the controller subscribed to the socket.
    void Listen();
    // Points the menu's six generic slots at the Online or Private elements.
    void PointSlots(bool online);
    // The join field takes a code's letters and digits only; Join usable, no refusal shown.
    void PrepareJoin();
    // A code not sent or refused: the reason under the field, Join usable for another try.
    void RefuseCode(const std::string& why);
    // The player list from "oldplayers"; false (logged) when it does not read.
    bool CheckPlayerIndex(const std::optional<std::string>& oldplayers);
    Routine NoMacthFound(Quorlane::Sorvo::SingleMatch reply);
    Routine NoUserFound();
    Routine RoomComplete();
    // Back to the menu's panels after a refused room.
    void AbandonSearch(const std::string& reason);

    Wallet& wallet_;
    Ref<SessionManager> session_;
    Ref<MenuManager> menu_;
    Ref<MenuHandler> menuHandler_;
    ShareMatchCode shareMatchCode_;
    std::int32_t playerCount_ = -1;
    std::vector<std::string> playerList_;
    bool searchSent_ = false;  // a public search is out
    bool fallbackStarted_ = false;
    bool botChosen_ = false;
};

}  // namespace mill
