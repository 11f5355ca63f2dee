/*
 * Checks the match socket without a network by putting a recording connection under it. Calls on
 * the socket end up as event and text pairs in State::emitted, and deliver() plays the server by
 * running the handlers the socket has registered for an event. What the socket raises from them
 * reaches subscribers, whose records the tests compare. Much of the checking is about when
 * handlers are added and dropped, since a leftover one would raise the same reply twice. The last
 * test looks at the connection options alone and opens no connection.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/match_socket.h"
#include "log/log.h"

namespace Quorlane::Sorvo {
namespace {

// A connection that records emits and lets the test deliver events.
class FakeConnection final : public mill::SocketIo {
public:
    // Shared by the connection, which the socket takes over, and the fixture, so a test can still
    // read emits and reach handlers after handing the connection in.
    struct State {
        std::vector<std::pair<std::string, std::string>> emitted;
        std::map<std::string, std::vector<Handler>> handlers;
        std::function<void()> connected, closed;
        bool isClosed = false;
    };

    explicit FakeConnection(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void onConnected(std::function<void()> callback) override { state_->connected = std::move(callback); }
    void onClosed(std::function<void()> callback) override { state_->closed = std::move(callback); }
    void onCaughtUp(std::function<void()>) override {}
    void on(const std::string& event, Handler handler) override {
        // Handlers for one event add up; a second registration does not replace the first, which
        // lets the tests count duplicates.
        state_->handlers[event].push_back(std::move(handler));
    }
    void off(const std::string& event) override { state_->handlers.erase(event); }
    void emit(const std::string& event, const std::string& text) override { state_->emitted.emplace_back(event, text); }
    void close() override { state_->isClosed = true; }
    bool connected() const override { return !state_->isClosed; }
    bool recovered() const override { return false; }

private:
    std::shared_ptr<State> state_;
};

// Writes into a list it does not own, the fixture's `calls`, so code answers and new-room events
// are kept in one order. The list must outlive the spy.
class CodesSpy final : public IPrivateMatchCodes {
public:
    void EnterRightCode() override { calls.push_back("right"); }
    void EnterWrongCode() override { calls.push_back("wrong"); }
    std::vector<std::string>& calls;
    explicit CodesSpy(std::vector<std::string>& log) : calls(log) {}
};

class SocketTest : public ::testing::Test {
protected:
    SocketTest() : socket(std::make_unique<FakeConnection>(state)) {
        socket.SetPrivateMatchCodes(&codes);
        socket.newUserSingleMatch().subscribe(
            [this](const SingleMatchNewUser& room) { calls.push_back("newuser " + room.roomid.value_or("?")); });
    }

    // Delivers `event` with `argument` to every handler registered now.
    void deliver(const std::string& event, const std::string& argument) {
        // Works on a copy because a handler may call off() and erase the list being walked. The
        // lookup also leaves an empty entry for an unknown event, which handlersOf() reports as 0
        // but handlers.size() counts.
        const auto handlers = state->handlers[event];
        for (const auto& handler : handlers) handler(argument);
    }
    std::size_t handlersOf(const std::string& event) {
        const auto it = state->handlers.find(event);
        return it == state->handlers.end() ? 0 : it->second.size();
    }

    // This order matters: the socket's connection needs `state`, and the spy needs `calls`, so the
    // socket comes last and is destroyed first.
    std::shared_ptr<FakeConnection::State> state = std::make_shared<FakeConnection::State>();
    std::vector<std::string> calls;
    CodesSpy codes{calls};
    Socket socket;
};

TEST_F(SocketTest, EmitsOneJsonTextInTheWireOrder) {
    const TextMap meta{{"xtradata", "anything"}};
    const SingleMatchNewUser room{{}, {}, true, "room-7", {}, 0};
    socket.FindAndJoinMatch(2, 2, 0, meta);
    socket.FindAndJoinMatch(2, 4, 1, {});
    socket.JoinPrivateMatch("ABC123");
    socket.StartMatch(room, {{"OpCode", "101"}});
    socket.SendLiveMatch(room, {{"OpCode", "102"}, {"x", "1"}});
    socket.FinishMatch(room, {{"PlayerID", "u1"}});
    socket.NoMatchFound(SingleMatch{0, {}, {}, {}, "room-3", {}, false});
    socket.te();
    // The comparison is on exact text, so key order counts, and the numbers must go out as quoted
    // strings, 2 as "2". A start and a live message share one event and differ in their metadata.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"/game/findsinglematch",
         R"({"min_player":"2","max_player":"2","private_match":"0","meta_data":{"xtradata":"anything"}})"},
        {"/game/createprivatematch", R"({"min_player":"2","max_player":"4","private_match":"1","meta_data":{}})"},
        {"/game/joinprivatematch", R"({"matchid":"ABC123"})"},
        {"/game/singlegamestart", R"({"socketRoom":"room-7","meta_data":{"OpCode":"101"}})"},
        {"/game/singlegamestart", R"({"socketRoom":"room-7","meta_data":{"OpCode":"102","x":"1"}})"},
        {"/game/singlegamefinish", R"({"socketRoom":"room-7","meta_data":{"PlayerID":"u1"}})"},
        {"/game/nouserfound", R"({"socketRoom":"room-3"})"},
        {"/game/test", "event#180"},
    };
    EXPECT_EQ(state->emitted, expected);
}

TEST_F(SocketTest, SearchHandlersAreRegisteredUntilTheFirstReply) {
    int replies = 0;
    socket.ReceivedFindAndJoinMatch().subscribe([&](const SingleMatch&) { ++replies; });
    // Neither search has had a reply yet, so each registers its own handler.
    socket.FindAndJoinMatch(2, 2, 0, {});
    socket.FindAndJoinMatch(2, 2, 2, {});  // only exactly 1 is private
    EXPECT_EQ(handlersOf("/game/findsinglematch"), 2U);
    EXPECT_EQ(handlersOf("/game/createprivatematch"), 0U);

    deliver("/game/findsinglematch", R"({"status":1,"roomid":"r1"})");
    // One delivery runs both handlers, hence two replies.
    EXPECT_EQ(replies, 2);
    EXPECT_TRUE(socket.IsJoinMatchEventRegister());

    // After the reply the registered flag is set: this search is still emitted, the third, but
    // adds no handler.
    socket.FindAndJoinMatch(2, 2, 0, {});
    EXPECT_EQ(state->emitted.size(), 3U);
    EXPECT_EQ(handlersOf("/game/findsinglematch"), 2U);
}

TEST_F(SocketTest, PrivateMatchRepliesToCreatorAndJoiner) {
    std::string code;
    socket.ReceivedCreatePrivateMatch().subscribe(
        [&](const SingleMatch& reply) { code = reply.privateMatchId.value_or(""); });
    socket.FindAndJoinMatch(2, 2, 1, {});
    deliver("/game/createprivatematch", R"({"status":1,"privateMatchId":"K7Q2ZP","roomid":"p1"})");
    EXPECT_EQ(code, "K7Q2ZP");
    EXPECT_TRUE(socket.IsJoinPrivateMatchEventRegister());
    // Status 0 means a wrong code to a joiner, yet for the creator it raises the new room and no
    // code answer.
    deliver("/game/joinprivatematch", R"({"status":0,"roomid":"p1"})");  // the creator hears of any join
    EXPECT_EQ(calls, std::vector<std::string>{"newuser p1"});

    calls.clear();
    // Joining replaces the creator's handlers: the create event loses its own, and the join event
    // ends with one, which now answers for a code.
    socket.JoinPrivateMatch("NOPE00");
    EXPECT_EQ(handlersOf("/game/createprivatematch"), 0U);
    EXPECT_EQ(handlersOf("/game/joinprivatematch"), 1U);
    // A refusal raises no room. An acceptance calls EnterRightCode before the room is announced,
    // and the expected list holds that order.
    deliver("/game/joinprivatematch", R"({"status":0,"message":"Invalid match code"})");
    deliver("/game/joinprivatematch", R"({"status":1,"roomid":"p2","startgame":true})");
    EXPECT_EQ(calls, (std::vector<std::string>{"wrong", "right", "newuser p2"}));
}

// The match's own handlers go; those of what the server says at any connect
// (the match state, the result) stay.
TEST_F(SocketTest, FinishDropsTheMatchHandlersBeforeItsSubscribersRun) {
    std::vector<std::string> seen;
    socket.liveMatch().subscribe([&](const LiveSingleMatch& m) { seen.push_back("live " + m.metaData->at("OpCode")); });
    socket.DisconnectionEvent().subscribe([&](const Disconnection& d) {
        seen.push_back("drop " + d.data->at("leavinguid") + " " +
                       (d.data->contains("leavingsecond") ? "wait" : "gone"));
    });
    // Reads the handler count while the finish is being raised, which proves the handlers were
    // dropped before the subscribers ran and not after.
    socket.FinishMatchEvent().subscribe([&](const FinishSingleMatch& f) {
        seen.push_back("finish " + f.data->at("PlayerID") + " handlers " + std::to_string(state->handlers.size()));
    });
    socket.FindAndJoinMatch(2, 2, 0, {});
    deliver("/game/findsinglematch", R"({"roomid":"r1"})");
    socket.StartMatch(SingleMatchNewUser{{}, {}, true, "r1", {}, 0}, {{"OpCode", "101"}});

    deliver("/game/singlegamestart/singlematch", R"({"action":"singlegamestart","metaData":{"OpCode":"102"}})");
    // leavingsecond is optional: with it the subscriber notes a wait, without it the player as
    // gone.
    deliver("/game/singlegamestart/disconnecting", R"({"data":{"leavinguid":"u2","leavingsecond":"30000"}})");
    deliver("/game/singlegamestart/disconnecting", R"({"data":{"leavinguid":"u2"}})");
    deliver("/game/singlegamefinish", R"({"data":{"PlayerID":"u1"}})");
    // The live handler is gone by now, so this leaves no "live 103".
    deliver("/game/singlegamestart/singlematch", R"({"metaData":{"OpCode":"103"}})");
    EXPECT_EQ(seen, (std::vector<std::string>{"live 102", "drop u2 wait", "drop u2 gone", "finish u1 handlers 3"}));
    EXPECT_EQ(handlersOf("/game/matchstate"), 1U);
    EXPECT_EQ(handlersOf("/game/matchresult"), 1U);
    EXPECT_EQ(handlersOf("/game/refused"), 1U);
    EXPECT_FALSE(socket.IsJoinMatchEventRegister());

    // With the flag cleared a new search registers afresh, and one handler per event shows none
    // were left from the first.
    socket.FindAndJoinMatch(2, 2, 0, {});
    EXPECT_EQ(handlersOf("/game/findsinglematch"), 1U);
    EXPECT_EQ(handlersOf("/game/findsinglematch/newuser"), 1U);
}

// The server's decision and its refusal of a message of ours are heard on every connection.
TEST_F(SocketTest, TheServersResultAndRefusalReachTheirSubscribers) {
    std::vector<std::string> seen;
    socket.MatchResultEvent().subscribe([&](const MatchResult& r) {
        seen.push_back(r.roomid.value_or("") + " " + r.winner.value_or("") + " " + r.reason.value_or(""));
    });
    socket.RefusedEvent().subscribe([&](const Refusal& r) {
        seen.push_back(r.roomid.value_or("") + " " + r.reason.value_or("") + " " + r.meta_data->at("OpCode"));
    });
    // No search or start came first, so these handlers have been there since the socket was built.
    deliver("/game/matchresult",
            R"({"status":1,"action":"matchresult","roomid":"r1","winner":"u1","loser":"u2","reason":"no moves"})");
    deliver("/game/refused",
            R"({"status":0,"roomid":"r1","reason":"the match is decided","meta_data":{"OpCode":"107"}})");
    deliver("/game/refused", R"({"status":0,"roomid":7})");  // does not read: nothing
    EXPECT_EQ(seen, (std::vector<std::string>{"r1 u1 no moves", "r1 the match is decided 107"}));
}

TEST_F(SocketTest, RecordsThatDoNotReadRaiseNothing) {
    mill::log::Capture log;
    socket.FindAndJoinMatch(2, 2, 0, {});
    // In turn: empty text, text that is not JSON, JSON that is no object, a string for a flag and
    // a number for an id. One field of the wrong type rejects the whole record.
    for (const char* bad : {"", "not json", "[1]", R"({"startgame":"yes"})", R"({"roomid":7})"})
        deliver("/game/findsinglematch/newuser", bad);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.contains("/game/findsinglematch/newuser ignored"));
}

// The players may come as an object or as a string. The object loses its outer braces, the string
// is merely unescaped, and subscribers see one form either way.
TEST_F(SocketTest, OldPlayersObjectArrivesAsItsInnerText) {
    std::string players;
    socket.newUserSingleMatch().subscribe(
        [&](const SingleMatchNewUser& room) { players = room.oldplayers.value_or(""); });
    socket.FindAndJoinMatch(2, 2, 0, {});
    deliver("/game/findsinglematch/newuser", R"({"oldplayers":{"u1":"P1","u2":"P2"},"startgame":true,"roomid":"r"})");
    EXPECT_EQ(players, R"("u1":"P1","u2":"P2")");
    deliver("/game/findsinglematch/newuser", R"({"oldplayers":"\"u1\":\"P1\""})");
    EXPECT_EQ(players, R"("u1":"P1")");
}

// A session whose token a test can change.
class TokenSession final : public ISession {
public:
    std::optional<std::string> token;
    const std::optional<std::string>& AuthToken() const override { return token; }
    bool Created() const override { return false; }
    int64_t CreateTime() const override { return 0; }
    int64_t ExpireTime() const override { return 0; }
    bool IsExpired() const override { return false; }
    const TextMap& Vars() const override { return vars; }
    const std::optional<std::string>& Username() const override { return none; }
    const std::optional<std::string>& UserId() const override { return none; }
    const std::string& Message() const override { return empty; }
    const std::string& ServerMessage() const override { return empty; }
    bool isAuthenticated() const override { return true; }
    bool HasExpired(std::chrono::system_clock::time_point) const override { return false; }

private:
    // The accessors return references, so the values they give have to be members.
    TextMap vars;
    std::optional<std::string> none;
    std::string empty;
};

// auth is a function and not a stored text: it asks the session for its token at each call, so a
// token renewed between two connects is the one sent. Building the options makes no request, so a
// null HTTP client will do.
TEST(SocketOptions, AddressHandshakeAndAuthAtEveryConnect) {
    const SorvoClient client("https", "127.0.0.1", 3000, std::shared_ptr<mill::HttpClient>());
    auto session = std::make_shared<TokenSession>();
    session->token = "first";
    const mill::SocketIoOptions options = Socket::Options(client, session);
    EXPECT_EQ(options.url, "https://127.0.0.1:3000");
    ASSERT_EQ(options.query.size(), 1U);
    EXPECT_EQ(options.query[0].first, "token");
    EXPECT_EQ(options.query[0].second, Socket::HandshakeToken);
    EXPECT_EQ(options.auth(), R"({"token":"first"})");
    session->token = "second";
    EXPECT_EQ(options.auth(), R"({"token":"second"})");
    EXPECT_EQ(options.reconnectionAttempts, 2147483647);
    EXPECT_EQ(options.reconnectionDelayMs, 1000);
    EXPECT_EQ(options.reconnectionDelayMaxMs, 5000);
}

}  // namespace
}  // namespace Quorlane::Sorvo
