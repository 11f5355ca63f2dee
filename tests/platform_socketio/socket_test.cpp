// The Socket.IO client against the development server (the official
// Socket.IO server package) over HTTPS on loopback, with short ping times,
// each case over a WebSocket and over long-polling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "../backend/dev_server.h"
#include "backend/session.h"
#include "log/log.h"
#include "platform/dispatcher.h"
#include "platform/net/curl_http_client.h"
#include "platform/socketio/engine_io_codec.h"
#include "platform/socketio/socket_io.h"
#include "refusing_proxy.h"

namespace mill {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using Quorlane::Sorvo::testing::DevServer;

// The tests emit kFind, kTest and kStart. The reply to a search arrives under the search's own
// name, which roundTrip waits for, and what one member emits as kStart reaches the whole room, its
// sender included, as kRelay.
const std::string kFind = "/game/findsinglematch";
const std::string kTest = "/game/test";
const std::string kNewUser = "/game/findsinglematch/newuser";
const std::string kStart = "/game/singlegamestart";
const std::string kRelay = "/game/singlegamestart/singlematch";
const std::string kDropped = "/game/singlegamestart/disconnecting";
const std::string kMatchState = "/game/matchstate";
const std::string kFindPayload = R"({"min_player":"2","max_player":"2","private_match":"0","meta_data":{}})";

// One client and what reached its main thread, in order: "connected",
// "closed" and "<event> <first argument>".
struct Peer {
    // Read afresh at each auth call, so changing it between two connects changes the user that the
    // next connect logs in as.
    std::string token;
    // Tells attempts apart: 1 after a refusal means no second try, 2 after a restart means the
    // payload was asked for again and not reused.
    int authCalls = 0;
    std::vector<std::string> seen;
    // Last member, so it is destroyed first, while the strings and lists its callbacks write to
    // still exist.
    std::unique_ptr<SocketIo> socket;

    int count(const std::string& what) const { return static_cast<int>(std::count(seen.begin(), seen.end(), what)); }

    // The arguments of every `event` received, read as JSON.
    std::vector<Json> received(const std::string& event) const {
        std::vector<Json> arguments;
        // The space after the name keeps longer names out: kFind is a prefix of kNewUser, and
        // kStart of kRelay. For kFind, 21 characters long, the JSON starts at index 22. An
        // argument that is not JSON makes the parse throw, which fails the test.
        for (const auto& line : seen)
            if (line.rfind(event + " ", 0) == 0) arguments.push_back(Json::parse(line.substr(event.size() + 1)));
        return arguments;
    }
};

// Passes requests on and keeps them, noting how many of a method were in flight at once.
class RecordingHttp final : public HttpClient {
public:
    explicit RecordingHttp(std::shared_ptr<HttpClient> inner) : inner_(std::move(inner)) {}

    // The lock covers the bookkeeping but not the inner request. Held during a long poll, it would
    // keep a POST from starting and hide the very overlap that is being counted.
    HttpResponse send(const HttpRequest& request) override {
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
            // Both maps start a new method at 0. Two overlapping GETs take the running count to 1
            // and then 2, so the peak becomes 2 and stays there when both have ended.
            mostInFlight_[request.method] = std::max(mostInFlight_[request.method], ++inFlight_[request.method]);
        }
        // Counts the request as ended on return and also when the inner client throws. It is made
        // after the block above has released the mutex, which its destructor takes again.
        struct Done {
            RecordingHttp& http;
            const std::string& method;
            ~Done() {
                std::lock_guard lock(http.mutex_);
                --http.inFlight_[method];
            }
        } done{*this, request.method};
        return inner_->send(request);
    }

    // Hands on the wrapped client's trust, so a caller that opens its own TLS connection with it
    // checks the server as the wrapped client would.
    TlsTrust tlsTrust() const override { return inner_->tlsTrust(); }

    // Returns a copy, since the client may still be adding requests while a test reads them.
    std::vector<HttpRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    int mostInFlight(const std::string& method) const {
        std::lock_guard lock(mutex_);
        // Asks count() first because at() throws for a method that was never sent; such a method
        // gives 0.
        return mostInFlight_.count(method) ? mostInFlight_.at(method) : 0;
    }

private:
    std::shared_ptr<HttpClient> inner_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> sent_;
    std::map<std::string, int> inFlight_;
    std::map<std::string, int> mostInFlight_;
};

