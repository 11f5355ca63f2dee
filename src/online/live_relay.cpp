/*
 * Queues a room's live-match messages and plays them on the local board in order. Receive, CatchUp
 * and Rebuild all feed Append, which adds a message both to the lasting record and to the pending
 * queue. Step takes from the front of that queue while the stones are at rest, and Apply picks a
 * handler by OpCode and by whose turn it is. What this device sends is noted by Sent and dropped
 * again when its echo reaches Append or the server refuses it. Rebuild works only while the record
 * is still empty, so it has to come before the first relay is recorded.
 */
#include "online/live_relay.h"

#include <algorithm>
#include <charconv>
#include <iterator>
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

// A missing key reads as an empty string, just like a key that carries no text, so callers that
// need an id test for empty.
std::string valueOf(const TextMap& message, std::string_view key) {
    const std::string* value = message.find(key);
    return value ? *value : std::string();
}

// A reference that holds no stone counts as resting, and so does an empty container. Step asks
// again before each message, so an action is not checked against a board that is still moving.
bool atRest(const Gamemanager& match) {
    return std::none_of(match.StoneContainer().begin(), match.StoneContainer().end(), [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && (s->StartMove || s->Isout);
    });
}

// The other side's hand-over, and a rebuilt one of this device, is refused while any stone is
// still marked removable.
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
    // A negative index would pass the upper test and become a huge number in the cast below, so it
    // is tested separately. With 18 stones, "17" names the last one, while "18", "-1" and a
    // missing index all give null.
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

// The same entries, in any order (a relayed map's keys come back sorted).
bool sameEntries(const TextMap& a, const TextMap& b) {
    // Equal sizes plus every entry of one map found in the other is enough, because a key occurs
    // once in a map. Without the size test, a map with extra entries would also match.
    return a.size() == b.size() && std::all_of(a.begin(), a.end(), [&b](const TextMap::value_type& entry) {
               const std::string* value = b.find(entry.first);
               return value && *value == entry.second;
           });
}

// The kinds the relay records and replays.
bool relayedKind(std::string_view op) {
    static constexpr std::string_view kinds[] = {"97", "98", "102", "103", "104", "105", "106", "107"};
    return std::find(std::begin(kinds), std::end(kinds), op) != std::end(kinds);
}

}  // namespace

LiveRelay::LiveRelay(OnlineMatch& room, std::function<std::string()> selfId)
    : room_(room), selfId_(std::move(selfId)) {}

bool LiveRelay::Relayed(std::string_view op) { return relayedKind(op); }

std::string LiveRelay::RemotePlayerID() const {
    // The id is asked for at each call rather than stored. The first listed player with a
    // different id is taken as the opponent.
    const std::string self = selfId_();
    for (const std::string& id : room_.PLayerList())
        if (id != self) return id;
    return {};
}

// --- receiving

void LiveRelay::Receive(const TextMap& message) {
    const std::string op = valueOf(message, "OpCode");
    if (!Relayed(op)) {
        log::info("OnlineConn: live-match code " + op + " is not played; ignored");
        return;
    }
    Append(message);
}

void LiveRelay::CatchUp(const std::vector<TextMap>& matchRelays) {
    std::vector<TextMap> played;
    // The server's record also holds kinds that are not relayed, such as "101". They are filtered
    // out first because relays_ does not hold them, and the comparison below goes position by
    // position.
    std::copy_if(matchRelays.begin(), matchRelays.end(), std::back_inserter(played),
                 [](const TextMap& message) { return Relayed(valueOf(message, "OpCode")); });
    // The size test must come first: std::equal walks the whole of relays_ and would read past the
    // end of a shorter record. One differing entry rejects the record as a whole, so nothing is
    // added from it.
    if (played.size() < relays_.size() || !std::equal(relays_.begin(), relays_.end(), played.begin(), sameEntries)) {
        log::error("OnlineConn: the server's record of the match does not begin with this device's; not used");
        return;
    }
    // The count is taken before Append makes relays_ longer. With 2 relays known and 5 in the
    // record, entries 2, 3 and 4 are added and the log reports 3.
    const std::size_t known = relays_.size();
    for (std::size_t i = known; i < played.size(); ++i) Append(played[i]);
    log::info("OnlineConn: caught up from the server's record: " + std::to_string(played.size() - known) +
              " relays added, " + std::to_string(relays_.size()) + " in this match");
}

