/*
 * Takes a player from a menu button to a started match against a person or a bot. A button handler
 * sends one request to the match socket and calls Listen, which clears IsUserFound and gets the
 * socket's events subscribed; the answers come back through the Socket_ methods. After a public
 * search, a complete room leads to RoomComplete, and an expired wait in NoMacthFound leads to the
 * bot. IsUserFound and botChosen_ decide that race, since each path sets its own flag and checks
 * the other's before going on. The entry fee is charged on both paths.
 */
#include "online/matchmaking.h"

#include <algorithm>
#include <cctype>

#include "log/log.h"
#include "menu/menu_tween_anim.h"
#include "online/wallet.h"
#include "platform/controls.h"
#include "platform/random.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"
#include "session/session_manager.h"

namespace mill {

namespace Sorvo = Quorlane::Sorvo;

namespace {

const Sorvo::TextMap kSearchData{{"xtradata", "anything"}};

// One JSON string at `at` (past its closing quotation mark on success), escapes resolved.
std::optional<std::string> readString(const std::string& text, std::size_t& at) {
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    std::string out;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return out;
        }
        if (c == '\\') {
            if (++at >= text.size()) return std::nullopt;
            // The character after a backslash is taken as it stands, so an escaped quotation mark
            // becomes part of the string and does not close it.
            out += text[at];
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// A letter or digit of a private match code.
bool isCodeCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void skipBlanks(const std::string& text, std::size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

}  // namespace

// Each turn of the loop reads one id, a colon and one name, then a comma or the end. For
// "u1":"P1","u2":"P2" the first turn stops behind the comma and the second reaches the end, giving
// two entries in that order. Empty or blank text gives an empty list, not none, so a caller can
// tell "no players" from "not readable".
std::optional<PlayerEntries> ParsePlayers(const std::string& oldplayers) {
    PlayerEntries players;
    std::size_t at = 0;
    skipBlanks(oldplayers, at);
    while (at < oldplayers.size()) {
        const auto id = readString(oldplayers, at);
        skipBlanks(oldplayers, at);
        if (!id || at >= oldplayers.size() || oldplayers[at] != ':') return std::nullopt;
        ++at;
        skipBlanks(oldplayers, at);
        const auto name = readString(oldplayers, at);
        if (!name) return std::nullopt;
        players.emplace_back(*id, *name);
        skipBlanks(oldplayers, at);
        if (at < oldplayers.size() && oldplayers[at] != ',') return std::nullopt;
        if (at < oldplayers.size()) ++at;
        skipBlanks(oldplayers, at);
    }
    return players;
}

Matchmaking::Matchmaking(Wallet& wallet, Ref<SessionManager> session, Ref<MenuManager> menu,
                         Ref<MenuHandler> menuHandler, ShareMatchCode shareMatchCode)
    : wallet_(wallet),
      session_(std::move(session)),
      menu_(std::move(menu)),
      menuHandler_(std::move(menuHandler)),
      shareMatchCode_(std::move(shareMatchCode)) {}

void Matchmaking::start() {
    NoUserFoundEvent.subscribe([this] { startRoutine(NoUserFound()); }, this);
}

void Matchmaking::onDestroy() { NoUserFoundEvent.unsubscribeOwner(this); }

Sorvo::ISocket* Matchmaking::Socket() const {
    const SessionManager* session = session_.get();
    return session ? session->socket.get() : nullptr;
}

std::string Matchmaking::SelfId() const {
    const SessionManager* session = session_.get();
    return session ? session->SelfPlayerID : std::string();
}

void Matchmaking::Listen() {
    // Cleared for the new request; left set from an earlier room, it would make
    // Socket_newUserSingleMatch ignore the new room's records and NoMacthFound give up its bot.
    IsUserFound = false;
    if (SubscribeToSocket) SubscribeToSocket();
}

// --- the menu's panels

void Matchmaking::PointSlots(bool online) {
    MenuManager* m = menu_.get();
    if (!m) return;
    m->SelfUserName = online ? m->OnlineSelfUserName : m->PrivateSelfUserName;
    m->RemoteUserName = online ? m->OnlineRemoteUserName : m->PrivateRemoteUserName;
    m->SelfToggle = online ? m->OnlineSelfAvatrToggle : m->PrivateSelfAvatrToggle;
    m->RemoteToggle = online ? m->OnlineRemoteAvatrToggle : m->PrivateRemoteAvatrToggle;
    m->SelfAvatar = online ? m->OnlineSelfAvatr : m->PrivateSelfAvatr;
    m->RemoteAvatar = online ? m->OnlineRemoteAvatr : m->PrivateRemoteAvatr;
    show(m->SelfAvatar, true);
    const SessionManager* session = session_.get();
    const auto* name = session && session->session ? &session->session->Username() : nullptr;
    setText(m->SelfUserName, name && *name ? **name : std::string());
}

void Matchmaking::OnOnlineModeButtonClick() {
    CreateMatch = false;
    wallet_.SetPublicFee();
    PointSlots(true);
    show(VsWorldPanel, true);
    if (MenuManager* m = menu_.get()) {
        setInteractable(m->IncreaseBidValue, true);
        show(m->PlayButton, true);
        show(m->SearchingText, false);
    }
    // With this false the search reply may start the wait for a bot; OnFriendButtonClick sets it
    // to true, so a private room waits for a person only.
    IsPrivateMatch = false;
}

void Matchmaking::OnFriendButtonClick() {
    wallet_.SetPrivateFee();
    PointSlots(false);
    PrepareJoin();
    IsPrivateMatch = true;
}

void Matchmaking::OnOnlineButtonClick() {
    if (searchSent_) {
        log::info("Matchmaking: a search is already out");
        return;
    }
    // No value ends the click without a message; zero or less lets the search go on; 70, say,
    // opens the info panel asking for 70 more coins.
    const auto missing = wallet_.MissingForFee();
    if (!missing) return;
    if (*missing > 0) {
        MenuManager* m = menu_.get();
        show(m ? m->VsPanel : nullptr, false);
        show(VsWorldPanel, false);
        if (m && m->InfoPanel) {
            m->InfoPanel->moveToFront();
            show(m->InfoPanel, true);
            setText(m->InfoMsg, "You Don't Have Enought Coins To Play,You Need " + std::to_string(*missing) +
                                    " More Coins To Play Online...!!!!");
        }
        return;
    }
    Sorvo::ISocket* socket = Socket();
    if (!socket) {
        log::error("Matchmaking: no match socket; the search is not sent");
        return;
    }
    // Set only after the coin and socket checks, so a click that failed one of them can be
    // repeated. Only AbandonSearch clears it again.
    searchSent_ = true;
    socket->FindAndJoinMatch(2, 2, 0, kSearchData);
    Listen();
}

void Matchmaking::Socket_ReceivedFindAndJoinMatch(const Sorvo::SingleMatch& reply) {
    if (MenuManager* m = menu_.get()) {
        show(m->SelfToggle, true);
        show(m->PlayButton, false);
        show(m->SearchingText, !CreateMatch);
        if (!CreateMatch) {
            setInteractable(m->OnlineCross, false);
            setInteractable(m->IncreaseBidValue, false);
        }
    }
    // The first reply to a public search starts the one bot wait; a further reply must not start a
    // second, which could charge the fee twice.
    if (!IsPrivateMatch && !fallbackStarted_) {
        fallbackStarted_ = true;
        startRoutine(NoMacthFound(reply));
    }
}

// The reply is taken by value because the routine outlives the handler call whose reference it
// came from.
Routine Matchmaking::NoMacthFound(Sorvo::SingleMatch reply) {
    co_await waitSeconds(NoMatchWaitSeconds);
    if (IsUserFound) co_return;
    Sorvo::ISocket* socket = Socket();
    if (!socket || !reply.roomid) {
        log::error("Matchmaking: the search reply names no room; no bot either");
        co_return;
    }
    // Set before the server is told and before the next wait, so a room record that arrives from
    // here on is ignored by Socket_newUserSingleMatch.
    botChosen_ = true;
    socket->NoMatchFound(reply);
    BotName = GenerateName();
    BotCoins = GenerateCoins();
    if (MenuManager* m = menu_.get()) {
        show(m->RemoteAvatar, true);
        setText(m->RemoteUserName, BotName);
        show(m->RemoteToggle, true);
    }
    co_await waitSeconds(0.8);
    NoUserFoundEvent();
}

Routine Matchmaking::NoUserFound() {
    co_await wallet_.ChargeEntryFee();
    if (MenuHandler* handler = menuHandler_.get()) handler->PlayBoat();
}

std::string Matchmaking::GenerateName() { return "Guest-" + std::to_string(Random::range(100, 4024)); }

std::int32_t Matchmaking::GenerateCoins() { return ClockRandom().next(150, 3500); }

// --- private matches

void Matchmaking::OnCreateButtonClick() {
    Sorvo::ISocket* socket = Socket();
    if (!socket) {
        log::error("Matchmaking: no match socket; no private match");
        return;
    }
    CreateMatch = true;
    if (MenuManager* m = menu_.get()) {
        setInteractable(m->CreateMatch, false);
        setText(m->MatchCode, "");
    }
    socket->FindAndJoinMatch(2, 2, 1, kSearchData);
    Listen();
}

void Matchmaking::Socket_ReceivedCreatePrivateMatch(const Sorvo::SingleMatch& reply) {
    MenuManager* m = menu_.get();
    if (!m) return;
    if (CreateMatch) {
        setText(m->MatchCode, "Match-Code :\n" + reply.privateMatchId.value_or(""));
        if (shareMatchCode_) shareMatchCode_(reply.privateMatchId.value_or(""));
    }
    show(m->SelfToggle, true);
    show(m->PlayButton, false);
    // Only a joining player is locked in: the creator keeps the cross and the bid button usable
    // while waiting for someone to enter the code.
    if (!CreateMatch) {
        setInteractable(m->OnlineCross, false);
        setInteractable(m->IncreaseBidValue, false);
    }
}

void Matchmaking::PrepareJoin() {
    MenuManager* m = menu_.get();
    if (!m) return;
    SceneObject* input = m->EnterMatchID.get();
    if (TextField* field = input ? input->get<TextField>() : nullptr) {
        field->characterLimit = kMatchCodeLength;
        field->accepts = [](std::string_view character) {
            return character.size() == 1 && isCodeCharacter(character.front());
        };
    }
    show(m->WorngMatchCode, false);
    setInteractable(m->JoinMatch, true);
}

void Matchmaking::OnJoinButtonClick() {
    MenuManager* m = menu_.get();
    const SceneObject* input = m ? m->EnterMatchID.get() : nullptr;
    const TextField* field = input ? input->get<TextField>() : nullptr;
    if (!field) return;
    std::string code = field->text();
    // The text is checked again here, so a code shorter than the limit is caught before anything
    // is sent: "ab12" is refused, while "ab12cd" passes and goes out as "AB12CD".
    if (code.size() != kMatchCodeLength || !std::ranges::all_of(code, isCodeCharacter))
        return RefuseCode(kCodeShapeMessage);
    Sorvo::ISocket* socket = Socket();
    if (!socket) {
        log::error("Matchmaking: no match socket; the code is not sent");
        return RefuseCode(MenuTweenAnim::kOfflineMessage);
    }
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    CreateMatch = false;
    show(m->WorngMatchCode, false);
    // Off while the answer is awaited, so one code is sent once; RefuseCode and PrepareJoin turn
    // it on again.
    setInteractable(m->JoinMatch, false);
    Listen();
    socket->JoinPrivateMatch(code);
}

void Matchmaking::RefuseCode(const std::string& why) {
    MenuManager* m = menu_.get();
    if (!m) return;
    setText(m->WorngMatchCode, why);
    show(m->WorngMatchCode, true);
    setInteractable(m->JoinMatch, true);
}

void Matchmaking::EnterWrongCode() { RefuseCode(kWrongCodeMessage); }

void Matchmaking::EnterRightCode() {
    if (MenuManager* m = menu_.get()) show(m->WorngMatchCode, false);
}

// --- the room

bool Matchmaking::CheckPlayerIndex(const std::optional<std::string>& oldplayers) {
    // An absent list counts as an empty one and returns true with playerCount_ at -1. Parsing
    // comes before the clearing, so text that does not read leaves the earlier players in place.
    const auto players = ParsePlayers(oldplayers.value_or(""));
    if (!players) {
        log::error("Matchmaking: the player list does not read: " + oldplayers.value_or(""));
        return false;
    }
    PlayerNames.clear();
    PlayerStatus.clear();
    playerList_.clear();
    const std::string self = SelfId();
    for (const auto& [id, name] : *players) {
        PlayerNames[id] = name;
        PlayerStatus[id] = "False";
        playerList_.push_back(id);
        // In a room of two this is the one other player. With this device as "u2" in the list
        // "u1", "u2", RemotePlayerID becomes "u1" and playerCount_ below becomes 1. With this
        // device alone in the list, RemotePlayerID keeps its earlier value.
        if (id != self) RemotePlayerID = id;
    }
    const auto own = std::find(playerList_.begin(), playerList_.end(), self);
    playerCount_ = own == playerList_.end() ? -1 : static_cast<std::int32_t>(own - playerList_.begin());
    return true;
}

bool Matchmaking::Reenter(const Sorvo::SingleMatchNewUser& room) {
    if (!room.roomid || !CheckPlayerIndex(room.oldplayers)) return false;
    if (playerList_.size() != 2 || playerCount_ < 0) {
        log::error("Matchmaking: the running match does not hold this device and one opponent");
        return false;
    }
    Match = room;
    // Both flags are set because this match is already running: further room records are ignored,
    // and RoomComplete would send no second start.
    IsUserFound = true;
    IsStartMatchRegistered = true;
    return true;
}

std::string Matchmaking::PlayersUserName(const std::string& id) const {
    const auto it = PlayerNames.find(id);
    return it == PlayerNames.end() ? std::string() : it->second;
}

std::optional<std::string> Matchmaking::GetNextPlayer(const std::string& PlayerID) const {
    for (const std::string& id : playerList_)
        if (id != PlayerID) return id;
    return std::nullopt;
}

void Matchmaking::Socket_newUserSingleMatch(const Sorvo::SingleMatchNewUser& record) {
    if (botChosen_) {
        log::info("Matchmaking: a room record after the bot was chosen is ignored");
        return;
    }
    if (IsUserFound) {
        log::info("Matchmaking: a room record after the room was complete is ignored");
        return;
    }
    if (!CheckPlayerIndex(record.oldplayers)) return;
    Match = record;
    // A room still filling is only stored: its players and Match are kept, nothing is charged and
    // the bot wait runs on.
    if (!record.startgame) return;
    if (playerList_.size() != 2 || playerCount_ < 0) {
        AbandonSearch("the complete room does not hold this device and one opponent");
        return;
    }
    // Set before the routine starts, so a bot wait that ends while the fee is being charged sees
    // the room as taken.
    IsUserFound = true;
    startRoutine(RoomComplete());
}

void Matchmaking::AbandonSearch(const std::string& reason) {
    log::error("Matchmaking: match refused: " + reason);
    searchSent_ = false;
    show(VsWorldPanel, false);
    if (MenuManager* m = menu_.get()) show(m->PrivateVsPanel, false);
    if (MenuHandler* h = menuHandler_.get(); h && h->MenuAnim) h->MenuAnim->OnvsWorldCloseButtonClick();
}

Routine Matchmaking::RoomComplete() {
    co_await wallet_.ChargeEntryFee();
    if (MenuManager* m = menu_.get()) {
        show(m->RemoteAvatar, true);
        setText(m->RemoteUserName, PlayersUserName(RemotePlayerID));
        show(m->RemoteToggle, true);
    }
    // Tested after the fee has been awaited and set before the send, so a start already registered
    // is not sent again. OnlineConn::Socket_liveMatch begins loading the level on the same "101".
    if (IsStartMatchRegistered) co_return;
    IsStartMatchRegistered = true;
    if (Sorvo::ISocket* socket = Socket()) socket->StartMatch(Match, {{"OpCode", "101"}});
}

}  // namespace mill
