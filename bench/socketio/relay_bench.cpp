// Round trips of the live match over the development server (HTTPS): device
// A sends, B answers on receipt, A times the answer; 200 after a warm-up, for
// our client over a WebSocket and over long-polling and for the official
// JavaScript client over each, against one server in one run. Our sockets
// run on this thread, which drains the dispatcher without pause, so the
// figures leave out the game's frame wait.
//
//   socketio_bench            on loopback, then across a link with 40 ms
//                             round-trip delay between two network namespaces
//                             it sets up and removes (root; skipped otherwise)
//   socketio_bench --against URL CERT
//                             the four runs against the server at URL
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend/match_socket.h"
#include "backend/sorvo_client.h"
#include "dev_server.h"
#include "platform/dispatcher.h"
#include "platform/net/curl_http_client.h"

namespace {

using namespace Quorlane::Sorvo;
using Clock = std::chrono::steady_clock;
using mill::SocketIoTransport;

// Measures four sets of round trips one after another, our client and then the official one, each
// over WebSocket and then long-polling, and prints percentiles with their ratios. Our side pumps
// the dispatcher until a flag set by a callback turns true, while the official side is a node
// script that reports its times as JSON. For the delayed link the program starts itself again
// inside the client's namespace with --against, so the same comparison code serves both cases.
// Server, link and temporary folder are taken down in the reverse order of their setup.
constexpr int kWarmUp = 20;
constexpr int kRoundTrips = 200;
constexpr int kDelayMs = 40;
// The source folder is fixed when the program is built, so the scripts are found from any working
// directory.
const std::filesystem::path kBenchDir = std::filesystem::path(MILL_SOURCE_DIR) / "bench" / "socketio";

// An address together with the certificate file that the clients of either kind are given for it.
struct Server {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string certificate;

    std::string url() const { return scheme + "://" + host + ":" + std::to_string(port); }
};

// Callbacks run from drain on this thread, so the flags they set need no lock. After 20 seconds it
// throws, so a lost message ends the run with an error instead of hanging it.
void runUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > deadline) throw std::runtime_error("the server did not answer in time");
        // Yields only when nothing was waiting, and never sleeps, as a sleep would add its wake-up
        // time to the measured trips.
        if (mill::Dispatcher::main().drain() == 0) std::this_thread::yield();
    }
}

// Waits for a task by pumping the dispatcher, which lets the login be written as a plain call in
// an initializer list.
template <class T>
T await(mill::Task<T> task) {
    runUntil([&] { return task.done(); });
    return task.get();
}

std::shared_ptr<mill::HttpClient> httpClientTrusting(const Server& server) {
    return std::make_shared<mill::CurlHttpClient>(mill::CurlHttpOptions{.caFile = server.certificate});
}

// Starts from the options the game's own socket uses and changes only the transport, so that is
// the sole setting that differs between our two runs.
std::unique_ptr<mill::SocketIo> connection(const SorvoClient& client, std::shared_ptr<const ISession> session,
                                           const Server& server, SocketIoTransport transport) {
    mill::SocketIoOptions options = Socket::Options(client, std::move(session));
    options.transport = transport;
    return mill::makeSocketIo(std::move(options), httpClientTrusting(server));
}

// One logged-in player with its socket. Session is declared before socket because members are
// built in that order and the connection needs the login. The handlers capture this, so a Device
// must stay where it was built.
struct Device {
    Device(SorvoClient& client, const Server& server, const std::string& id, SocketIoTransport transport)
        : session(await(client.AuthenticateDevideIDAsync(id, true))),
          socket(connection(client, session, server, transport)) {
        socket.Connected().subscribe([this] { connected = true; });
        socket.newUserSingleMatch().subscribe([this](const SingleMatchNewUser& r) { room = r; });
        // onLive is looked up at each message, so it can be replaced after the subscription is
        // made.
        socket.liveMatch().subscribe([this](const LiveSingleMatch& m) { onLive(m.metaData->at("OpCode")); });
    }
    std::shared_ptr<ISession> session;
    Socket socket;
    bool connected = false;
    SingleMatchNewUser room;
    // Starts as a function that does nothing, since calling an empty std::function would throw if
    // a message came before the real handler is set.
    std::function<void(const std::string&)> onLive = [](const std::string&) {};
};

