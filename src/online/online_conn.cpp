/*
 * Joins the match socket, the matchmaking, the wallet and the board into one online match, from
 * the level load to the result. Socket events enter through the handlers that OnlinebuttonClick
 * subscribes; live-match messages go into relay_, and update lets it work on the board. Outgoing
 * messages are noted in relay_ first and then sent by Transmit, so that Resend can repeat them
 * after a drop. Results from several sources meet in Decide, which keeps the first one, and
 * ShowDecision puts it on the board. The ways of winning share credited_, so the prize is not
 * credited twice.
 */
#include "online/online_conn.h"

#include <algorithm>
#include <utility>

#include "log/log.h"
#include "platform/runtime.h"
#include "scene/board/gamemanager.h"
#include "scene/ui/object_helpers.h"
#include "session/session_manager.h"

namespace mill {

namespace Sorvo = Quorlane::Sorvo;
using Sorvo::TextMap;

namespace {

std::string valueOf(const TextMap& message, std::string_view key) {
    const std::string* value = message.find(key);
    return value ? *value : std::string();
}

// This device's player id, "" before a sign-in.
std::string selfId() {
    const SessionManager* session = SessionManager::manager.get();
    return session ? session->SelfPlayerID : std::string();
}

}  // namespace

OnlineConn::OnlineConn(Settings& settings, SecretStore& secrets, Matchmaking& matchmaking, Wallet& wallet)
    : Match(matchmaking.Match),
      RemotePlayerID(matchmaking.RemotePlayerID),
      settings_(settings),
      secrets_(secrets),
      matchmaking_(matchmaking),
      wallet_(wallet),
      relay_(*this, [] { return selfId(); }) {
    matchmaking_.SubscribeToSocket = [this] { OnlinebuttonClick(); };
}

// --- lifecycle

void OnlineConn::awake() {
    if (OnlineConn* previous = onlineconn.get(); previous && previous != this) runtime().destroy(previous->object());
    onlineconn = this;
    OnlineMatch::current = this;
    // LoadLevel changes the scene while the match is on, and the subscriptions and match state
    // held here must survive that.
    runtime().keepAcrossLoads(object());
}

void OnlineConn::start() {
    relay_.ResultAnnounced.subscribe([this](bool won) { Decide(won); }, this);
}

void OnlineConn::onDestroy() {
    relay_.ResultAnnounced.unsubscribeOwner(this);
    Unsubscribe();
    // A replaced controller may be destroyed after its successor has set current in awake; the
    // test keeps it from clearing the successor's entry.
    if (OnlineMatch::current == this) OnlineMatch::current = nullptr;
}

Sorvo::ISocket* OnlineConn::Socket() const {
    const SessionManager* session = SessionManager::manager.get();
    return session ? session->socket.get() : nullptr;
}

void OnlineConn::OnlinebuttonClick() {
    const SessionManager* session = SessionManager::manager.get();
    // update calls this again and again, so an unchanged socket has to end here, or the handlers
    // would be subscribed once more each time. A socket that is gone locks to null, which differs
    // from the new one.
    if (!session || !session->socket || subscribed_.lock() == session->socket) return;
    Unsubscribe();
    Sorvo::ISocket& socket = *session->socket;
    socket.ReceivedFindAndJoinMatch().subscribe(
        [this](const auto& r) { matchmaking_.Socket_ReceivedFindAndJoinMatch(r); }, this);
    socket.ReceivedCreatePrivateMatch().subscribe(
        [this](const auto& r) { matchmaking_.Socket_ReceivedCreatePrivateMatch(r); }, this);
    socket.newUserSingleMatch().subscribe([this](const auto& r) { matchmaking_.Socket_newUserSingleMatch(r); }, this);
    socket.FinishMatchEvent().subscribe([this](const auto& r) { Socket_FinishMatchEvent(r); }, this);
    socket.DisconnectionEvent().subscribe([this](const auto& r) { Socket_DisconnectionEvent(r); }, this);
    socket.liveMatch().subscribe([this](const auto& r) { Socket_liveMatch(r); }, this);
    socket.Connected().subscribe([this] { Socket_Connected(); }, this);
    socket.Closed().subscribe([this] { Socket_Closed(); }, this);
    socket.CaughtUp().subscribe([this] { Socket_CaughtUp(); }, this);
    socket.RejoinedEvent().subscribe([this](const auto& r) { Socket_RejoinedEvent(r); }, this);
    socket.MatchStateEvent().subscribe([this](const auto& r) { Socket_MatchStateEvent(r); }, this);
    socket.MatchResultEvent().subscribe([this](const auto& r) { Socket_MatchResultEvent(r); }, this);
    socket.RefusedEvent().subscribe([this](const auto& r) { Socket_RefusedEvent(r); }, this);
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
    socket->Connected().unsubscribeOwner(this);
    socket->Closed().unsubscribeOwner(this);
    socket->CaughtUp().unsubscribeOwner(this);
    socket->RejoinedEvent().unsubscribeOwner(this);
    socket->MatchStateEvent().unsubscribeOwner(this);
    socket->MatchResultEvent().unsubscribeOwner(this);
    socket->RefusedEvent().unsubscribeOwner(this);
    if (auto* concrete = dynamic_cast<Sorvo::Socket*>(socket.get())) concrete->SetPrivateMatchCodes(nullptr);
    subscribed_.reset();
}

Routine OnlineConn::LoadLevel() {
    // The routine is kept in loadLevel_, so a match finished during this wait can still stop the
    // load in Socket_FinishMatchEvent.
    co_await waitSeconds(1.5);
    runtime().loadScene(SceneName);
}

// --- the live match: receiving

void OnlineConn::Socket_liveMatch(const Sorvo::LiveSingleMatch& record) {
    if (!record.metaData || !record.metaData->contains("OpCode"))
        return log::error("OnlineConn: a live-match message without \"OpCode\" is ignored");
    const TextMap& message = *record.metaData;
    const std::string op = valueOf(message, "OpCode");
    // The match start concerns the level load and does not go to relay_. Each device sends its own
    // "101" from RoomComplete, so more than one can arrive; loadStarted_ lets the first alone load
    // the level.
    if (op == "101") {
        if (matchmaking_.BotChosen())
            log::info("OnlineConn: a match start after the bot was chosen is ignored");
        else if (!loadStarted_) {
            loadStarted_ = true;
            settings_.setInt("GameVariation", 2);
            loadLevel_ = startRoutine(LoadLevel());
        }
        return;
    }
    relay_.Receive(message);
}

void OnlineConn::update() {
    OnlinebuttonClick();  // a restarted game's match state comes right after the connect
    // A match state kept by Socket_MatchStateEvent waits until the session's details are fetched.
    // std::exchange empties reentry_ before Reenter runs, so a refused re-entry is not tried again
    // on the next frame.
    if (const SessionManager* session = SessionManager::manager.get();
        reentry_ && session && session->IsDeatilsFetched())
        Reenter(*std::exchange(reentry_, std::nullopt));
    Gamemanager* match = Gamemanager::manager.get();
    if (!match || !match->Online() || match->CurrentplayerTurn().empty()) return;
    relay_.Step(*match);
    // A decision that came with a re-entered match is held back until the rebuilt moves have been
    // replayed, so the player sees the board it belongs to.
    if (decided_ && !decisionShown_ && relay_.Rebuilt() && !match->Replaying()) ShowDecided();
}

// --- the live match: sending

void OnlineConn::SendMatchevents(const TextMap& message) {
    // Noted before the send, so a message that Transmit cannot deliver is still known to relay_
    // and can go out later in Resend.
    relay_.Sent(message);
    Transmit(message);
}

void OnlineConn::Transmit(const TextMap& message) {
    if (decided_) {
        log::info("OnlineConn: the server decided this match; " + valueOf(message, "OpCode") + " is not sent");
        return;
    }
    Sorvo::ISocket* socket = Socket();
    if (!socket || !Match.roomid) {
        log::error("OnlineConn: no match to send " + valueOf(message, "OpCode") + " to");
        return;
    }
    socket->SendLiveMatch(Match, message);
}

void OnlineConn::SendDataMessage(const std::string& PlayerID) { relay_.SendHandOver(PlayerID); }

// --- a drop and the rejoin

void OnlineConn::Socket_Connected() {
    if (Gamemanager* match = Gamemanager::manager.get()) match->SetReconnecting(false);
}

// A resumed session has had what it missed, our echoes included: anything
// still unechoed never reached the server. A fresh one waits for the match state.
void OnlineConn::Socket_CaughtUp() {
    if (const Sorvo::ISocket* socket = Socket(); socket && socket->Recovered()) Resend();
}

void OnlineConn::Socket_Closed() {
    if (Gamemanager* match = Gamemanager::manager.get(); match && match->Online()) match->SetReconnecting(true);
}

void OnlineConn::Resend() {
    const Gamemanager* match = Gamemanager::manager.get();
    if (!match || !match->Online() || relay_.Unechoed().empty()) return;
    log::info("OnlineConn: sending again " + std::to_string(relay_.Unechoed().size()) +
              " live-match messages the server did not relay");
    // Transmit and not SendMatchevents: these messages are already noted in relay_ and must not be
    // noted a second time.
    for (const TextMap& message : relay_.Unechoed()) Transmit(message);
}

void OnlineConn::Socket_RejoinedEvent(const Sorvo::Disconnection& record) {
    const std::string* back = record.data ? record.data->find("rejoineduid") : nullptr;
    Gamemanager* match = Gamemanager::manager.get();
    if (!back || *back == selfId() || !match || !match->Online()) return;
    log::info("OnlineConn: " + PlayersUserName(*back) + " is back");
    match->AnotherPlayerRejoined();
}

// A connect that did not resume the session: the relays it missed come from the server's record.
void OnlineConn::Socket_MatchStateEvent(const Sorvo::MatchState& state) {
    // No room here but one in the server's state means the game was restarted during a match. The
    // state is only stored; update re-enters once the session's details are there.
    if (state.roomid && !Match.roomid && !loadStarted_) {
        reentry_ = state;
        return;
    }
    if (!state.roomid || state.roomid != Match.roomid) {
        log::info("OnlineConn: the server's match state is not of this device's match; ignored");
        return;
    }
    relay_.CatchUp(state.relays);
    Resend();
}

void OnlineConn::Reenter(const Sorvo::MatchState& state) {
    Sorvo::ISocket* socket = Socket();
    Sorvo::SingleMatchNewUser room;
    room.oldplayers = state.oldplayers;
    room.startgame = true;
    room.roomid = state.roomid;
    room.matchid = state.matchid;
    // matchmaking_.Reenter comes last in the test because it writes the player list and, on
    // success, Match; a missing socket or a load already begun must leave those alone.
    if (!socket || loadStarted_ || !matchmaking_.Reenter(room)) return;
    log::info("OnlineConn: re-entering the match " + room.roomid.value_or("") + " (" +
              std::to_string(state.relays.size()) + " relays)");
    socket->ListenToMatch();
    relay_.Rebuild(state.relays, state.turnLeftMs);
    // Holds a result if the server already had one: Transmit then sends nothing, TakeCredit gives
    // no prize and update calls ShowDecided after the replay. Without a result the match simply
    // goes on.
    decided_ = state.result;
    reentered_ = true;
    loadStarted_ = true;
    settings_.setInt("GameVariation", 2);
    loadLevel_ = startRoutine(LoadLevel());
}

// Killed before it heard the result, this device shows and counts the server's
// decision; it claims, credits and sends nothing more in this match.
void OnlineConn::ShowDecided() {
    // Set before the checks, so a result that names no player is logged once and not on every
    // frame.
    decisionShown_ = true;
    const std::string* winner = decided_->find("winner");
    const auto& players = PLayerList();
    if (!winner || std::find(players.begin(), players.end(), *winner) == players.end())
        return log::error("OnlineConn: the server's result of this match names no player of it; not shown");
    const bool won = *winner == selfId();
    log::info(std::string("OnlineConn: the server decided the match while this device was away: ") +
              (won ? "won" : "lost"));
    Decide(won);
}

// The server's decision ends the match on this device, whatever its board
// shows, for every reason ("left", "two stones", "no moves", "time").
void OnlineConn::Socket_MatchResultEvent(const Sorvo::MatchResult& result) {
    const Gamemanager* match = Gamemanager::manager.get();
    if (!match || !match->Online() || !result.roomid || result.roomid != Match.roomid) return;
    const bool won = result.winner == selfId();
    log::info(std::string("OnlineConn: the server decided the match: ") + (won ? "won" : "lost") + " (" +
              result.reason.value_or("?") + ")");
    Decide(won, result.reason == "left" ? result.loser.value_or("") : std::string());
}

// A refused message never reaches the other device; a refused "107" is a win
// the server did not give: its prize is taken back and the match goes on
// until the server decides it.
void OnlineConn::Socket_RefusedEvent(const Sorvo::Refusal& refusal) {
    if (!refusal.meta_data || !refusal.roomid || refusal.roomid != Match.roomid) return;
    const std::string op = valueOf(*refusal.meta_data, "OpCode");
    log::error("OnlineConn: the server refused this device's " + op + ": " + refusal.reason.value_or("no reason"));
    relay_.Refused(*refusal.meta_data);
    if (op != "107" || decision_ || !credited_) return;
    // Both flags are reset so that a later win in the same match can be credited and claimed
    // again.
    credited_ = false;
    claimed_ = false;
    Gamemanager* match = Gamemanager::manager.get();
    wallet_.TakeBackWin(match ? match->SelfPlayerCoinsText : Ref<SceneObject>());
    if (match) match->HoldClockUntilNextTurn();
    startRoutine(WriteCounts());
}

// --- ends of a match

void OnlineConn::WinMatch(const std::string&) { startRoutine(ClaimWin(true)); }

// PlayerID is the side that lost: seeing its own id the device waits, otherwise it claims the win.
// The false passes no coins text to the wallet.
void OnlineConn::EndMatch(const std::string& PlayerID) {
    if (PlayerID == selfId()) return;  // the "107" will come
    startRoutine(ClaimWin(false));
}

// The board shows this device winning: the prize, unless the server's decision paid it already, and the claim,
// which a peer that knows no server decision waits for. A match the server gave the other side is not claimed.
Routine OnlineConn::ClaimWin(bool inScene) {
    // decision_ is optional, so this comparison holds only when a loss is decided; an undecided
    // match and a decided win both go on.
    if (claimed_ || decision_ == false) co_return;
    // Set before the await below, so a second call while the credit is being written ends at the
    // test above.
    claimed_ = true;
    if (TakeCredit()) {
        const std::int32_t status = co_await CreditWin(inScene);
        if (status == 0) {
            log::error("OnlineConn: the server refused the credit; the win is not announced");
            co_return;
        }
    }
    if (decision_ == false) co_return;  // decided for the other side meanwhile
    SendMatchevents({{"OpCode", "107"}, {"PlayerID", selfId()}});
}

void OnlineConn::WinFromBot() { startRoutine(BotWin()); }

void OnlineConn::LostToBot() { startRoutine(WriteCounts()); }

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

void OnlineConn::Decide(bool won, std::string leaver) {
    // The same end can be reported by the match result, a finish record, a disconnection and
    // relay_. The first report stands, and ClaimWin reads decision_ from the moment it is set,
    // before the board shows anything.
    if (decision_) return log::info("OnlineConn: this match's result is already shown");
    decision_ = won;
    startRoutine(ShowDecision(won, std::move(leaver)));
}

// The board first plays what the server relayed before its decision (a
// finished match has nothing left to play: its result is shown at once).
Routine OnlineConn::ShowDecision(bool won, std::string leaver) {
    const auto caughtUp = [this] {
        const Gamemanager* playing = Gamemanager::manager.get();
        return !playing || playing->IsMatchFinished() || relay_.Idle();
    };
    if (!caughtUp()) co_await waitUntil(caughtUp);
    Gamemanager* match = Gamemanager::manager.get();
    if (!match) co_return;
    match->StopMatch();
    // If ClaimWin has already credited the prize, TakeCredit returns false and the result is shown
    // without a second payment.
    if (won && TakeCredit()) {
        const std::int32_t status = co_await CreditWin(true);
        if (status == 0) co_return;  // the win is not announced
    } else if (!won && credited_) {
        // This device had credited itself a win that the server gave to the other side. credited_
        // is cleared along with the prize, so it cannot be taken back twice.
        credited_ = false;
        wallet_.TakeBackWin(match->SelfPlayerCoinsText);
    }
    Gamemanager* still = Gamemanager::manager.get();
    if (!still) co_return;
    still->ShowOnlineResult(won);
    if (!leaver.empty()) still->ShowResult(PlayersUserName(leaver) + " Player Leave The Match, You Win ...!!!");
    co_await WriteCounts();
}

void OnlineConn::LeaveMactch() {
    const Gamemanager* match = Gamemanager::manager.get();
    if (match && match->IsMatchFinished()) {
        // A finished match is left at once, with no message to the server; the scene test keeps a
        // repeated call from loading the menu again.
        if (runtime().activeScene() == "GameScene") runtime().loadScene("Menu");
        return;
    }
    Sorvo::ISocket* socket = Socket();
    if (!socket || !Match.roomid) {
        log::error("OnlineConn: no match to leave; back to the menu");
        runtime().loadScene("Menu");
        return;
    }
    // A running match is not left yet: the loss and the menu follow in Socket_FinishMatchEvent,
    // when the record with this device's id comes back.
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
        // Otherwise the pending LoadLevel would replace the menu with the game scene after its
        // wait.
        stopRoutine(loadLevel_);
        runtime().loadScene("Menu");
        return;
    }
    // Marked before Decide, so ShowDecision does not wait for relayed moves that will no longer be
    // played.
    match->MarkMatchFinished();
    if (*finisher == selfId()) {
        Decide(false);  // leaving a running match loses it
        runtime().loadScene("Menu");
    } else
        Decide(true, *finisher);
}