// Becomes the end of the test's name, as in Transports/SocketIoTest.<case>/Polling, where gtest
// accepts only letters, digits and underscores.
std::string transportName(const ::testing::TestParamInfo<SocketIoTransport>& info) {
    return info.param == SocketIoTransport::WebSocket ? "WebSocket" : "Polling";
}

// How a client is made; unset members take the fixture's.
struct ClientSetup {
    std::shared_ptr<HttpClient> through = nullptr;
    Dispatcher* on = nullptr;
    // Chooses the address alone, and `url` wins over it. The token has to come from a login at the
    // same server, which is passed to login() separately.
    const DevServer* at = nullptr;
    std::string url = "";  // in place of the server's own
    int connectTimeoutMs = 1000;
};

// Holds the server, the HTTP client and the main-thread queues that a test's peers share.
// Callbacks reach a peer when pumpUntil drains its queue, so a test that stops pumping sees
// nothing new in `seen`. Peers are locals of the test body and so are gone before these members
// are.
class SocketIoFixture : public ::testing::Test {
protected:
    // First member, so it captures from before the others are built until after they are
    // destroyed.
    log::Capture logged;
    // Interval and time-out add up to the 600 ms in which a silent server has to be noticed. Tests
    // that expect a resumed session start a server of their own without `--rejoin-ms 0`.
    DevServer server{DevServer::Mode::Https, {"--ping-interval", "300", "--ping-timeout", "300", "--rejoin-ms", "0"}};
    // Has to follow `server`, whose certificate file its initializer reads.
    std::shared_ptr<HttpClient> http =
        std::make_shared<CurlHttpClient>(CurlHttpOptions{.caFile = server.certificate()});
    Dispatcher dispatcher;
    // A second main thread's queue, drained only while `drainAside` holds.
    Dispatcher aside;
    bool drainAside = true;
    // What plain TEST_F cases use; SocketIoTest replaces it with its parameter.
    SocketIoTransport transport = SocketIoTransport::WebSocket;

    static std::string url(const DevServer& at) { return at.scheme() + "://127.0.0.1:" + std::to_string(at.port()); }
    std::string url() const { return url(server); }

    // A device login's session token.
    std::string login(const std::string& deviceId, const DevServer* at = nullptr) {
        HttpRequest request;
        request.method = "POST";
        request.url = url(at ? *at : server) + "/users/loginbydeviceid?create=true&";
        request.headers = {{"Authorization", "Basic Og=="}, {"Content-Type", "application/json; charset=utf-8"}};
        request.body = Json{{"deviceid", deviceId}}.dump();
        // A reply without a token throws here, so a failed login ends the test at its cause and
        // not at a later connect.
        return Json::parse(http->send(request).body).at("token");
    }

    SocketIoOptions options(Peer& peer, const ClientSetup& setup) const {
        SocketIoOptions options;
        // An explicit url comes first, then the server in `at`, then the fixture's own.
        options.url = !setup.url.empty() ? setup.url : url(setup.at ? *setup.at : server);
        // The space and the ampersand make the value depend on escaping: unescaped, the ampersand
        // would end the parameter early. The tests expect fixed%20placeholder%20%26%20more.
        options.query = {{"token", "fixed placeholder & more"}};
        // Keeps a reference to the peer, which must therefore stay at one address for as long as
        // the client lives.
        options.auth = [&peer] {
            ++peer.authCalls;
            return Json{{"token", peer.token}}.dump();
        };
        options.connectTimeoutMs = setup.connectTimeoutMs;
        // Short delays, so that a reconnect fits well within pumpUntil's 5 seconds.
        options.reconnectionDelayMs = 100;
        options.reconnectionDelayMaxMs = 200;
        options.transport = transport;
        return options;
    }

    // A client that records the connection callbacks and `events`.
    std::unique_ptr<Peer> open(const std::string& token, const std::vector<std::string>& events = {},
                               const ClientSetup& setup = {}) {
        // On the heap because the callbacks keep its address: returning the unique_ptr moves the
        // pointer and leaves the Peer where it is.
        auto peer = std::make_unique<Peer>();
        Peer* p = peer.get();
        p->token = token;
        // The client may start connecting at once, but no queue is drained before the handlers
        // below are set, so no callback runs ahead of them.
        p->socket =
            makeSocketIo(options(*p, setup), setup.through ? setup.through : http, setup.on ? setup.on : &dispatcher);
        p->socket->onConnected([p] { p->seen.push_back("connected"); });
        p->socket->onClosed([p] { p->seen.push_back("closed"); });
        for (const auto& event : events)
            p->socket->on(event,
                          [p, event](const std::string& argument) { p->seen.push_back(event + " " + argument); });
        return peer;
    }