// Brings two devices into one match, then times pings. Each wait must finish before the next step:
// joining needs both connections, and starting uses the room records that the join delivers.
std::vector<double> ourRoundTrips(const Server& server, SocketIoTransport transport, const std::string& idPrefix) {
    SorvoClient client(server.scheme, server.host, server.port, httpClientTrusting(server));
    Device a(client, server, idPrefix + "-a", transport);
    Device b(client, server, idPrefix + "-b", transport);
    runUntil([&] { return a.connected && b.connected; });
    a.socket.FindAndJoinMatch(2, 2, 0, {});
    b.socket.FindAndJoinMatch(2, 2, 0, {});
    // Both records must show the start, because each device sends with its own room.
    runUntil([&] { return a.room.startgame && b.room.startgame; });
    a.socket.StartMatch(a.room, {{"OpCode", "101"}});
    b.socket.StartMatch(b.room, {{"OpCode", "101"}});

    bool answered = false;
    // B answers inside its callback and only to a ping, and A counts only a pong, so other live
    // messages neither cause a reply nor end a wait.
    b.onLive = [&](const std::string& op) {
        if (op == "ping") b.socket.SendLiveMatch(b.room, {{"OpCode", "pong"}});
    };
    a.onLive = [&](const std::string& op) { answered = answered || op == "pong"; };
    std::vector<double> ms;
    for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
        // Cleared before the send; left over from the trip before, it would end the wait at once.
        answered = false;
        const auto start = Clock::now();
        a.socket.SendLiveMatch(a.room, {{"OpCode", "ping"}});
        runUntil([&] { return answered; });
        // Of the indexes 0 to 219, the first 20 are dropped and 20 to 219 give the 200 samples.
        if (i >= kWarmUp) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

// The standard output of `command`; throws when it fails.
std::string output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("could not run: " + command);
    std::string text;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
    // pclose waits for the command and returns its status, so output cut short by a failing
    // command is never handed on.
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return text;
}

// Passes the script the same warm-up and trip counts as our runs use, so the two sets of figures
// have the same size.
std::vector<double> officialRoundTrips(const Server& server, const std::string& transport,
                                       const std::string& idPrefix) {
    const std::string command = "node '" + (kBenchDir / "official_relay.js").string() + "' '" + server.url() + "' '" +
                                server.certificate + "' " + transport + " " + std::to_string(kWarmUp) + " " +
                                std::to_string(kRoundTrips) + " " + idPrefix;
    const nlohmann::json result = nlohmann::json::parse(output(command));
    // A client may settle on another transport than the one asked for, so the script's own report
    // is checked before its times are used.
    if (result.at("transport") != transport)
        throw std::runtime_error("the official client ran over " + result.at("transport").get<std::string>());
    return result.at("ms").get<std::vector<double>>();
}

// Rounds to the nearest rank in a sorted copy. With 200 values, p = 0.95 gives 0.95 x 199 + 0.5 =
// 189.55, so index 189; p = 0.5 gives 100 and p = 0.99 gives 197. There must be at least one
// value.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Figures {
    double p50, p95, p99;
};

Figures figures(const std::vector<double>& ms) {
    return {percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 0.99)};
}

// The four runs against `server`, with their figures and ratios.
void compare(const Server& server, const std::string& where) {
    // The tag becomes part of the device ids, so the loopback and link runs log in as different
    // players. Any label but "loopback" counts as a link.
    const std::string tag = where == "loopback" ? "lo" : "link";
    // Entries in braces are evaluated from left to right, so the runs never overlap. Index 0 is
    // WebSocket and 1 long-polling here, in official and in names.
    const Figures ours[] = {figures(ourRoundTrips(server, SocketIoTransport::WebSocket, "bench-ws-" + tag)),
                            figures(ourRoundTrips(server, SocketIoTransport::Polling, "bench-poll-" + tag))};
    const Figures official[] = {figures(officialRoundTrips(server, "websocket", "bench-js-ws-" + tag)),
                                figures(officialRoundTrips(server, "polling", "bench-js-poll-" + tag))};
    std::printf("%d live-match round trips (A -> server -> B -> server -> A) after %d of warm-up, %s, %s\n",
                kRoundTrips, kWarmUp, server.scheme == "https" ? "HTTPS" : "HTTP", where.c_str());
    std::printf("%-28s %9s %9s %9s\n", "client", "p50 ms", "p95 ms", "p99 ms");
    const char* names[] = {"WebSocket", "long-polling"};
    for (int i = 0; i < 2; ++i) {
        std::printf("%-28s %9.2f %9.2f %9.2f\n", ("ours, " + std::string(names[i])).c_str(), ours[i].p50, ours[i].p95,
                    ours[i].p99);
        std::printf("%-28s %9.2f %9.2f %9.2f\n", ("official JS, " + std::string(names[i])).c_str(), official[i].p50,
                    official[i].p95, official[i].p99);
        // Below 1 means our client was faster.
        std::printf("%-28s %9.2f %9.2f %9.2f\n", "  ours / official", ours[i].p50 / official[i].p50,
                    ours[i].p95 / official[i].p95, ours[i].p99 / official[i].p99);
    }
    // Only WebSocket p50 and p99 decide the goal. Against an official p50 of 1.00 ms, 1.15 ms
    // meets it and 1.25 ms does not. The result is printed and leaves the exit status alone.
    const bool met = ours[0].p50 <= 1.2 * official[0].p50 && ours[0].p99 <= 1.2 * official[0].p99;
    std::printf("goal (our WebSocket p50 and p99 at most 1.2 x the official client's): %s\n\n",
                met ? "met" : "NOT met");
    std::fflush(stdout);  // before any child process shares the stream
}

