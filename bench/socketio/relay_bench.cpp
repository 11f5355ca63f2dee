// Round trips of the live match over the development server on loopback
// (HTTPS, long-polling): device A sends, B answers on receipt, A times the
// answer. Both sockets run on this thread, which drains the dispatcher
// without pause, so the figures leave out the game's frame wait.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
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

namespace {

using namespace Quorlane::Sorvo;
using Clock = std::chrono::steady_clock;

// Logs in two devices on one local server, pairs them in a match and times pings that B answers
// with pongs. Everything waits through runUntil, which drains the dispatcher on this thread until
// a condition holds; the socket handlers set the flags and rooms that these conditions read. The
// order is fixed: connect, join, start the match, then measure. A wait that runs out throws, and
// main turns that into exit code 1.
constexpr int kRoundTrips = 200;

void runUntil(const std::function<bool()>& done) {
    // The 20 seconds apply to each wait separately, not to the whole run.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > deadline) throw std::runtime_error("the server did not answer in time");
        // Yields only when nothing was queued, so a waiting message is handled without a pause
        // that would show up in the timings.
        if (mill::Dispatcher::main().drain() == 0) std::this_thread::yield();
    }
}

// Turns a task into a plain call: it keeps draining until the task is done and only then takes the
// result.
template <class T>
T await(mill::Task<T> task) {
    runUntil([&] { return task.done(); });
    return task.get();
}

// The handlers capture this, so a Device must not be copied or moved. session is declared before
// socket because members are initialised in that order and the socket is built from the session.
struct Device {
    Device(SorvoClient& client, const testing::DevServer& server, const std::string& id)
        : session(await(client.AuthenticateDevideIDAsync(id, true))), socket(client, session, server.httpClient()) {
        socket.Connected().subscribe([this] { connected = true; });
        socket.newUserSingleMatch().subscribe([this](const SingleMatchNewUser& r) { room = r; });
        socket.liveMatch().subscribe([this](const LiveSingleMatch& m) { onLive(m.metaData->at("OpCode")); });
    }
    std::shared_ptr<ISession> session;
    Socket socket;
    bool connected = false;
    SingleMatchNewUser room;
    // Starts as a function that does nothing, because calling an empty std::function throws and a
    // live message may arrive before run sets its own handler.
    std::function<void(const std::string&)> onLive = [](const std::string&) {};
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    // Cuts the rank down to a whole index: of 200 values, p = 0.95 gives 189.05, so index 189, and
    // p = 0.5 gives 99.5, so index 99.
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void run() {
    testing::DevServer server(testing::DevServer::Mode::Https);
    SorvoClient client(server.scheme(), "127.0.0.1", server.port(), server.httpClient());
    Device a(client, server, "bench-a");
    Device b(client, server, "bench-b");
    runUntil([&] { return a.connected && b.connected; });
    a.socket.FindAndJoinMatch(2, 2, 0, {});
    b.socket.FindAndJoinMatch(2, 2, 0, {});
    // StartMatch is handed the room, which is filled in by the newUserSingleMatch handler, so both
    // sides must have theirs first.
    runUntil([&] { return a.room.startgame && b.room.startgame; });
    a.socket.StartMatch(a.room, {{"OpCode", "101"}});
    b.socket.StartMatch(b.room, {{"OpCode", "101"}});

    bool answered = false;
    // B answers from inside its handler, which runs while A's runUntil below is draining.
    b.onLive = [&](const std::string& op) {
        if (op == "ping") b.socket.SendLiveMatch(b.room, {{"OpCode", "pong"}});
    };
    // The "or" keeps the flag set if another message follows the pong before the condition is
    // checked again.
    a.onLive = [&](const std::string& op) { answered = answered || op == "pong"; };
    std::vector<double> ms;
    for (int i = 0; i < kRoundTrips; ++i) {
        answered = false;
        const auto start = Clock::now();
        a.socket.SendLiveMatch(a.room, {{"OpCode", "ping"}});
        runUntil([&] { return answered; });
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("%d live-match round trips (A -> server -> B -> server -> A), HTTPS long-polling on loopback\n",
                kRoundTrips);
    std::printf("median %.2f ms  p95 %.2f ms  max %.2f ms\n", percentile(ms, 0.5), percentile(ms, 0.95),
                percentile(ms, 1.0));
}

}  // namespace

int main() {
    try {
        run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "socketio_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
