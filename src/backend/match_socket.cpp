/*
 * Carries matchmaking and live play over named socket events. Outgoing calls emit JSON text;
 * incoming events are read into records by onRecord and passed on to subscribers. The constructor
 * installs the handlers of the connection itself, and searching, joining and starting a match add
 * theirs on top. When the server reports the finish, onFinish removes those again and clears the
 * registration flags, so that the next search starts afresh.
 */
#include "backend/match_socket.h"

#include <utility>

#include "backend/json.h"
#include "log/log.h"

namespace Quorlane::Sorvo {

const std::string_view Socket::HandshakeToken = MILL_SOCKET_HANDSHAKE_TOKEN;

namespace {

namespace Events {
// Several names serve both directions: find, create and join are emitted as requests and also
// listened to for the replies.
constexpr const char* find = "/game/findsinglematch";
constexpr const char* newUser = "/game/findsinglematch/newuser";
constexpr const char* create = "/game/createprivatematch";
constexpr const char* join = "/game/joinprivatematch";
constexpr const char* start = "/game/singlegamestart";
constexpr const char* relay = "/game/singlegamestart/singlematch";
constexpr const char* disconnecting = "/game/singlegamestart/disconnecting";
constexpr const char* rejoined = "/game/singlegamestart/rejoined";
constexpr const char* matchState = "/game/matchstate";
constexpr const char* matchResult = "/game/matchresult";
constexpr const char* refused = "/game/refused";
constexpr const char* finish = "/game/singlegamefinish";
constexpr const char* noUser = "/game/nouserfound";
constexpr const char* test = "/game/test";
constexpr const char* newMessage = "newMessage";
}  // namespace Events

// {"socketRoom": the match's room, "meta_data": the map}.
std::string roomPayload(const std::optional<std::string>& room, const TextMap& metaData) {
    // An absent room is sent as an empty text, so the "socketRoom" key is present either way.
    Json payload = Json::object();
    payload["socketRoom"] = room.value_or("");
    payload["meta_data"] = TextMapToJson(metaData);
    return WriteJson(payload);
}

void ignore(const std::string&) {}

}  // namespace

Socket::Socket(const IClient& tClient, std::shared_ptr<const ISession> session,
               std::shared_ptr<mill::HttpClient> httpClient)
    : Socket(mill::makeSocketIo(Options(tClient, std::move(session)), std::move(httpClient))) {}

// The handlers capture `this`, so the object must stay at its address while the connection can
// call them.
Socket::Socket(std::unique_ptr<mill::SocketIo> connection) : manager(std::move(connection)) {
    manager->onConnected([this] { Connected_(); });
    manager->onClosed([this] { Closed_(); });
    manager->onCaughtUp([this] { CaughtUp_(); });
    manager->on(Events::newMessage, ignore);
    // What the server says of this player's match, at any connect and at its end.
    onRecord<MatchState>(Events::matchState, [this](const MatchState& state) { MatchStateEvent_(state); });
    onRecord<MatchResult>(Events::matchResult, [this](const MatchResult& result) { MatchResultEvent_(result); });
    onRecord<Refusal>(Events::refused, [this](const Refusal& refusal) { RefusedEvent_(refusal); });
}

// Closes while the members still exist, because the registered handlers reach them through `this`.
Socket::~Socket() { manager->close(); }

// Called while the constructor's arguments are being made, before any member exists, so it may
// work only from its parameters.
mill::SocketIoOptions Socket::Options(const IClient& tClient, std::shared_ptr<const ISession> session) {
    mill::SocketIoOptions options;
    options.url = tClient.Scheme() + "://" + tClient.Host() + ":" + std::to_string(tClient.Port());
    options.query = {{"token", std::string(HandshakeToken)}};
    // A callable rather than a fixed text: the token is read from the session at each call, so a
    // renewed one is picked up. The captured pointer keeps the session alive.
    options.auth = [session = std::move(session)] {
        Json auth = Json::object();
        auth["token"] = session->AuthToken().value_or("");
        return WriteJson(auth);
    };
    options.connectTimeoutMs = 20000;
    // The largest 32-bit signed value, so that retries do not run out in practice.
    options.reconnectionAttempts = 2147483647;
    options.reconnectionDelayMs = 1000;
    options.reconnectionDelayMaxMs = 5000;
    options.randomizationFactor = 0.5;
    return options;
}

template <class Record, class Handler>
void Socket::onRecord(const std::string& event, Handler handler) {
    // The lambda outlives this call and therefore owns copies of the name and the handler. The try
    // covers only the reading: a bad record is logged and dropped, while an exception from the
    // handler itself is not mistaken for one.
    manager->on(event, [event, handler = std::move(handler)](const std::string& argument) {
        Record record;
        try {
            record = FromJsonText<Record>(argument);
        } catch (const std::exception& e) {
            mill::log::error("Socket: " + event + " ignored, its record does not read: " + e.what());
            return;
        }
        handler(record);
    });
}

void Socket::Close() { manager->close(); }

void Socket::FindAndJoinMatch(int32_t minPlayer, int32_t maxPlayer, int32_t private_match, const TextMap& metaData) {
    Json payload = Json::object();
    // The numbers travel as decimal texts, so 2 is sent as "2".
    payload["min_player"] = std::to_string(minPlayer);
    payload["max_player"] = std::to_string(maxPlayer);
    payload["private_match"] = std::to_string(private_match);
    payload["meta_data"] = TextMapToJson(metaData);

    // Only exactly 1 creates a private match. The first reply sets the flag
    // that skips registering again.
    const bool creating = private_match == 1;
    const char* replyEvent = creating ? Events::create : Events::find;
    bool& registered = creating ? IsJoinPrivateMatchEventRegister_ : IsJoinMatchEventRegister_;
    mill::Event<const SingleMatch&>& replied = creating ? ReceivedCreatePrivateMatch_ : ReceivedFindAndJoinMatch_;
    manager->emit(replyEvent, WriteJson(payload));
    // The request above goes out on every call; only the registration is skipped.
    if (registered) return;
    // Both captured references are bound to members, not to locals, so they stay valid after this
    // function returns, as long as the Socket lives.
    onRecord<SingleMatch>(replyEvent, [&registered, &replied](const SingleMatch& reply) {
        registered = true;
        replied(reply);
    });
    // The opponent's arrival has a different event in each mode, but both end in
    // newUserSingleMatch_.
    onRecord<SingleMatchNewUser>(creating ? Events::join : Events::newUser,
                                 [this](const SingleMatchNewUser& room) { newUserSingleMatch_(room); });
}

void Socket::StartMatch(const SingleMatchNewUser& match, const TextMap& metaData) {
    manager->emit(Events::start, roomPayload(match.roomid, metaData));
    ListenToMatch();
}

// Removes the match handlers before adding them, so a repeated call does not leave two sets that
// would deliver a message twice.
void Socket::ListenToMatch() {
    for (const char* event :
         {Events::start, Events::relay, Events::finish, Events::disconnecting, Events::rejoined, Events::noUser})
        manager->off(event);
    manager->on(Events::start, ignore);
    onRecord<LiveSingleMatch>(Events::relay, [this](const LiveSingleMatch& message) { liveMatch_(message); });
    onRecord<FinishSingleMatch>(Events::finish, [this](const FinishSingleMatch& finish) { onFinish(finish); });
    onRecord<Disconnection>(Events::disconnecting, [this](const Disconnection& drop) { DisconnectionEvent_(drop); });
    onRecord<Disconnection>(Events::rejoined, [this](const Disconnection& back) { RejoinedEvent_(back); });
    manager->on(Events::noUser, ignore);
}

// Only tells the server. The handlers stay until its finish event comes back and runs onFinish.
void Socket::FinishMatch(const SingleMatchNewUser& match, const TextMap& metaData) {
    manager->emit(Events::finish, roomPayload(match.roomid, metaData));
}

// Uses the same event and payload as StartMatch but adds no handlers, so ListenToMatch must have
// run for messages under `relay` to be heard.
void Socket::SendLiveMatch(const SingleMatchNewUser& match, const TextMap& metaData) {
    manager->emit(Events::start, roomPayload(match.roomid, metaData));
}

void Socket::NoMatchFound(const SingleMatch& match) {
    Json payload = Json::object();
    payload["socketRoom"] = match.roomid.value_or("");
    manager->emit(Events::noUser, WriteJson(payload));
}

void Socket::JoinPrivateMatch(const std::string& MatchID) {
    Json payload = Json::object();
    payload["matchid"] = MatchID;
    manager->emit(Events::join, WriteJson(payload));
    // Drops handlers left by a private match created earlier, so the reply reaches onJoinReply
    // alone. This has to come before the registration below, which it would otherwise undo.
    manager->off(Events::join);
    manager->off(Events::create);
    onRecord<SingleMatchNewUser>(Events::join, [this](const SingleMatchNewUser& reply) { onJoinReply(reply); });
}

void Socket::te() {
    manager->emit(Events::test, "event#180");
    manager->on(Events::newMessage, ignore);
}

void Socket::onJoinReply(const SingleMatchNewUser& reply) {
    // Any status other than 1 counts as a refusal.
    const bool accepted = reply.status == 1;
    // Without a controller the outcome is only logged, yet an accepted join still goes on to the
    // subscribers below.
    if (codes_ == nullptr) {
        mill::log::error(std::string("Socket: no online controller is told that the match code was ") +
                         (accepted ? "accepted" : "refused"));
    } else if (accepted) {
        codes_->EnterRightCode();
    } else {
        codes_->EnterWrongCode();
    }
    if (accepted) newUserSingleMatch_(reply);
}

// Back to the connection handlers alone, before the subscribers hear of the finish.
void Socket::onFinish(const FinishSingleMatch& finish) {
    // The flags must fall together with the handlers: left true, they would make the next
    // FindAndJoinMatch return before registering, and its reply would go unheard.
    IsJoinMatchEventRegister_ = false;
    IsJoinPrivateMatchEventRegister_ = false;
    // The match state, match result and refusal events are not listed, so their handlers last
    // across matches.
    for (const char* event :
         {Events::join, Events::create, Events::start, Events::noUser, Events::disconnecting, Events::rejoined,
          Events::finish, Events::relay, Events::newUser, Events::find, Events::newMessage})
        manager->off(event);
    // Comes last so that a subscriber may start a new search right here; the loop above would
    // otherwise remove the handlers it had just registered.
    FinishMatchEvent_(finish);
}

}  // namespace Quorlane::Sorvo
