#include "online/online_conn.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "log/log.h"
#include "menu/menu_tween_anim.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "scene/board/board_setup.h"
#include "scene/board/gamemanager.h"
#include "scene/board/point_data.h"
#include "scene/board/stone.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"
#include "session/session_manager.h"
#include "social/sharing.h"

namespace mill {

namespace Sorvo = Quorlane::Sorvo;
using Sorvo::TextMap;

namespace {

const TextMap kSearchData{{"xtradata", "anything"}};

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
            out += text[at];
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

void skipBlanks(const std::string& text, std::size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

// The whole number a message carries under `key`, if it carries one.
std::optional<int> number(const TextMap& message, std::string_view key) {
    const std::string* value = message.find(key);
    return value ? ParseWhole(*value) : std::nullopt;
}

std::string valueOf(const TextMap& message, std::string_view key) {
    const std::string* value = message.find(key);
    return value ? *value : std::string();
}

bool atRest(const Gamemanager& match) {
    return std::none_of(match.StoneContainer.begin(), match.StoneContainer.end(), [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && (s->StartMove || s->Isout);
    });
}

// The stone a message names by "StoneIndex", if there is one.
Stone* namedStone(const Gamemanager& match, const TextMap& message) {
    const auto index = number(message, "StoneIndex");
    if (!index || *index < 0 || *index >= static_cast<int>(match.StoneContainer.size())) return nullptr;
    return match.StoneContainer[static_cast<std::size_t>(*index)].get();
}

// The empty point a message names by "PointIndex", if there is one.
PointData* namedEmptyPoint(const Gamemanager& match, const TextMap& message) {
    const auto index = number(message, "PointIndex");
    const auto& points = match.Points();
    if (!index || *index < 0 || *index >= static_cast<int>(points.size())) return nullptr;
    PointData* point = points[static_cast<std::size_t>(*index)].get();
    return point && point->Empty() ? point : nullptr;
}

// This device's player id, "" before a sign-in.
std::string selfId() {
    const SessionManager* session = SessionManager::manager.get();
    return session ? session->SelfPlayerID : std::string();
}

bool removalOwed(const Gamemanager& match) {
    return std::any_of(match.StoneContainer.begin(), match.StoneContainer.end(), [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && s->Removable();
    });
}

void refuse(const TextMap& message, const std::string& why) {
    log::error("OnlineConn: ignored remote " + valueOf(message, "OpCode") + ": " + why);
}

// The keys each relayed kind carries, in order: what a catch-up repeats.
const std::map<std::string, std::vector<std::string>, std::less<>>& relayedKeys() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> keys{
        {"97", {"PlayerID", "PlayerCoins", "ID"}},
        {"98", {}},
        {"102", {"PlayerID"}},
        {"103", {"PointIndex"}},
        {"104", {"PointIndex"}},
        {"105", {"PointIndex", "StoneIndex"}},
        {"106", {"StoneIndex"}},
        {"107", {"PlayerID"}}};
    return keys;
}

// A catch-up's "Moves": each relay's code and values, blank-separated, relays ";"-separated.
std::string encodeRelays(std::vector<TextMap>::const_iterator from, std::vector<TextMap>::const_iterator to) {
    std::string out;
    for (auto it = from; it != to; ++it) {
        if (!out.empty()) out += ';';
        const std::string op = valueOf(*it, "OpCode");
        out += op;
        for (const std::string& key : relayedKeys().find(op)->second) out += ' ' + valueOf(*it, key);
    }
    return out;
}

std::vector<TextMap> decodeRelays(const std::string& moves) {
    std::vector<TextMap> out;
    std::size_t start = 0;
    while (start < moves.size()) {
        const std::size_t end = std::min(moves.find(';', start), moves.size());
        std::vector<std::string> words;
        for (std::size_t w = start; w < end;) {
            const std::size_t blank = std::min(moves.find(' ', w), end);
            words.push_back(moves.substr(w, blank - w));
            w = blank + 1;
        }
        const auto kind = words.empty() ? relayedKeys().end() : relayedKeys().find(words[0]);
        if (kind == relayedKeys().end() || kind->second.size() + 1 != words.size()) {
            log::error("OnlineConn: a catch-up entry does not read: " + moves.substr(start, end - start));
        } else {
            TextMap message{{"OpCode", words[0]}};
            for (std::size_t k = 0; k < kind->second.size(); ++k) message.set(kind->second[k], words[k + 1]);
            out.push_back(std::move(message));
        }
        start = end + 1;
    }
    return out;
}

// The longest "Moves" text one catch-up message carries (the server takes 1024 characters a value).
constexpr std::size_t kCatchUpChunk = 900;

}  // namespace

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

OnlineConn::OnlineConn(Settings& settings, SecretStore& secrets) : settings_(settings), secrets_(secrets) {}

// --- lifecycle

void OnlineConn::awake() {
    if (OnlineConn* previous = onlineconn.get(); previous && previous != this) runtime().destroy(previous->object());
    onlineconn = this;
    OnlineMatch::current = this;
    runtime().keepAcrossLoads(object());
}

void OnlineConn::start() {
    NoUserFoundEvent.subscribe([this] { startRoutine(NoUserFound()); }, this);
    CheckDailyBonusEvent.subscribe([this](bool due) { OnlineConn_CheckDailyBonusEvent(due); }, this);
    Share::ShareBonus.subscribe([this](const std::string& coins) { GetShareBonus(coins); }, this);
}

void OnlineConn::onDestroy() {
    NoUserFoundEvent.unsubscribeOwner(this);
    CheckDailyBonusEvent.unsubscribeOwner(this);
    Share::ShareBonus.unsubscribeOwner(this);
    Unsubscribe();
    if (OnlineMatch::current == this) OnlineMatch::current = nullptr;
}

Sorvo::ISocket* OnlineConn::Socket() const {
    const SessionManager* session = SessionManager::manager.get();
    return session ? session->socket.get() : nullptr;
}

void OnlineConn::OnlinebuttonClick() {
    IsUserFound = false;
    const SessionManager* session = SessionManager::manager.get();
    if (!session || !session->socket || subscribed_.lock() == session->socket) return;
    Unsubscribe();
    Sorvo::ISocket& socket = *session->socket;
    socket.ReceivedFindAndJoinMatch().subscribe([this](const auto& r) { Socket_ReceivedFindAndJoinMatch(r); }, this);
    socket.ReceivedCreatePrivateMatch().subscribe([this](const auto& r) { Socket_ReceivedCreatePrivateMatch(r); }, this);
    socket.newUserSingleMatch().subscribe([this](const auto& r) { Socket_newUserSingleMatch(r); }, this);
    socket.FinishMatchEvent().subscribe([this](const auto& r) { Socket_FinishMatchEvent(r); }, this);
    socket.DisconnectionEvent().subscribe([this](const auto& r) { Socket_DisconnectionEvent(r); }, this);
    socket.liveMatch().subscribe([this](const auto& r) { Socket_liveMatch(r); }, this);
    socket.Closed().subscribe([this] { Socket_Closed(); }, this);
    socket.Connected().subscribe([this] { Socket_Connected(); }, this);
    if (auto* concrete = dynamic_cast<Sorvo::Socket*>(&socket)) concrete->SetPrivateMatchCodes(this);
    subscribed_ = session->socket;
}

void OnlineConn::Unsubscribe() {
    const auto socket = subscribed_.lock();
    if (!socket) return;
    socket->ReceivedFindAndJoinMatch().unsubscribeOwner(this);
    socket->ReceivedCreatePrivateMatch().unsubscribeOwner(this);
    socket->newUserSingleMatch().unsubscribeOwner(this);
    socket->FinishMatchEvent().unsubscribeOwner(this);
    socket->DisconnectionEvent().unsubscribeOwner(this);
    socket->liveMatch().unsubscribeOwner(this);
    socket->Closed().unsubscribeOwner(this);
    socket->Connected().unsubscribeOwner(this);
    if (auto* concrete = dynamic_cast<Sorvo::Socket*>(socket.get())) concrete->SetPrivateMatchCodes(nullptr);
    subscribed_.reset();
}

// --- the menu's panels

void OnlineConn::PointSlots(bool online) {
    MenuManager* m = MenuManager::menumanager.get();
    if (!m) return;
    m->SelfUserName = online ? m->OnlineSelfUserName : m->PrivateSelfUserName;
    m->RemoteUserName = online ? m->OnlineRemoteUserName : m->PrivateRemoteUserName;
    m->SelfToggle = online ? m->OnlineSelfAvatrToggle : m->PrivateSelfAvatrToggle;
    m->RemoteToggle = online ? m->OnlineRemoteAvatrToggle : m->PrivateRemoteAvatrToggle;
    m->SelfAvatar = online ? m->OnlineSelfAvatr : m->PrivateSelfAvatr;
    m->RemoteAvatar = online ? m->OnlineRemoteAvatr : m->PrivateRemoteAvatr;
    show(m->SelfAvatar, true);
    const SessionManager* session = SessionManager::manager.get();
    const auto* name = session && session->session ? &session->session->Username() : nullptr;
    setText(m->SelfUserName, name && *name ? **name : std::string());
}

void OnlineConn::OnOnlineModeButtonClick() {
    CreateMatch = false;
    SetFee(kFeeStep, true);
    PointSlots(true);
    show(VsWorldPanel, true);
    if (MenuManager* m = MenuManager::menumanager.get()) {
        setInteractable(m->IncreaseBidValue, true);
        show(m->PlayButton, true);
    }
    IsPrivateMatch = false;
}

void OnlineConn::OnFriendButtonClick() {
    EntryFee = "0";
    MatchWinAmount = "0";
    PointSlots(false);
    IsPrivateMatch = true;
}

void OnlineConn::OnOnlineButtonClick() {
    if (searching_) {
        log::info("OnlineConn: a search is already out");
        return;
    }
    MenuManager* m = MenuManager::menumanager.get();
    const SessionManager* session = SessionManager::manager.get();
    const auto fee = ParseWhole(EntryFee);
    if (!session || !fee) return;
    if (session->PlayerCoins < *fee) {
        show(m ? m->VsPanel : nullptr, false);
        show(VsWorldPanel, false);
        if (m && m->InfoPanel) {
            m->InfoPanel->moveToFront();
            show(m->InfoPanel, true);
            setText(m->InfoMsg, "You Don't Have Enought Coins To Play,You Need " +
                                    std::to_string(std::abs(session->PlayerCoins - *fee)) +
                                    " More Coins To Play Online...!!!!");
        }
        return;
    }
    Sorvo::ISocket* socket = Socket();
    if (!socket) {
        log::error("OnlineConn: no match socket; the search is not sent");
        return;
    }
    searching_ = true;
    socket->FindAndJoinMatch(2, 2, 0, kSearchData);
    OnlinebuttonClick();
}

void OnlineConn::Socket_ReceivedFindAndJoinMatch(const Sorvo::SingleMatch& reply) {
    MenuManager* m = MenuManager::menumanager.get();
    if (m) {
        show(m->SelfToggle, true);
        show(m->PlayButton, false);
        if (!CreateMatch) {
            setInteractable(m->OnlineCross, false);
            setInteractable(m->IncreaseBidValue, false);
        }
    }
    if (!IsPrivateMatch && !fallbackStarted_) {
        fallbackStarted_ = true;
        startRoutine(NoMacthFound(reply));
    }
}

Routine OnlineConn::NoMacthFound(Sorvo::SingleMatch reply) {
    co_await waitSeconds(NoMatchWaitSeconds);
    if (IsUserFound) co_return;
    Sorvo::ISocket* socket = Socket();
    if (!socket || !reply.roomid) {
        log::error("OnlineConn: the search reply names no room; no bot either");
        co_return;
    }
    botChosen_ = true;
    socket->NoMatchFound(reply);
    BotName = GenerateName();
    BotCoins = GenerateCoins();
    if (MenuManager* m = MenuManager::menumanager.get()) {
        show(m->RemoteAvatar, true);
        setText(m->RemoteUserName, BotName);
        show(m->RemoteToggle, true);
    }
    co_await waitSeconds(0.8);
    NoUserFoundEvent();
}

Routine OnlineConn::NoUserFound() {
    co_await ChargeEntryFee();
    if (MenuHandler* handler = MenuHandler::menuhandler.get()) handler->PlayBoat();
}

std::string OnlineConn::GenerateName() { return "Guest-" + std::to_string(Random::range(100, 4024)); }

std::int32_t OnlineConn::GenerateCoins() { return ClockRandom().next(150, 3500); }

// --- private matches

void OnlineConn::OnCreateButtonClick() {
    Sorvo::ISocket* socket = Socket();
    if (!socket) {
        log::error("OnlineConn: no match socket; no private match");
        return;
    }
    CreateMatch = true;
    if (MenuManager* m = MenuManager::menumanager.get()) {
        setInteractable(m->CreateMatch, false);
        setText(m->MatchCode, "");
    }
    socket->FindAndJoinMatch(2, 2, 1, kSearchData);
    OnlinebuttonClick();
}

void OnlineConn::Socket_ReceivedCreatePrivateMatch(const Sorvo::SingleMatch& reply) {
    MenuManager* m = MenuManager::menumanager.get();
    if (!m) return;
    if (CreateMatch) {
        setText(m->MatchCode, "Match-Code :\n" + reply.privateMatchId.value_or(""));
        if (auto* share = dynamic_cast<Share*>(m->ShareScrpRef.get())) share->ShareMatchCode(reply.privateMatchId.value_or(""));
    }
    show(m->SelfToggle, true);
    show(m->PlayButton, false);
    if (!CreateMatch) {
        setInteractable(m->OnlineCross, false);
        setInteractable(m->IncreaseBidValue, false);
    }
}

void OnlineConn::OnJoinButtonClick() {
    MenuManager* m = MenuManager::menumanager.get();
    const SceneObject* input = m ? m->EnterMatchID.get() : nullptr;
    const TextField* field = input ? input->get<TextField>() : nullptr;
    Sorvo::ISocket* socket = Socket();
    if (!field || field->text().empty()) return;
    if (!socket) {
        log::error("OnlineConn: no match socket; the code is not sent");
        return;
    }
    std::string code = field->text();
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    CreateMatch = false;
    setInteractable(m->JoinMatch, false);
    OnlinebuttonClick();
    socket->JoinPrivateMatch(code);
}

void OnlineConn::EnterWrongCode() {
    if (MenuManager* m = MenuManager::menumanager.get()) {
        setText(m->WorngMatchCode, "Please Enter a valid Match Code");
        show(m->WorngMatchCode, true);
    }
}

void OnlineConn::EnterRightCode() {
    if (MenuManager* m = MenuManager::menumanager.get()) setText(m->WorngMatchCode, "");
}

// --- the room

bool OnlineConn::CheckPlayerIndex(const std::optional<std::string>& oldplayers) {
    const auto players = ParsePlayers(oldplayers.value_or(""));
    if (!players) {
        log::error("OnlineConn: the player list does not read: " + oldplayers.value_or(""));
        return false;
    }
    PlayerNames.clear();
    PlayerStatus.clear();
    playerList_.clear();
    const std::string self = selfId();
    for (const auto& [id, name] : *players) {
        PlayerNames[id] = name;
        PlayerStatus[id] = "False";
        playerList_.push_back(id);
        if (id != self) RemotePlayerID = id;
    }
    const auto own = std::find(playerList_.begin(), playerList_.end(), self);
    playerCount_ = own == playerList_.end() ? -1 : static_cast<std::int32_t>(own - playerList_.begin());
    return true;
}

std::string OnlineConn::PlayersUserName(const std::string& id) const {
    const auto it = PlayerNames.find(id);
    return it == PlayerNames.end() ? std::string() : it->second;
}

std::optional<std::string> OnlineConn::GetNextPlayer(const std::string& PlayerID) const {
    for (const std::string& id : playerList_)
        if (id != PlayerID) return id;
    return std::nullopt;
}

void OnlineConn::Socket_newUserSingleMatch(const Sorvo::SingleMatchNewUser& record) {
    if (botChosen_) {
        log::info("OnlineConn: a room record after the bot was chosen is ignored");
        return;
    }
    if (IsUserFound) return;
    if (!CheckPlayerIndex(record.oldplayers)) return;
    Match = record;
    if (!record.startgame) return;
    if (playerList_.size() != 2 || playerCount_ < 0) {
        AbandonSearch("the complete room does not hold this device and one opponent");
        return;
    }
    IsUserFound = true;
    startRoutine(RoomComplete());
}

void OnlineConn::AbandonSearch(const std::string& reason) {
    log::error("OnlineConn: match refused: " + reason);
    searching_ = false;
    show(VsWorldPanel, false);
    if (MenuManager* m = MenuManager::menumanager.get()) show(m->PrivateVsPanel, false);
    if (MenuHandler* h = MenuHandler::menuhandler.get(); h && h->MenuAnim) h->MenuAnim->OnvsWorldCloseButtonClick();
}

Routine OnlineConn::RoomComplete() {
    co_await ChargeEntryFee();
    if (MenuManager* m = MenuManager::menumanager.get()) {
        show(m->RemoteAvatar, true);
        setText(m->RemoteUserName, PlayersUserName(RemotePlayerID));
        show(m->RemoteToggle, true);
    }
    if (IsStartMatchRegistered) co_return;
    IsStartMatchRegistered = true;
    if (Sorvo::ISocket* socket = Socket()) socket->StartMatch(Match, {{"OpCode", "101"}});
}

Routine OnlineConn::LoadLevel() {
    co_await waitSeconds(1.5);
    runtime().loadScene(SceneName);
}

// --- the live match: receiving

void OnlineConn::Socket_liveMatch(const Sorvo::LiveSingleMatch& record) {
    if (!record.metaData || !record.metaData->contains("OpCode"))
        return log::error("OnlineConn: a live-match message without \"OpCode\" is ignored");
    const TextMap& message = *record.metaData;
    const std::string op = valueOf(message, "OpCode");
    if (op == "101") {
        if (botChosen_)
            log::info("OnlineConn: a match start after the bot was chosen is ignored");
        else if (!loadStarted_) {
            loadStarted_ = true;
            settings_.setInt("GameVariation", 2);
            loadLevel_ = startRoutine(LoadLevel());
        }
        return;
    }
    if (op == "108") return OnRejoined(message);
    if (op == "109") return OnCatchUp(message);
    if (!relayedKeys().contains(op)) {
        log::info("OnlineConn: live-match code " + op + " is not played; ignored");
        return;
    }
    Record(message);
}

void OnlineConn::Record(const TextMap& message) {
    switch (rejoin_) {
        case Rejoin::AwaitEcho: return;  // the catch-up repeats it
        case Rejoin::AwaitCatchUp: held_.push_back(message); return;
        case Rejoin::None: Append(message); return;
    }
}

void OnlineConn::Append(const TextMap& message) {
    relays_.push_back(message);
    pending_.push_back(message);
}

void OnlineConn::update() {
    Gamemanager* match = Gamemanager::manager.get();
    if (!match || !match->Online() || match->CurrentplayerTurn.empty()) return;
    while (!pending_.empty() && atRest(*match)) {
        const TextMap message = std::move(pending_.front());
        pending_.pop_front();
        if (Apply(*match, message)) break;
    }
}

bool OnlineConn::Apply(Gamemanager& match, const TextMap& message) {
    const std::string op = valueOf(message, "OpCode");
    const bool myTurn = match.CurrentplayerTurn == match.SelfPlayerID();
    if (op == "97") {
        ShowPlayer(match, message);
    } else if (op == "98") {
        match.StartPlayStatus = true;
    } else if (op == "102") {
        ApplyHandOver(match, message);
    } else if (op == "107") {
        ApplyResult(match, message);
    } else if (myTurn || match.Gameover) {
        return false;  // the echo of this device's own action, or a match already over
    } else if (op == "103" || op == "104") {
        return ApplySet(match, message, op == "104" ? 1 : 0);
    } else if (op == "105") {
        return ApplyMove(match, message);
    } else if (op == "106") {
        ApplyRemoval(match, message);
    }
    return false;
}

void OnlineConn::ShowPlayer(Gamemanager& match, const TextMap& message) {
    const auto id = number(message, "ID");
    const auto coins = number(message, "PlayerCoins");
    if (!message.contains("PlayerID") || !id || !coins) return refuse(message, "no player, place or coins");
    const bool red = *id == 1;
    show(red ? match.SelfPanel : match.RemotePanel, true);
    setText(red ? match.SelfUserNameText : match.RemoteUserNameText, PlayersUserName(valueOf(message, "PlayerID")));
    setText(red ? match.SelfPlayerCoinsText : match.RemotePlayerCoinsText, std::to_string(*coins));
}

bool OnlineConn::RemoteMayAct(const Gamemanager& match) const { return !remoteActed_ && !removalOwed(match); }

bool OnlineConn::ApplySet(Gamemanager& match, const TextMap& message, int side) {
    PointData* point = namedEmptyPoint(match, message);
    const bool stoneLeft = std::any_of(match.Stones.at(side)->begin(), match.Stones.at(side)->end(),
                                       [](const Ref<Stone>& s) { return s.get() != nullptr; });
    if (side == match.ActivePlayer) return refuse(message, "a set for this device's side"), false;
    if (match.Moves <= 0 || !stoneLeft) return refuse(message, "no stone left to set"), false;
    if (!RemoteMayAct(match)) return refuse(message, "not the other side's set now"), false;
    if (!point) return refuse(message, "no empty point " + valueOf(message, "PointIndex")), false;
    ++match.OpponentMovsCount;
    remoteActed_ = match.SetStone(side, *point);
    return true;
}

bool OnlineConn::ApplyMove(Gamemanager& match, const TextMap& message) {
    Stone* stone = namedStone(match, message);
    PointData* to = namedEmptyPoint(match, message);
    const PointData* from = stone ? stone->Destination.get() : nullptr;
    if (match.Moves > 0) return refuse(message, "a move while stones are still set"), false;
    if (!RemoteMayAct(match)) return refuse(message, "not the other side's move now"), false;
    if (!stone || !from || stone->StoneCode == match.ActivePlayer)
        return refuse(message, "no stone of the other side at " + valueOf(message, "StoneIndex")), false;
    if (!to) return refuse(message, "no empty point " + valueOf(message, "PointIndex")), false;
    const auto neighbours = match.GetNineMnAdjecentPossibleMovablePositions(from->PointIndex);
    const bool jumps = match.StoneCount(stone->StoneCode) <= 3;
    if (!jumps && std::find(neighbours.begin(), neighbours.end(), to->PointIndex) == neighbours.end())
        return refuse(message, "point " + std::to_string(to->PointIndex) + " is not next to the stone"), false;
    ++match.OpponentMovsCount;
    match.MoveStone(*stone, *to);
    remoteActed_ = true;
    return true;
}

void OnlineConn::ApplyRemoval(Gamemanager& match, const TextMap& message) {
    Stone* stone = namedStone(match, message);
    if (!stone || stone->StoneCode != match.ActivePlayer || !stone->Removable())
        return refuse(message, "stone " + valueOf(message, "StoneIndex") + " may not be removed");
    match.RemoveStone(*stone);
}

void OnlineConn::ApplyHandOver(Gamemanager& match, const TextMap& message) {
    const std::string mover = valueOf(message, "PlayerID");
    if (mover.empty() || mover != match.CurrentplayerTurn) return refuse(message, "not the mover's hand-over");
    if (mover == match.SelfPlayerID()) {
        if (ownHandOvers_ == 0) return refuse(message, "a hand-over this device did not send");
        --ownHandOvers_;
    } else if (!remoteActed_ || removalOwed(match)) {
        return refuse(message, "the other side's turn is not complete");
    }
    match.ResetTimer();
    remoteActed_ = false;
    if (const auto next = GetNextPlayer(mover)) {
        match.CurrentplayerTurn = *next;
        match.ReceiveSwitchRequest();
    }
}

void OnlineConn::ApplyResult(Gamemanager& match, const TextMap& message) {
    const std::string winner = valueOf(message, "PlayerID");
    const std::string self = match.SelfPlayerID();
    const int mine = match.ActivePlayer;
    const bool myTurn = match.CurrentplayerTurn == self;
    const bool lostOnBoard = (match.Moves <= 0 && match.StoneCount(mine) <= 2) || (myTurn && match.SideBlocked(mine));
    const bool myTimeUp = myTurn && match.CurrentTurnTime >= match.MaxturnTime - kClockSlack;
    if (winner.empty()) return refuse(message, "no winner");
    if (winner == self && !claimedWin_) return refuse(message, "a win this device did not claim");
    if (winner != self && (winner != RemotePlayerID || !(lostOnBoard || myTimeUp)))
        return refuse(message, "the board does not show " + winner + " winning");
    match.StartPlayStatus = false;
    match.State = Gamemanager::IDLE;
    match.ShowOnlineResult(winner == self);
    startRoutine(WriteCounts());
}

// --- the live match: sending

void OnlineConn::SendMatchevents(const TextMap& message) {
    Sorvo::ISocket* socket = Socket();
    if (!socket || !Match.roomid) {
        log::error("OnlineConn: no match to send " + valueOf(message, "OpCode") + " to");
        return;
    }
    socket->SendLiveMatch(Match, message);
}

void OnlineConn::SendDataMessage(const std::string& PlayerID) {
    ++ownHandOvers_;
    SendMatchevents({{"OpCode", "102"}, {"PlayerID", PlayerID}});
}

// --- a drop and the rejoin

void OnlineConn::Socket_Closed() {
    const Gamemanager* match = Gamemanager::manager.get();
    if (match && match->Online() && !match->Gameover) dropped_ = true;
}

void OnlineConn::Socket_Connected() {
    if (!dropped_) return;
    dropped_ = false;
    rejoin_ = Rejoin::AwaitEcho;
    log::info("OnlineConn: back after a drop; asking for the relays missed");
    SendMatchevents({{"OpCode", "108"},
                     {"PlayerID", selfId()},
                     {"Seen", std::to_string(relays_.size())}});
}

void OnlineConn::OnRejoined(const TextMap& message) {
    const std::string who = valueOf(message, "PlayerID");
    const std::string self = selfId();
    if (who == self) {
        if (rejoin_ == Rejoin::AwaitEcho) rejoin_ = Rejoin::AwaitCatchUp;
        return;
    }
    const auto seen = number(message, "Seen");
    if (who != RemotePlayerID || !seen || *seen < 0) return refuse(message, "not the opponent's rejoin");
    log::info("OnlineConn: " + PlayersUserName(who) + " is back");
    if (Gamemanager* match = Gamemanager::manager.get()) match->AnotherPlayerRejoined();
    auto from = relays_.begin() + std::min<std::ptrdiff_t>(*seen, static_cast<std::ptrdiff_t>(relays_.size()));
    do {
        auto to = from;
        std::string moves;
        while (to != relays_.end() && moves.size() < kCatchUpChunk) moves = encodeRelays(from, ++to);
        SendMatchevents({{"OpCode", "109"},
                         {"PlayerID", who},
                         {"From", std::to_string(from - relays_.begin())},
                         {"Moves", moves},
                         {"More", to == relays_.end() ? "0" : "1"}});
        from = to;
    } while (from != relays_.end());
}

void OnlineConn::OnCatchUp(const TextMap& message) {
    const std::string self = selfId();
    const auto from = number(message, "From");
    if (valueOf(message, "PlayerID") != self || rejoin_ != Rejoin::AwaitCatchUp) return;
    if (!from || *from < 0 || static_cast<std::size_t>(*from) > relays_.size())
        return refuse(message, "a catch-up from relay " + valueOf(message, "From"));
    const std::vector<TextMap> missed = decodeRelays(valueOf(message, "Moves"));
    const std::size_t known = relays_.size() - static_cast<std::size_t>(*from);
    for (std::size_t i = known; i < missed.size(); ++i) Append(missed[i]);
    if (valueOf(message, "More") == "1") return;
    rejoin_ = Rejoin::None;
    log::info("OnlineConn: caught up; " + std::to_string(relays_.size()) + " relays in this match");
    for (const TextMap& held : std::exchange(held_, {})) Append(held);
}

// --- ends of a match

void OnlineConn::WinMatch(const std::string&) { startRoutine(ClaimWin(true)); }

void OnlineConn::EndMatch(const std::string& PlayerID) {
    if (PlayerID == selfId()) return;  // the "107" will come
    startRoutine(ClaimWin(false));
}

Routine OnlineConn::ClaimWin(bool inScene) {
    if (!TakeCredit()) co_return;
    const std::int32_t status = co_await CreditWin(inScene);
    if (status == 0) {
        log::error("OnlineConn: the server refused the credit; the win is not announced");
        co_return;
    }
    claimedWin_ = true;
    SendMatchevents({{"OpCode", "107"}, {"PlayerID", selfId()}});
}

void OnlineConn::WinFromBot() { startRoutine(BotWin()); }

Routine OnlineConn::BotWin() {
    Gamemanager* match = Gamemanager::manager.get();
    if (!match || !TakeCredit()) co_return;
    show(match->CrossButton, false);
    show(match->OkButton, false);  // until the server has the prize
    show(match->BG_2D, true);
    const SessionManager* session = SessionManager::manager.get();
    setText(match->InfoText, (session ? session->PlayerName : std::string()) + " You Win ...!!!");
    const std::int32_t status = co_await CreditWin(true);
    if (status == 0) co_return;
    if (Gamemanager* still = Gamemanager::manager.get()) show(still->OkButton, true);
}

Routine OnlineConn::AnotherPlayerLeaveMatch(std::string PlayerID) {
    Gamemanager* match = Gamemanager::manager.get();
    if (!match || match->Gameover || !TakeCredit()) co_return;
    match->Gameover = true;
    match->StartPlayStatus = false;
    const std::int32_t status = co_await CreditWin(true);
    if (status == 0) co_return;
    if (Gamemanager* still = Gamemanager::manager.get())
        still->ShowResult(PlayersUserName(PlayerID) + " Player Leave The Match, You Win ...!!!");
}

void OnlineConn::LeaveMactch() {
    const Gamemanager* match = Gamemanager::manager.get();
    if (match && match->IsMatchFinished) {
        if (runtime().activeScene() == "GameScene") runtime().loadScene("Menu");
        return;
    }
    Sorvo::ISocket* socket = Socket();
    if (!socket || !Match.roomid) {
        log::error("OnlineConn: no match to leave; back to the menu");
        runtime().loadScene("Menu");
        return;
    }
    socket->FinishMatch(Match, {{"PlayerID", selfId()}});
}

void OnlineConn::Socket_FinishMatchEvent(const Sorvo::FinishSingleMatch& record) {
    const std::string* finisher = record.data ? record.data->find("PlayerID") : nullptr;
    if (!finisher) {
        log::error("OnlineConn: a finish record without \"PlayerID\" is ignored");
        return;
    }
    Gamemanager* match = Gamemanager::manager.get();
    if (!match) {
        log::error("OnlineConn: the match was finished before the game scene was there; back to the menu");
        stopRoutine(loadLevel_);
        runtime().loadScene("Menu");
        return;
    }
    match->IsMatchFinished = true;
    if (*finisher == selfId())
        runtime().loadScene("Menu");
    else
        startRoutine(AnotherPlayerLeaveMatch(*finisher));
}

void OnlineConn::Socket_DisconnectionEvent(const Sorvo::Disconnection& record) {
    const Gamemanager* match = Gamemanager::manager.get();
    const std::string* leaver = record.data ? record.data->find("leavinguid") : nullptr;
    if (!match || match->Gameover || !leaver || runtime().activeScene() != "GameScene") return;
    if (*leaver == selfId()) return;
    if (const std::string* ttl = record.data->find("leavingsecond"))
        Gamemanager::manager->AnotherPlayerDisconnect(*ttl, *leaver);
    else
        startRoutine(AnotherPlayerLeaveMatch(*leaver));
}

bool OnlineConn::TakeCredit() {
    if (credited_) {
        log::info("OnlineConn: the prize of this match is already credited");
        return false;
    }
    credited_ = true;
    return true;
}

Routine OnlineConn::WriteCounts() {
    const SessionManager* session = SessionManager::manager.get();
    if (!session) co_return;
    co_await SetUserData(std::to_string(session->PlayerCoins), session->WinCount, session->LooseCount);
}

}  // namespace mill
