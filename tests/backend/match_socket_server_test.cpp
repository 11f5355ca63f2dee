// Two match sockets against the development server over HTTPS: matched by a
// public search, the live match relayed to both, a private code refused and
// accepted, and the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend/match_socket.h"
#include "backend/sorvo_client.h"
#include "dev_server.h"
#include "platform/dispatcher.h"
#include "test_support.h"

namespace Quorlane::Sorvo {
namespace {

using testing::await;
using testing::DevServer;

// Drains the main dispatcher until `done` holds; fails after 15 s.
void runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("condition not met in time");
        // Sleeps only when the drain did no work, so a burst of queued callbacks is handled
        // without a delay between them.
        if (mill::Dispatcher::main().drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// One device: its session, its socket and what the socket raised.
struct Device : IPrivateMatchCodes {
    // The subscriptions capture `this`, so a Device must stay where it was built. Replies to
    // public and private searches both land in `search`, and a later one overwrites the earlier.
    Device(SorvoClient& client, const DevServer& server, const std::string& id)
        : session(await(client.AuthenticateDevideIDAsync(id, true))), socket(client, session, server.httpClient()) {
        socket.SetPrivateMatchCodes(this);
        socket.Connected().subscribe([this] { ++connects; });
        socket.ReceivedFindAndJoinMatch().subscribe([this](const SingleMatch& r) { search = r; });
        socket.ReceivedCreatePrivateMatch().subscribe([this](const SingleMatch& r) { search = r; });
        socket.newUserSingleMatch().subscribe([this](const SingleMatchNewUser& r) { room = r; });
        socket.liveMatch().subscribe([this](const LiveSingleMatch& m) { live.push_back(m.metaData->at("OpCode")); });
        socket.FinishMatchEvent().subscribe(
            [this](const FinishSingleMatch& f) { finishedBy = f.data->at("PlayerID"); });
    }
    void EnterRightCode() override { codes.push_back("right"); }
    void EnterWrongCode() override { codes.push_back("wrong"); }

    // Declared before the socket because members are built in this order and the socket's
    // constructor takes the session.
    std::shared_ptr<ISession> session;
    Socket socket;
    int connects = 0;
    SingleMatch search;
    SingleMatchNewUser room;
    std::vector<std::string> live, codes;
    std::string finishedBy;
};

// Member order carries the set-up: the server is up before the client asks for its port, and the
// client exists before the devices sign in. Destruction runs the other way, so both sockets go
// before the server stops.
class SocketServerTest : public ::testing::Test {
protected:
    DevServer server{DevServer::Mode::Https};
    SorvoClient client{server.scheme(), "127.0.0.1", server.port(), server.httpClient()};
    Device a{client, server, "socket-device-a"};
    Device b{client, server, "socket-device-b"};

    void connectBoth() {
        runUntil([&] { return a.connects == 1 && b.connects == 1; });
    }
};

TEST_F(SocketServerTest, PublicMatchRelaysToBothAndFinishes) {
    connectBoth();
    a.socket.FindAndJoinMatch(2, 2, 0, {{"xtradata", "anything"}});
    // a's search has its room before b starts looking, which fixes who waits and who joins.
    runUntil([&] { return a.search.roomid.has_value(); });
    b.socket.FindAndJoinMatch(2, 2, 0, {});
    runUntil([&] { return a.room.startgame && b.room.startgame; });
    EXPECT_EQ(a.room.roomid, b.room.roomid);
    EXPECT_EQ(a.room.oldplayers, b.room.oldplayers);
    // oldplayers is text made of "id":"value" pairs, so the id is looked for with its quotes and
    // colon, as a key.
    EXPECT_NE(a.room.oldplayers->find("\"" + *a.session->UserId() + "\":"), std::string::npos);

    a.socket.StartMatch(a.room, {{"OpCode", "101"}});
    b.socket.StartMatch(b.room, {{"OpCode", "101"}});
    a.socket.SendLiveMatch(a.room, {{"OpCode", "97"}});
    a.socket.SendLiveMatch(a.room, {{"OpCode", "98"}});
    // Both hear both starts and a's two messages in the order sent, the sender included.
    // (Messages that move no stone: the server's referee refuses sets out of turn.)
    runUntil([&] { return a.live.size() == 4 && b.live.size() == 4; });
    for (const Device* d : {&a, &b}) {
        // The two 101 starts come from different connections and may fall anywhere among a's
        // messages, so they are filtered out and just the order of 97 and 98 is checked.
        std::vector<std::string> own;
        std::copy_if(d->live.begin(), d->live.end(), std::back_inserter(own),
                     [](const auto& op) { return op != "101"; });
        EXPECT_EQ(own, (std::vector<std::string>{"97", "98"}));
    }

    // Only b reports the finish; a must learn of it through the server.
    b.socket.FinishMatch(b.room, {{"PlayerID", *b.session->UserId()}});
    runUntil([&] { return !a.finishedBy.empty() && !b.finishedBy.empty(); });
    EXPECT_EQ(a.finishedBy, *b.session->UserId());
    // The finish also clears the search flag, ready for a new search.
    EXPECT_FALSE(a.socket.IsJoinMatchEventRegister());
}

TEST_F(SocketServerTest, PrivateCodeIsRefusedThenAccepted) {
    connectBoth();
    a.socket.FindAndJoinMatch(2, 2, 1, {});
    runUntil([&] { return a.search.privateMatchId.has_value(); });

    b.socket.JoinPrivateMatch("WRONG1");
    runUntil([&] { return b.codes.size() == 1; });
    EXPECT_EQ(b.codes[0], "wrong");
    // A refused code must leave b without a room.
    EXPECT_FALSE(b.room.roomid);

    b.socket.JoinPrivateMatch(*a.search.privateMatchId);
    // `codes` still holds the earlier "wrong", so the second answer makes two. The rooms are
    // waited for as well, because they are raised separately from the code's answer.
    runUntil([&] { return b.codes.size() == 2 && a.room.roomid.has_value() && b.room.roomid.has_value(); });
    EXPECT_EQ(b.codes[1], "right");
    EXPECT_EQ(a.room.roomid, b.room.roomid);
}

}  // namespace
}  // namespace Quorlane::Sorvo