    // Whether the server's log comes to hold `text` (its output may lag behind what it sent).
    bool serverLogs(const std::string& text, const DevServer* at = nullptr) {
        const DevServer& of = at ? *at : server;
        // Callbacks keep running during the wait, so `seen` can grow meanwhile.
        return pumpUntil([&] { return of.log().find(text) != std::string::npos; });
    }

    // Whether the client's log comes to hold `text` at information level.
    bool clientLogs(const std::string& text) {
        return pumpUntil([&] { return logged.contains(text, log::Level::Info); });
    }

    // Runs the main thread's work until `done` holds or `limit` has passed.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        const auto deadline = Clock::now() + limit;
        // The condition is tested before the deadline, so what the last drain brought still
        // counts. If it holds at the start, nothing is drained at all: text found in the server's
        // log does not mean that "connected" is in `seen` yet.
        while (!done()) {
            if (Clock::now() > deadline) return false;
            dispatcher.drain();
            // While the flag is off, work for the second queue piles up unrun, as if that main
            // thread were busy.
            if (drainAside) aside.drain();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    void pumpFor(std::chrono::milliseconds time) {
        // The condition never holds, so this ends by the time limit, and the false it returns is
        // no failure.
        pumpUntil([] { return false; }, time);
    }

    // A search and the server's reply to it: whatever the client's main
    // thread was given before the reply has run when this returns.
    void roundTrip(Peer& peer) {
        // Counted first so that an earlier reply is not taken for this one. The peer must have
        // been opened with kFind among its events, or the wait runs out.
        const std::size_t before = peer.received(kFind).size();
        peer.socket->emit(kFind, kFindPayload);
        EXPECT_TRUE(pumpUntil([&] { return peer.received(kFind).size() > before; }));
    }

    // Two connected clients matched into one room; returns the room id.
    std::string match(Peer& a, Peer& b) {
        a.socket->emit(kFind, kFindPayload);
        // Only when a has word of a room does b search, which makes b the one who joins. Both
        // peers need kNewUser among their events.
        EXPECT_TRUE(pumpUntil([&] { return !a.received(kNewUser).empty(); }));
        b.socket->emit(kFind, kFindPayload);
        const auto started = [](const Peer& peer) {
            const auto records = peer.received(kNewUser);
            // The latest record decides, since earlier ones can come from before the room was
            // full; a record without the flag counts as not started.
            return !records.empty() && records.back().value("startgame", false);
        };
        EXPECT_TRUE(pumpUntil([&] { return started(a) && started(b); }));
        return a.received(kNewUser).back().value("roomid", "");
    }

    // relay("r", "300") gives {"meta_data":{"OpCode":"300"},"socketRoom":"r"}. The server passes
    // the inner part on under the name metaData, which is what the tests read back.
    std::string relay(const std::string& room, const std::string& opCode) {
        return Json{{"socketRoom", room}, {"meta_data", {{"OpCode", opCode}}}}.dump();
    }
};

// Every case over each transport.
class SocketIoTest : public SocketIoFixture, public ::testing::WithParamInterface<SocketIoTransport> {
protected:
    // Runs before the test body, so each client opened there gets the transport.
    SocketIoTest() { transport = GetParam(); }
};

// Runs each TEST_P twice, each time with a new fixture and so a new server.
INSTANTIATE_TEST_SUITE_P(Transports, SocketIoTest,
                         ::testing::Values(SocketIoTransport::WebSocket, SocketIoTransport::Polling), transportName);

// Reads the user id out of the token itself; a token that yields none gives an empty string.
std::string userOf(const std::string& token) {
    return Quorlane::Sorvo::Session(token, 1, std::nullopt, false).UserId().value_or("");
}

// The recorder sees the socket's own requests and not the login, which goes through `http`
// directly. That makes an empty record proof that the WebSocket case used no polling request.
TEST_P(SocketIoTest, WireCarriesTheQueryOnceTheAuthAtConnectAndAnswersPings) {
    auto recording = std::make_shared<RecordingHttp>(http);
    const auto peer = open(login("wire"), {kFind}, {.through = recording});
    ASSERT_TRUE(pumpUntil([&] { return peer->count("connected") == 1; }));
    pumpFor(800ms);  // a few pings: unanswered, the server would drop the client
    roundTrip(*peer);
    EXPECT_EQ(peer->count("closed"), 0);

    const std::vector<HttpRequest> sent = recording->sent();
    if (transport == SocketIoTransport::WebSocket) {
        EXPECT_TRUE(sent.empty()) << "the session opens over the WebSocket and stays there";
        EXPECT_TRUE(logged.contains("session open with " + url() + " over WebSocket", log::Level::Info));
        return;
    }
    // The handshake, the POST with the auth and two pongs already make four, before any poll is
    // counted.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0].url, url() + "/socket.io/?EIO=4&transport=polling&token=fixed%20placeholder%20%26%20more");
    std::vector<std::string> posted;
    // Starts after the handshake: the query belongs to that request alone, while the later ones
    // name the session it opened.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].url.find("token="), std::string::npos) << sent[i].url;
        EXPECT_NE(sent[i].url.find("&sid="), std::string::npos) << sent[i].url;
        if (sent[i].method == "POST") posted.push_back(sent[i].body);
    }
    ASSERT_FALSE(posted.empty());
    // 4 is the Engine.IO message type and 0 the Socket.IO connect type, followed by the auth as
    // JSON.
    EXPECT_EQ(posted[0], "40" + Json({{"token", peer->token}}).dump());
    // A body of "3" is a lone pong. Pings about 300 ms apart put at least two into the 800 ms of
    // waiting.
    EXPECT_GE(std::count(posted.begin(), posted.end(), "3"), 2);
    // One body can hold several packets, so each is decoded. In this protocol version the server
    // pings and the client answers.
    for (const auto& body : posted)
        for (const auto& packet : engineio::decodePayload(body))
            EXPECT_NE(packet.type, engineio::PacketType::Ping) << "a ping was sent: " << body;
    // Exactly 1 says that the method was used and never overlapped itself. Two POSTs at once could
    // arrive in the wrong order, and an Engine.IO server ends a session that polls twice at the
    // same time.
    EXPECT_EQ(recording->mostInFlight("GET"), 1);
    EXPECT_EQ(recording->mostInFlight("POST"), 1);
}