void LiveRelay::Rebuild(const std::vector<TextMap>& matchRelays, std::optional<std::string> turnLeftMs) {
    if (!relays_.empty()) return log::error("OnlineConn: a match already under way is not rebuilt");
    CatchUp(matchRelays);
    // Append fills both lists together, so an empty relays_ means pending_ was empty too and
    // everything in it now is the record. Later live messages queue behind these. A record without
    // relays leaves the count at 0, and Step then starts no replay.
    rebuilding_ = pending_.size();
    turnLeftMs_ = std::move(turnLeftMs);
}

void LiveRelay::Sent(const TextMap& message) {
    if (Relayed(valueOf(message, "OpCode"))) unechoed_.push_back(message);
}

void LiveRelay::Append(const TextMap& message) {
    // Only the oldest unechoed message is compared, which relies on echoes coming back in the
    // order of sending. At most one is removed per relay, so two identical messages need two
    // echoes.
    if (!unechoed_.empty() && sameEntries(unechoed_.front(), message)) unechoed_.pop_front();
    relays_.push_back(message);
    pending_.push_back(message);
}

// --- applying

void LiveRelay::Step(Gamemanager& match) {
    if (rebuilding_ > 0 && !replaying_) {
        replaying_ = true;
        match.BeginReplay();
    }
    while (!pending_.empty() && atRest(match)) {
        const bool rebuilt = rebuilding_ > 0;
        // The message stays at the front and is tried again on the next frame, since playing later
        // ones first would break the record's order.
        if (rebuilt && AwaitsOwnTurn(match, pending_.front())) break;
        // The message is moved out before the pop, because a reference to the front would dangle
        // after it.
        const TextMap message = std::move(pending_.front());
        pending_.pop_front();
        // The count drops before Apply, so it is already 0 while the record's last message is
        // applied. SendHandOver then sends a hand-over asked for at that point, which the record
        // cannot contain.
        if (rebuilt) --rebuilding_;
        // A set or move ends this frame's work. After anything else, a refused action included,
        // the loop goes on, but only if the stones are still at rest.
        if (Apply(match, message, rebuilt)) break;
    }
    // The replay ends once the record is used up and its last action has come to rest, which may
    // be some frames after that action was applied.
    if (replaying_ && rebuilding_ == 0 && atRest(match)) {
        replaying_ = false;
        match.EndReplay(TurnTimeUsed(match));
    }
}

float LiveRelay::TurnTimeUsed(const Gamemanager& match) const {
    if (!turnLeftMs_) return match.CurrentTurnTime();  // an older server: the turn as counted here
    const std::string& text = *turnLeftMs_;
    const double turnMs = static_cast<double>(match.MaxturnTime) * 1000.0;
    double left = -1.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), left);
    // The whole text must be a number, so "12000ms" is rejected. The range test is written as a
    // negation because from_chars accepts "nan", which fails both comparisons and is caught this
    // way.
    if (error != std::errc{} || end != text.data() + text.size() || !(left >= 0.0 && left <= turnMs)) {
        log::error("OnlineConn: the server's time left of the turn \"" + text.substr(0, 20) +
                   "\" is not a time within a turn; the turn goes on as counted here");
        return match.CurrentTurnTime();
    }
    // The server gives the time left, the match wants the time used. With a 30 second turn and
    // "12000" left, the result is (30000 - 12000) / 1000 = 18 seconds.
    return static_cast<float>((turnMs - left) / 1000.0);
}

bool LiveRelay::AwaitsOwnTurn(const Gamemanager& match, const TextMap& message) {
    const std::string op = valueOf(message, "OpCode");
    const bool setOrMove = op == "103" || op == "104" || op == "105";
    // The turn can already be this device's by id while HasTurn is still false. Once the match is
    // over nothing waits, so the rest of the record can drain.
    return setOrMove && match.CurrentplayerTurn() == match.SelfPlayerID() && !match.HasTurn() && !match.Gameover();
}