void OnlineConn::Socket_DisconnectionEvent(const Sorvo::Disconnection& record) {
    const Gamemanager* match = Gamemanager::manager.get();
    const std::string* leaver = record.data ? record.data->find("leavinguid") : nullptr;
    if (!match || match->Gameover() || !leaver || runtime().activeScene() != "GameScene") return;
    if (*leaver == selfId()) return;
    // With "leavingsecond" the opponent may still come back, so the board gets that text and the
    // match stays undecided; without it the opponent counts as gone and this device wins at once.
    if (const std::string* ttl = record.data->find("leavingsecond"))
        Gamemanager::manager->AnotherPlayerDisconnect(*ttl, *leaver);
    else
        Decide(true, *leaver);
}

bool OnlineConn::TakeCredit() {
    if (decided_) {
        log::info("OnlineConn: the server decided this match while this device was away; it paid the prize");
        return false;
    }
    if (credited_) {
        log::info("OnlineConn: the prize of this match is already credited");
        return false;
    }
    // Set before the payment starts, not after it, so a second way to the same win is turned away
    // while the first is still awaiting the wallet.
    credited_ = true;
    return true;
}

Routine OnlineConn::WriteCounts() {
    if (wallet_.Writing()) co_await waitUntil([this] { return !wallet_.Writing(); });  // after the prize's write
    // The session is read after the wait, so the coins and counts written are the ones left by the
    // finished write, not older ones.
    const SessionManager* session = SessionManager::manager.get();
    if (!session) co_return;
    co_await SetUserData(std::to_string(session->PlayerCoins), session->WinCount, session->LooseCount);
}

Task<std::int32_t> OnlineConn::CreditWin(bool inScene) {
    Gamemanager* match = Gamemanager::manager.get();
    // Without a board, or for a win claimed from EndMatch, an empty reference goes to the wallet;
    // the task is handed on, not awaited here.
    return wallet_.CreditWin(match && inScene ? match->SelfPlayerCoinsText : Ref<SceneObject>());
}

}  // namespace mill