TEST_P(SocketIoTest, MatchedClientsReceiveEveryRelayedMessageInOrder) {
    const auto a = open(login("relay-a"), {kNewUser, kRelay});
    const auto b = open(login("relay-b"), {kNewUser, kRelay});
    ASSERT_TRUE(pumpUntil([&] { return a->socket->connected() && b->socket->connected(); }));
    const std::string room = match(*a, *b);
    ASSERT_FALSE(room.empty());

    // Codes of no live-match message: the server's referee lets them pass in any order.
    for (int i = 0; i < 5; ++i) {
        // The first digit names the sender: a sends 300 to 304 and b 200 to 202, so each member is
        // to receive 5 + 3 = 8.
        a->socket->emit(kStart, relay(room, std::to_string(300 + i)));
        if (i < 3) b->socket->emit(kStart, relay(room, std::to_string(200 + i)));
    }
    ASSERT_TRUE(pumpUntil([&] { return a->received(kRelay).size() == 8 && b->received(kRelay).size() == 8; }));
    const auto codes = [](const Peer& peer, char sender) {
        std::vector<std::string> fromSender;
        for (const auto& record : peer.received(kRelay)) {
            const std::string code = record["metaData"]["OpCode"];
            if (code[0] == sender) fromSender.push_back(code);
        }
        return fromSender;
    };
    // Each sender's own order is fixed, but how the two mix is not, so the codes are compared per
    // sender.
    EXPECT_EQ(codes(*a, '3'), (std::vector<std::string>{"300", "301", "302", "303", "304"}));
    EXPECT_EQ(codes(*a, '2'), (std::vector<std::string>{"200", "201", "202"}));
    EXPECT_EQ(a->received(kRelay), b->received(kRelay));  // one order for the whole room
}