bool LiveRelay::Apply(Gamemanager& match, const TextMap& message, bool rebuilt) {
    const std::string op = valueOf(message, "OpCode");
    // The kinds "97", "98", "102" and "107" are handled whoever's turn it is. For sets, moves and
    // removals the turn decides whether the message is this device's own or the opponent's.
    const bool myTurn = match.CurrentplayerTurn() == match.SelfPlayerID();
    if (op == "97") {
        ShowPlayer(match, message);
    } else if (op == "98") {
        match.StartTurnTimers();
    } else if (op == "102") {
        ApplyHandOver(match, message, rebuilt);
    } else if (op == "107") {
        ApplyResult(match, message);
    } else if (rebuilt && myTurn && !match.Gameover()) {
        return ApplyOwn(match, message);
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
    // True only for an accepted set, so a refused one does not use up the frame.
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

bool LiveRelay::ApplyOwn(Gamemanager& match, const TextMap& message) {
    const std::string op = valueOf(message, "OpCode");
    Stone* stone = namedStone(match, message);
    PointData* point = namedPoint(match, message);
    // The result starts as a refusal, which stays in place and is logged when the kind does not
    // fit or the stone or point it needs is missing.
    ActionResult done{"not a set, move or removal"};
    if ((op == "103" || op == "104") && point)
        done = match.RequestSet(op == "104" ? 1 : 0, *point, Actor::Replay, false);
    else if (op == "105" && stone && point)
        done = match.RequestMove(*stone, *point, Actor::Replay, false);
    else if (op == "106" && stone)
        done = match.RequestRemoval(*stone, Actor::Replay);
    if (!done) refuse(message, "this device's own action: " + done.refusal);
    // A removal reports false even when it succeeded, as only a set or move ends the frame in
    // Step.
    return done && op != "106";
}

void LiveRelay::ApplyHandOver(Gamemanager& match, const TextMap& message, bool rebuilt) {
    const std::string mover = valueOf(message, "PlayerID");
    // This also stops a repeated hand-over: after the first one the turn belongs to the other
    // player, so the same mover no longer matches.
    if (mover.empty() || mover != match.CurrentplayerTurn()) return refuse(message, "not the mover's hand-over");
    if (mover == match.SelfPlayerID()) {
        if (rebuilt) {
            if (!match.MoverActed() || removalOwed(match)) return refuse(message, "this device's turn is not complete");
        } else if (ownHandOvers_ == 0) {
            // Live, this device's hand-over must match one counted by SendHandOver. A rebuilt one
            // was sent by an earlier run and has no count here, so the board is checked instead.
            return refuse(message, "a hand-over this device did not send");
        } else {
            --ownHandOvers_;
        }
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
    // The empty test is needed because RemotePlayerID returns an empty string when there is no
    // opponent, which a message without a winner would otherwise match.
    if (winner.empty() || (winner != self && winner != RemotePlayerID()))
        return refuse(message, "no winner of this match");
    ResultAnnounced(winner == self);
}

// --- sending

// A refused message waits for its echo no longer, unless one sent before it
// is still unechoed: lost with a connection, that one may be why this was
// refused, and both go again in order with the resend.
void LiveRelay::Refused(const TextMap& message) {
    if (unechoed_.empty() || !sameEntries(unechoed_.front(), message)) return;
    unechoed_.pop_front();
    // A refused hand-over brings no echo, so its count is taken back. Left in place, it would let
    // a later hand-over through that this device did not send.
    if (valueOf(message, "OpCode") == "102" && ownHandOvers_ > 0) --ownHandOvers_;
}

void LiveRelay::SendHandOver(const std::string& PlayerID) {
    if (rebuilding_ > 0) return;  // a rebuilt turn's hand-over is in the record, still to replay
    // Counted before sending, so the count is already there whenever the echo is applied.
    ++ownHandOvers_;
    room_.SendMatchevents({{"OpCode", "102"}, {"PlayerID", PlayerID}});
}

}  // namespace mill
