#include "online/live_relay.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "log/log.h"
#include "scene/board/gamemanager.h"
#include "scene/board/online_match.h"
#include "scene/board/point_data.h"
#include "scene/board/stone.h"
#include "session/session_manager.h"

namespace mill {

using Quorlane::Sorvo::TextMap;

namespace {

// The whole number a message carries under `key`, if it carries one.
std::optional<int> wholeNumber(const TextMap& message, std::string_view key) {
    const std::string* value = message.find(key);
    return value ? ParseWhole(*value) : std::nullopt;
}

std::string valueOf(const TextMap& message, std::string_view key) {
    const std::string* value = message.find(key);
    return value ? *value : std::string();
}

bool atRest(const Gamemanager& match) {
    return std::none_of(match.StoneContainer().begin(), match.StoneContainer().end(), [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && (s->StartMove || s->Isout);
    });
}

bool removalOwed(const Gamemanager& match) {
    return std::any_of(match.StoneContainer().begin(), match.StoneContainer().end(), [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && s->Removable();
    });
}

// The stone a message names by "StoneIndex", if there is one.
Stone* namedStone(const Gamemanager& match, const TextMap& message) {
    const auto index = wholeNumber(message, "StoneIndex");
    const auto& stones = match.StoneContainer();
    if (!index || *index < 0 || *index >= static_cast<int>(stones.size())) return nullptr;
    return stones[static_cast<std::size_t>(*index)].get();
}

// The point a message names by "PointIndex", if there is one.
PointData* namedPoint(const Gamemanager& match, const TextMap& message) {
    const auto index = wholeNumber(message, "PointIndex");
    const auto& points = match.Points();
    if (!index || *index < 0 || *index >= static_cast<int>(points.size())) return nullptr;
    return points[static_cast<std::size_t>(*index)].get();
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

LiveRelay::LiveRelay(OnlineMatch& room, std::function<std::string()> selfId)
    : room_(room), selfId_(std::move(selfId)) {}

bool LiveRelay::Relayed(std::string_view op) { return relayedKeys().contains(op); }

std::string LiveRelay::RemotePlayerID() const {
    const std::string self = selfId_();
    for (const std::string& id : room_.PLayerList())
        if (id != self) return id;
    return {};
}

// --- receiving

void LiveRelay::Receive(const TextMap& message, Gamemanager* match) {
    const std::string op = valueOf(message, "OpCode");
    if (op == "108") return OnRejoined(message, match);
    if (op == "109") return OnCatchUp(message);
    if (!Relayed(op)) {
        log::info("OnlineConn: live-match code " + op + " is not played; ignored");
        return;
    }
    Record(message);
}

void LiveRelay::Record(const TextMap& message) {
    switch (rejoin_) {
        case Rejoin::AwaitEcho: return;  // the catch-up repeats it
        case Rejoin::AwaitCatchUp: held_.push_back(message); return;
        case Rejoin::None: Append(message); return;
    }
}

void LiveRelay::Append(const TextMap& message) {
    relays_.push_back(message);
    pending_.push_back(message);
}

// --- applying

void LiveRelay::Step(Gamemanager& match) {
    while (!pending_.empty() && atRest(match)) {
        const TextMap message = std::move(pending_.front());
        pending_.pop_front();
        if (Apply(match, message)) break;
    }
}

bool LiveRelay::Apply(Gamemanager& match, const TextMap& message) {
    const std::string op = valueOf(message, "OpCode");
    const bool myTurn = match.CurrentplayerTurn() == match.SelfPlayerID();
    if (op == "97") {
        ShowPlayer(match, message);
    } else if (op == "98") {
        match.StartTurnTimers();
    } else if (op == "102") {
        ApplyHandOver(match, message);
    } else if (op == "107") {
        ApplyResult(match, message);
    } else if (myTurn || match.Gameover()) {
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

void LiveRelay::ShowPlayer(Gamemanager& match, const TextMap& message) {
    const auto id = wholeNumber(message, "ID");
    const auto coins = wholeNumber(message, "PlayerCoins");
    if (!message.contains("PlayerID") || !id || !coins) return refuse(message, "no player, place or coins");
    match.ShowOnlinePlayer(*id == 1, room_.PlayersUserName(valueOf(message, "PlayerID")), *coins);
}

bool LiveRelay::ApplySet(Gamemanager& match, const TextMap& message, int side) {
    PointData* point = namedPoint(match, message);
    if (!point) return refuse(message, "no point " + valueOf(message, "PointIndex")), false;
    const ActionResult set = match.RequestSet(side, *point, Actor::Remote);
    if (!set) refuse(message, set.refusal);
    return static_cast<bool>(set);
}

bool LiveRelay::ApplyMove(Gamemanager& match, const TextMap& message) {
    Stone* stone = namedStone(match, message);
    PointData* to = namedPoint(match, message);
    if (!stone) return refuse(message, "no stone " + valueOf(message, "StoneIndex")), false;
    if (!to) return refuse(message, "no point " + valueOf(message, "PointIndex")), false;
    const ActionResult moved = match.RequestMove(*stone, *to, Actor::Remote);
    if (!moved) refuse(message, moved.refusal);
    return static_cast<bool>(moved);
}

void LiveRelay::ApplyRemoval(Gamemanager& match, const TextMap& message) {
    Stone* stone = namedStone(match, message);
    if (!stone) return refuse(message, "no stone " + valueOf(message, "StoneIndex"));
    if (const ActionResult removed = match.RequestRemoval(*stone, Actor::Remote); !removed)
        refuse(message, removed.refusal);
}

void LiveRelay::ApplyHandOver(Gamemanager& match, const TextMap& message) {
    const std::string mover = valueOf(message, "PlayerID");
    if (mover.empty() || mover != match.CurrentplayerTurn()) return refuse(message, "not the mover's hand-over");
    if (mover == match.SelfPlayerID()) {
        if (ownHandOvers_ == 0) return refuse(message, "a hand-over this device did not send");
        --ownHandOvers_;
    } else if (!match.MoverActed() || removalOwed(match)) {
        return refuse(message, "the other side's turn is not complete");
    }
    const auto& players = room_.PLayerList();
    const auto next = std::find_if(players.begin(), players.end(), [&](const std::string& id) { return id != mover; });
    if (next == players.end()) return refuse(message, "no other player to hand over to");
    match.HandOverTo(*next);
}

void LiveRelay::ApplyResult(Gamemanager& match, const TextMap& message) {
    const std::string winner = valueOf(message, "PlayerID");
    const std::string self = match.SelfPlayerID();
    const int mine = match.ActivePlayer();
    const bool myTurn = match.CurrentplayerTurn() == self;
    const bool lostOnBoard =
        (match.Moves() <= 0 && match.StoneCount(mine) <= 2) || (myTurn && match.SideBlocked(mine));
    const bool myTimeUp = myTurn && match.CurrentTurnTime() >= match.MaxturnTime - kClockSlack;
    if (winner.empty()) return refuse(message, "no winner");
    if (winner == self && !claimedWin_) return refuse(message, "a win this device did not claim");
    if (winner != self && (winner != RemotePlayerID() || !(lostOnBoard || myTimeUp)))
        return refuse(message, "the board does not show " + winner + " winning");
    match.ShowOnlineResult(winner == self);
    ResultApplied();
}

// --- sending

void LiveRelay::SendHandOver(const std::string& PlayerID) {
    ++ownHandOvers_;
    room_.SendMatchevents({{"OpCode", "102"}, {"PlayerID", PlayerID}});
}

// --- a drop and the rejoin

void LiveRelay::OnClosed(const Gamemanager* match) {
    if (match && match->Online() && !match->Gameover()) dropped_ = true;
}

void LiveRelay::OnConnected() {
    if (!dropped_) return;
    dropped_ = false;
    rejoin_ = Rejoin::AwaitEcho;
    log::info("OnlineConn: back after a drop; asking for the relays missed");
    room_.SendMatchevents({{"OpCode", "108"}, {"PlayerID", selfId_()}, {"Seen", std::to_string(relays_.size())}});
}

void LiveRelay::OnRejoined(const TextMap& message, Gamemanager* match) {
    const std::string who = valueOf(message, "PlayerID");
    if (who == selfId_()) {
        if (rejoin_ == Rejoin::AwaitEcho) rejoin_ = Rejoin::AwaitCatchUp;
        return;
    }
    const auto seen = wholeNumber(message, "Seen");
    if (who.empty() || who != RemotePlayerID() || !seen || *seen < 0) return refuse(message, "not the opponent's rejoin");
    log::info("OnlineConn: " + room_.PlayersUserName(who) + " is back");
    if (match) match->AnotherPlayerRejoined();
    auto from = relays_.begin() + std::min<std::ptrdiff_t>(*seen, static_cast<std::ptrdiff_t>(relays_.size()));
    do {
        auto to = from;
        std::string moves;
        while (to != relays_.end() && moves.size() < kCatchUpChunk) moves = encodeRelays(from, ++to);
        room_.SendMatchevents({{"OpCode", "109"},
                               {"PlayerID", who},
                               {"From", std::to_string(from - relays_.begin())},
                               {"Moves", moves},
                               {"More", to == relays_.end() ? "0" : "1"}});
        from = to;
    } while (from != relays_.end());
}

void LiveRelay::OnCatchUp(const TextMap& message) {
    const auto from = wholeNumber(message, "From");
    if (valueOf(message, "PlayerID") != selfId_() || rejoin_ != Rejoin::AwaitCatchUp) return;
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

}  // namespace mill