TEST_P(SocketIoTest, EmitsMadeBeforeTheConnectArriveInOrder) {
    const auto peer = open(login("early"));
    for (const char* text : {"first", "second", "third"}) peer->socket->emit(kTest, text);
    // Checked before any pumping, to make sure that the emits did come before the connect.
    ASSERT_FALSE(peer->socket->connected());
    ASSERT_TRUE(serverLogs(": third"));
    const std::string log = server.log();
    // A missing line fails as well: find() then gives npos, the largest value, which is less than
    // nothing. The wait above has already shown that the third is there.
    EXPECT_LT(log.find(": first"), log.find(": second"));
    EXPECT_LT(log.find(": second"), log.find(": third"));
    pumpUntil([&] { return !peer->seen.empty(); });  // the server may log before the callback is drained
    EXPECT_EQ(peer->seen, std::vector<std::string>{"connected"});
}

TEST_P(SocketIoTest, PacketsOverTheServersLimitAreLeftOutAndTheRestArrive) {
    const auto peer = open(login("oversized"));
    // The large text of 66560 characters stands between two small ones. If it blocked the queue,
    // small-2 would not arrive; if it cost the connection, `seen` would hold more than one
    // "connected".
    for (const std::string& text : {std::string("small-1"), std::string(65 * 1024, 'x'), std::string("small-2")})
        peer->socket->emit(kTest, text);
    ASSERT_FALSE(peer->socket->connected());
    ASSERT_TRUE(serverLogs(": small-2"));
    EXPECT_TRUE(logged.contains("over the server's limit; not sent", log::Level::Error));
    pumpUntil([&] { return !peer->seen.empty(); });
    EXPECT_EQ(peer->seen, std::vector<std::string>{"connected"});
}

TEST_P(SocketIoTest, RefusedTokenClosesWithoutReconnecting) {
    const auto peer = open("not-a-token");
    ASSERT_TRUE(pumpUntil([&] { return peer->count("closed") == 1; }));
    // Logged as the connection's worker ends: no attempt can follow.
    ASSERT_TRUE(clientLogs("does not reconnect to " + url()));
    // Runs whatever was still queued when the worker ended, so a second "closed" or a late
    // "connected" would show in `seen`.
    dispatcher.drain();
    EXPECT_EQ(peer->seen, std::vector<std::string>{"closed"});
    EXPECT_EQ(peer->authCalls, 1);
    EXPECT_FALSE(peer->socket->connected());
    EXPECT_TRUE(serverLogs("socket refused: Invalid token"));
}

TEST_P(SocketIoTest, AfterAServerRestartItReconnectsWithTheCurrentTokenAndSendsWhatWaited) {
    const auto peer = open(login("restart-a"), {kNewUser});
    ASSERT_TRUE(pumpUntil([&] { return peer->socket->connected(); }));
    const std::string otherToken = login("restart-b");
    peer->token = otherToken;  // the session changed meanwhile
    // Emitted on the main thread while it sees the connection down.
    peer->socket->onClosed([p = peer.get()] {
        p->seen.push_back("closed");
        for (const char* text : {"during-1", "during-2", "during-3"}) p->socket->emit(kTest, text);
    });
    server.restart();
    ASSERT_TRUE(pumpUntil([&] { return peer->count("connected") == 2; }));
    EXPECT_EQ(peer->seen, (std::vector<std::string>{"connected", "closed", "connected"}));
    EXPECT_EQ(peer->authCalls, 2);

    ASSERT_TRUE(serverLogs(": during-3"));
    const std::string log = server.log();
    EXPECT_LT(log.find(": during-1"), log.find(": during-2"));
    EXPECT_LT(log.find(": during-2"), log.find(": during-3"));
    // What waited is sent under the login of the new connection: the server names the second user,
    // though the emits were made before that login.
    EXPECT_NE(log.find("/game/test from " + userOf(otherToken) + ": during-1"), std::string::npos);
    peer->socket->emit(kFind, kFindPayload);
    ASSERT_TRUE(pumpUntil([&] { return !peer->received(kNewUser).empty(); }));
    EXPECT_EQ(peer->received(kNewUser).front()["newuser"], userOf(otherToken));
}