void onLoopback() {
    // Lives until compare returns, so one server process serves all four runs.
    const testing::DevServer server(testing::DevServer::Mode::Https);
    compare({server.scheme(), "127.0.0.1", server.port(), server.certificate()}, "loopback");
}

// Runs `command` in the shell; true when it succeeded.
bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The development server inside the server's namespace, on its side of the link.
class LinkedServer {
public:
    // Returns only once the server has logged that it is listening, so a constructed object can be
    // connected to straight away.
    explicit LinkedServer(const std::filesystem::path& dir) : dir_(dir) {
        const std::string cert = (dir_ / "cert.pem").string();
        // The clients reach the server by its IP address, so the certificate must carry that
        // address as a subject alternative name.
        if (!shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=10.77.0.1 -addext "
                   "subjectAltName=IP:10.77.0.1 -keyout '" +
                   (dir_ / "key.pem").string() + "' -out '" + cert + "' >/dev/null 2>&1"))
            throw std::runtime_error("openssl failed");
        const std::string log = (dir_ / "server.log").string();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            const std::string main = (std::filesystem::path(MILL_SOURCE_DIR) / "server" / "src" / "main.js").string();
            const std::string data = (dir_ / "data").string();
            std::freopen(log.c_str(), "w", stdout);
            // Opened for appending, because a second "w" would empty the log that stdout has just
            // opened.
            std::freopen(log.c_str(), "a", stderr);
            // Both ip netns exec and execlp replace the running program instead of starting
            // another, so pid_ is the node process itself and the signal in stop reaches it.
            execlp("ip", "ip", "netns", "exec", "mill-bench-srv", "node", main.c_str(), "--host", "10.77.0.1", "--port",
                   "3000", "--data-dir", data.c_str(), "--cert", cert.c_str(), "--key",
                   (dir_ / "key.pem").string().c_str(), static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit leaves without running the parent's exit
            // handlers or flushing its copied output buffers.
            _exit(127);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        // The log is read again from the start every 50 ms. Until the child has created it, the
        // open fails and the text is empty, which simply means another try.
        while (Clock::now() < deadline) {
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find("listening on") != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A constructor that throws gets no destructor call, so the child has to be ended here.
        stop();
        throw std::runtime_error("the server in the namespace did not start");
    }
    ~LinkedServer() { stop(); }
    // A copy would hold the same pid and stop it a second time.
    LinkedServer(const LinkedServer&) = delete;
    LinkedServer& operator=(const LinkedServer&) = delete;

    std::string certificate() const { return (dir_ / "cert.pem").string(); }

private:
    void stop() {
        // Makes a second call harmless and keeps -1 away from kill, where it would mean every
        // process this one may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Waiting reaps the child and makes sure it has ended before the caller removes the folder
        // it writes to.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

// The four runs again from the client's namespace, across the delayed link.
void acrossDelayedLink() {
    std::string dir = (std::filesystem::temp_directory_path() / "mill-bench-link-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so dir holds the real path from here
    // on.
    if (!mkdtemp(dir.data())) throw std::runtime_error("no temporary folder");
    const std::string link = "bash '" + (kBenchDir / "delay_link.sh").string() + "' ";
    if (!shell(link + "up " + std::to_string(kDelayMs) + " '" + dir + "'")) {
        // A link that cannot be set up is a skip, not a failure: the program still exits with 0
        // after the loopback figures.
        std::printf("no delayed link (it needs root, ip and vde2's vde_switch and wirefilter): skipped\n");
        std::filesystem::remove_all(dir);
        return;
    }
    try {
        // Declared inside the try block so that the server is stopped before the link is taken
        // down and the folder removed.
        const LinkedServer server(dir);
        // Resolved in this process, since /proc/self/exe read by a later command would name that
        // command's own program.
        const std::string selfPath = std::filesystem::canonical("/proc/self/exe").string();
        // The last argument becomes the label in the heading, "40 ms round-trip link", and so also
        // selects the "link" tag.
        shell("ip netns exec mill-bench-cli '" + selfPath + "' --against https://10.77.0.1:3000 '" +
              server.certificate() + "' '" + std::to_string(kDelayMs) + " ms round-trip link'");
    } catch (const std::exception& e) {
        // Caught here and not left to main, so that the two cleanup steps below run after an error
        // as well.
        std::fprintf(stderr, "socketio_bench: %s\n", e.what());
    }
    shell(link + "down '" + dir + "'");
    std::filesystem::remove_all(dir);
}

Server parseServer(const std::string& url, const std::string& certificate) {
    std::smatch parts;
    if (!std::regex_match(url, parts, std::regex("(https?)://([^:/]+):([0-9]+)/?")))
        throw std::runtime_error("not a server URL: " + url);
    return {parts[1], parts[2], std::stoi(parts[3]), certificate};
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 4 && std::string(argv[1]) == "--against") {
            // The fourth argument is an optional label for the heading; without it the runs are
            // called "remote".
            compare(parseServer(argv[2], argv[3]), argc > 4 ? argv[4] : "remote");
            return 0;
        }
        onLoopback();
        acrossDelayedLink();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "socketio_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