// Both members resume their sessions after a restart: what was relayed while
// either was away arrives once, in the room's order, and no match state is
// needed.
TEST_P(SocketIoTest, AfterAServerRestartBothResumeTheirSessionsAndGetWhatTheyMissedOnce) {
    // Its own server, since the fixture's runs with `--rejoin-ms 0`. The logins have to go to this
    // one too.
    DevServer keeping(DevServer::Mode::Http, {"--ping-interval", "300", "--ping-timeout", "300"});
    const auto a = open(login("resume-a", &keeping), {kNewUser, kRelay, kMatchState}, {.at = &keeping});
    const auto b = open(login("resume-b", &keeping), {kNewUser, kRelay, kMatchState}, {.at = &keeping});
    ASSERT_TRUE(pumpUntil([&] { return a->socket->connected() && b->socket->connected(); }));
    const std::string room = match(*a, *b);
    // Delivered to both before the restart, so a resume that replayed too much would show as a
    // second "1".
    a->socket->emit(kStart, relay(room, "1"));
    ASSERT_TRUE(pumpUntil([&] { return a->received(kRelay).size() == 1 && b->received(kRelay).size() == 1; }));

    // b relays the moment it is back, whether or not a is.
    b->socket->onConnected([&] {
        b->seen.push_back("connected");
        for (const char* code : {"2", "3"}) b->socket->emit(kStart, relay(room, code));
    });
    for (Peer* peer : {a.get(), b.get()}) peer->socket->onCaughtUp([peer] { peer->seen.push_back("caught up"); });
    keeping.restart();
    ASSERT_TRUE(pumpUntil([&] { return a->count("caught up") == 1 && b->count("caught up") == 1; }));
    EXPECT_TRUE(a->socket->recovered());
    EXPECT_TRUE(b->socket->recovered());
    // Sent after both have caught up, so it has to come last in both lists.
    a->socket->emit(kStart, relay(room, "4"));
    // Waits for at least 4, not exactly 4, and leaves a duplicate to the exact comparison of the
    // codes below.
    ASSERT_TRUE(pumpUntil([&] { return a->received(kRelay).size() >= 4 && b->received(kRelay).size() >= 4; }));

    const auto codes = [](const Peer& peer) {
        std::vector<std::string> out;
        for (const auto& record : peer.received(kRelay)) out.push_back(record["metaData"]["OpCode"]);
        return out;
    };
    EXPECT_EQ(codes(*a), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(codes(*b), codes(*a));
    EXPECT_TRUE(a->received(kMatchState).empty());
    EXPECT_TRUE(b->received(kMatchState).empty());
    if (transport == SocketIoTransport::WebSocket) {
        int sessions = 0;
        for (const auto& line : logged.lines()) {
            if (line.text.find("session open with") == std::string::npos) continue;
            ++sessions;
            EXPECT_NE(line.text.find("over WebSocket"), std::string::npos) << line.text;
        }
        // Two clients, each with one open and one resume, make four log lines.
        EXPECT_EQ(sessions, 4) << "each opened and resumed its session straight over a WebSocket";
    }
}

// A client whose session cannot be resumed (here: another user's token)
// connects afresh and is told so.
TEST_P(SocketIoTest, AReconnectWithAnotherUsersTokenDoesNotResume) {
    DevServer keeping(DevServer::Mode::Http, {"--ping-interval", "300", "--ping-timeout", "300"});
    const auto a = open(login("fresh-a", &keeping), {kNewUser}, {.at = &keeping});
    const auto b = open(login("fresh-b", &keeping), {kNewUser}, {.at = &keeping});
    ASSERT_TRUE(pumpUntil([&] { return a->socket->connected() && b->socket->connected(); }));
    match(*a, *b);
    // Only a changes user. b goes through the same restart with its own token and does resume,
    // which shows that the token makes the difference and not the server.
    a->token = login("fresh-c", &keeping);
    keeping.restart();
    ASSERT_TRUE(pumpUntil([&] { return a->count("connected") == 2 && b->count("connected") == 2; }));
    EXPECT_FALSE(a->socket->recovered());
    EXPECT_TRUE(b->socket->recovered());
}

// The sending round shows that the client's own traffic does not pass for a sign of life from the
// server.
TEST_P(SocketIoTest, SilentServerIsNoticedWithinThePingWindowWhetherIdleOrSending) {
    for (const bool sending : {false, true}) {
        SCOPED_TRACE(sending ? "sending" : "idle");
        const auto peer = open(login(sending ? "frozen-sending" : "frozen-idle"));
        ASSERT_TRUE(pumpUntil([&] { return peer->socket->connected(); }));
        // The server stops answering but its connections are not closed, so the client has just
        // the missing pings to go by.
        server.pause();
        // Within a few ping windows (600 ms), long before any request would time out (6 s).
        const auto start = Clock::now();
        auto nextEmit = start;
        const bool noticed = pumpUntil(
            [&] {
                if (sending && Clock::now() >= nextEmit) {
                    peer->socket->emit(kTest, "while frozen");
                    // Advances from the planned time and not from now, so a slow pass is made up
                    // for and the rate stays near one emit per 20 ms.
                    nextEmit += 20ms;
                }
                return peer->count("closed") == 1;
            },
            3s);
        // Comes before the assertion, so that a failed round does not leave the server paused.
        server.resume();
        ASSERT_TRUE(noticed);
        EXPECT_TRUE(pumpUntil([&] { return peer->count("connected") == 2; }));
    }
}

// The first ping is due after 1200 ms, three times the connect time-out of 400 ms. A client that
// applied that time-out to an open session would drop it and connect again, and "connected" would
// then count 2.
TEST_P(SocketIoTest, QuietServerThatPingsLaterThanTheConnectTimeOutKeepsTheConnection) {
    const DevServer slow(DevServer::Mode::Http, {"--ping-interval", "1200", "--ping-timeout", "600"});
    const auto peer = open(login("quiet", &slow), {kFind}, {.at = &slow, .connectTimeoutMs = 400});
    ASSERT_TRUE(pumpUntil([&] { return peer->socket->connected(); }));
    pumpFor(1600ms);  // past the connect time-out and the first ping
    roundTrip(*peer);
    EXPECT_EQ(peer->count("connected"), 1);
    EXPECT_EQ(peer->count("closed"), 0);
}

TEST_P(SocketIoTest, CloseIsPromptTellsTheServerAndRunsNothingAfterwards) {
    // a gets the second queue, so its callbacks can be held back while b's keep running.
    const auto a = open(login("close-a"), {kNewUser, kRelay}, {.on = &aside});
    const auto b = open(login("close-b"), {kNewUser, kRelay, kDropped});
    ASSERT_TRUE(pumpUntil([&] { return a->socket->connected() && b->socket->connected(); }));
    const std::string room = match(*a, *b);
    // From here on a's callbacks stay queued. The relays below are then delivered to its queue but
    // unhandled when close() is called.
    drainAside = false;
    for (int i = 0; i < 3; ++i) b->socket->emit(kStart, relay(room, std::to_string(i)));
    ASSERT_TRUE(pumpUntil([&] { return aside.pending(); }));  // relays wait for a's handlers
    const auto seenBefore = a->seen;

    const auto start = Clock::now();
    a->socket->close();
    const auto closeTook = Clock::now() - start;
    EXPECT_FALSE(a->socket->connected());
    // Pumps for b alone, as the second queue is still held back.
    pumpUntil([&] { return !b->received(kDropped).empty(); });
    // Now the relays queued before the close get their turn; they must not reach the handlers.
    aside.drain();
    EXPECT_EQ(a->seen, seenBefore);
    EXPECT_EQ(b->received(kDropped).at(0)["data"]["leavinguid"], userOf(a->token));
    EXPECT_TRUE(serverLogs("disconnected (client namespace disconnect)"));
    EXPECT_LT(closeTook, 500ms);  // it sends the goodbye in the background

    const auto destroyStart = Clock::now();
    // b was never closed, so its destructor has to break off whatever its connection is waiting
    // for.
    b->socket.reset();  // open, with a poll or a read in flight
    EXPECT_LT(Clock::now() - destroyStart, 2s);
}

// Refusals of WebSockets seen at a proxy: an HTTP error and a connection
// closed unanswered, to every WebSocket or to direct opens only. The direct
// open carries the query; the session then opens over long-polling and moves
// to a WebSocket where the upgrade goes through. After a session that could
// not upgrade, the next starts with long-polling.
TEST_F(SocketIoFixture, RefusedWebSocketFallsBackToLongPolling) {
    using Refuses = testing::UpgradeRefusingProxy::Refuses;
    DevServer plain(DevServer::Mode::Http, {"--ping-interval", "300", "--ping-timeout", "300"});
    const std::string forbidden = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* what;
        std::string refusal;
        Refuses refuses;
        const char* outcome;
        // 2 counts the direct open and the later upgrade; 1 is the direct open alone, the upgrade
        // having gone through.
        int refused;
        bool reconnectsDirectly;
    };
    const Case cases[] = {
        {"403 to every WebSocket", forbidden, Refuses::EveryWebSocket, "stays on long-polling", 2, false},
        {"closed at every WebSocket", "", Refuses::EveryWebSocket, "stays on long-polling", 2, false},
        {"403 to direct opens", forbidden, Refuses::DirectOpens, "upgraded to WebSocket", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::UpgradeRefusingProxy proxy(plain.port(), c.refusal, c.refuses);
        // Drops the previous case's lines, which would otherwise satisfy the log checks below at
        // once.
        logged.clear();
        // The login goes straight to the server; the socket's traffic takes the way through the
        // proxy.
        const auto peer =
            open(login(c.what, &plain), {kFind}, {.url = "http://127.0.0.1:" + std::to_string(proxy.port())});
        ASSERT_TRUE(pumpUntil([&] { return peer->socket->connected(); }));
        EXPECT_TRUE(clientLogs("could not open a WebSocket"));
        EXPECT_TRUE(clientLogs(c.outcome));
        EXPECT_EQ(proxy.refused(), c.refused);
        const std::vector<std::string> targets = proxy.webSocketTargets();
        // First the direct open, then the upgrade of the session that long-polling opened. The
        // second names that session and no longer carries the query.
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_EQ(targets[0], "/socket.io/?EIO=4&transport=websocket&token=fixed%20placeholder%20%26%20more");
        EXPECT_THAT(targets[1], ::testing::StartsWith("/socket.io/?EIO=4&transport=websocket&sid="));
        pumpFor(700ms);  // pings answered over what the session settled on
        roundTrip(*peer);
        EXPECT_EQ(peer->seen.front(), "connected");
        EXPECT_EQ(peer->count("closed"), 0);

        plain.restart();
        ASSERT_TRUE(pumpUntil([&] { return peer->count("connected") == 2; }));
        // A target without a sid is a direct open, and the first session made one. A higher count
        // after the restart means the client tried a WebSocket first again, as it should after an
        // upgrade that worked.
        const auto directOpens = std::ranges::count_if(proxy.webSocketTargets(), [](const std::string& target) {
            return target.find("&sid=") == std::string::npos;
        });
        EXPECT_EQ(directOpens > 1, c.reconnectsDirectly) << directOpens << " direct opens";
    }
}

// The listener accepts and never answers, so both handshakes run into the time-out: about 500 + 50
// + 500 ms until onClosed, well within the 5 second limit.
TEST(SocketIoLifetimeTest, HandshakesThatTimeOutEndOnceTheAttemptsRunOut) {
    Quorlane::Sorvo::testing::SilentListener silent;
    Dispatcher dispatcher;
    auto recording = std::make_shared<RecordingHttp>(std::make_shared<CurlHttpClient>());
    SocketIoOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(silent.port());
    options.connectTimeoutMs = 500;
    options.reconnectionAttempts = 1;
    options.reconnectionDelayMs = 50;
    // Declared before the socket, whose callback refers to it, and so destroyed after it.
    int closed = 0;
    auto socket = makeSocketIo(options, recording, &dispatcher);
    socket->onClosed([&] { ++closed; });
    const auto deadline = Clock::now() + 5s;
    while (closed == 0 && Clock::now() < deadline) {
        dispatcher.drain();
        std::this_thread::sleep_for(5ms);
    }
    // The callback comes once the attempts ran out: nothing follows it.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(recording->sent().size(), 2u);  // the first handshake and one more
}

TEST(SocketIoLifetimeTest, DestructionDoesNotWaitForASilentServer) {
    Quorlane::Sorvo::testing::SilentListener silent;
    Dispatcher dispatcher;
    SocketIoOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(silent.port());
    bool called = false;
    auto socket = makeSocketIo(options, std::make_shared<CurlHttpClient>(), &dispatcher);
    socket->onClosed([&] { called = true; });
    // Destroying the socket before its connection is accepted would not test a request in flight.
    // Nothing is drained here, so no callback can run yet.
    const auto deadline = Clock::now() + 5s;
    while (silent.accepted() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(silent.accepted(), 1);  // the handshake waits for a reply
    const auto start = Clock::now();
    socket.reset();
    EXPECT_LT(Clock::now() - start, 2s);  // the handshake alone may wait 20 s
    // Runs anything the client had queued: a callback must not fire once the client is gone.
    dispatcher.drain();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace mill
