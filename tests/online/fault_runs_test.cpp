// Matches played through faults: two of our games (two_devices.h) play the
// scripted match while, at a moment drawn from a seed, the server is killed
// and started again (at once, after 1 s, after 60 s), the node behind HAProxy
// that holds the match or a cluster worker is killed, or the second device is
// killed and started again. Each run checks what the players would see: equal
// boards, one result (the server's decision, whichever it is), the prize paid
// once, the counts right on both devices and on the server, and every relay
// held by both devices once and in the order played.
//
// MILL_FAULT_SEED picks the moment (the same seed replays the run; 1 when
// unset). With MILL_FAULT_REPORT set, each run appends its findings there as
// one JSON line; bench/online/fault-runs.sh runs many and tabulates them. The
// node and worker runs need PostgreSQL and Redis (tools/services.sh) and HAProxy.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "online/live_relay.h"
#include "online/two_devices.h"

extern char** environ;

namespace mill::testing {
namespace {

using Quorlane::Sorvo::testing::DevServer;

enum class Fault {
    ServerRestartedAtOnce,
    ServerRestartedAfter1s,
    ServerRestartedAfter60s,
    NodeKilled,
    WorkerKilled,
    GameKilled,
};

std::string nameOf(Fault fault) {
    switch (fault) {
        case Fault::ServerRestartedAtOnce: return "ServerRestartedAtOnce";
        case Fault::ServerRestartedAfter1s: return "ServerRestartedAfter1s";
        case Fault::ServerRestartedAfter60s: return "ServerRestartedAfter60s";
        case Fault::NodeKilled: return "NodeKilled";
        case Fault::WorkerKilled: return "WorkerKilled";
        case Fault::GameKilled: return "GameKilled";
    }
    return "?";
}

bool scaled(Fault fault) { return fault == Fault::NodeKilled || fault == Fault::WorkerKilled; }

// Starts `args` (found on PATH) with `variables` added to the environment, its output going to `log`.
pid_t spawnWith(std::vector<std::string> args, std::vector<std::string> variables, const std::filesystem::path& log) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (std::string& v : variables) env.push_back(v.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&files);
    if (failed) throw std::runtime_error("could not start " + args[0]);
    return pid;
}

void runToEnd(std::vector<std::string> args, const std::filesystem::path& log) {
    int status = 0;
    waitpid(spawnWith(std::move(args), {}, log), &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("failed: see " + log.string());
}

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

bool accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool open = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return open;
}

// The scaled server: nodes sharing PostgreSQL and Redis (SORVO_DATABASE_URL,
// SORVO_REDIS_URL) and one signing key, behind HAProxy with the deployment's
// configuration, which ends TLS. Both devices come from one address, so the
// node HAProxy gives them holds the whole match.
class Deployment {
public:
    // `nodes` servers of one process each, or (workers > 0) one server of that many cluster workers.
    Deployment(int nodes, int workers) {
        std::string dir = (std::filesystem::temp_directory_path() / "mill-deployment-XXXXXX").string();
        if (!mkdtemp(dir.data())) throw std::runtime_error("no temporary folder");
        dir_ = dir;
        std::random_device random;
        std::ostringstream key;
        for (int i = 0; i < 8; ++i) key << std::hex << random();
        std::ofstream(dir_ / "signing.key") << key.str() << key.str();
        std::vector<std::string> arguments{"--database-url",     std::getenv("SORVO_DATABASE_URL"),
                                           "--redis-url",        std::getenv("SORVO_REDIS_URL"),
                                           "--redis-prefix",     "fault-" + key.str().substr(0, 12) + ":",
                                           "--signing-key-file", (dir_ / "signing.key").string()};
        arguments.insert(arguments.end(), kLongServerTurns.begin(), kLongServerTurns.end());
        if (workers > 0) arguments.insert(arguments.end(), {"--workers", std::to_string(workers)});
        for (int i = 0; i < nodes; ++i) nodes_.push_back(std::make_unique<DevServer>(DevServer::Mode::Http, arguments));
        startHaproxy();
    }

    ~Deployment() {
        if (haproxy_ > 0) {
            ::kill(haproxy_, SIGTERM);
            waitpid(haproxy_, nullptr, 0);
        }
        nodes_.clear();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Deployment(const Deployment&) = delete;
    Deployment& operator=(const Deployment&) = delete;

    int port() const { return port_; }
    std::string certificate() const { return (dir_ / "cert.pem").string(); }

    // Kills the node that holds the match (SIGKILL: no goodbye to anyone).
    void killMatchNode() {
        for (auto& node : nodes_)
            if (node->log().find(" complete: ") != std::string::npos) return node->kill();
        throw std::runtime_error("no node holds the match");
    }

    // Kills one of the cluster's workers, the `pick`th modulo their number; the primary starts another.
    void killWorker(unsigned pick) {
        const pid_t primary = nodes_.front()->pid();
        std::ifstream list("/proc/" + std::to_string(primary) + "/task/" + std::to_string(primary) + "/children");
        std::vector<pid_t> workers;
        for (pid_t pid = 0; list >> pid;) workers.push_back(pid);
        if (workers.empty()) throw std::runtime_error("the cluster has no workers");
        ::kill(workers[pick % workers.size()], SIGKILL);
    }

    std::string log() const {
        std::string text = readAll(dir_ / "haproxy.log");
        for (const auto& node : nodes_) text += node->log();
        return text;
    }

private:
    void startHaproxy() {
        const std::string cert = certificate();
        const std::string key = (dir_ / "key.pem").string();
        runToEnd({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                  "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", cert},
                 dir_ / "openssl.log");
        const auto pem = dir_ / "haproxy.pem";
        std::ofstream(pem) << readAll(cert) << readAll(key);
        port_ = freePort();
        std::vector<std::string> variables{"SORVO_BIND=127.0.0.1:" + std::to_string(port_),
                                           "SORVO_TLS_PEM=" + pem.string()};
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            variables.push_back("SORVO_NODE" + std::to_string(i + 1) +
                                "=127.0.0.1:" + std::to_string(nodes_[i]->port()));
        const auto config = std::filesystem::path(MILL_SOURCE_DIR) / "server" / "deploy" / "haproxy.cfg";
        haproxy_ = spawnWith({"haproxy", "-db", "-f", config.string()}, variables, dir_ / "haproxy.log");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!accepts(port_)) {
            if (std::chrono::steady_clock::now() > deadline || waitpid(haproxy_, nullptr, WNOHANG) == haproxy_)
                throw std::runtime_error("HAProxy did not start:\n" + readAll(dir_ / "haproxy.log"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::filesystem::path dir_;
    std::vector<std::unique_ptr<DevServer>> nodes_;
    pid_t haproxy_ = -1;
    int port_ = 0;
};

// While it lives, servers started here are the embedded default (SQLite, one
// process) whatever services the run has: the scaled mode's variables are
// taken out of the environment and put back at the end.
class EmbeddedServer {
public:
    EmbeddedServer() {
        for (const char* name : kScaled)
            if (const char* value = std::getenv(name)) {
                kept_.emplace_back(name, value);
                unsetenv(name);
            }
    }
    ~EmbeddedServer() {
        for (const auto& [name, value] : kept_) setenv(name.c_str(), value.c_str(), 1);
    }
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

private:
    static constexpr const char* kScaled[] = {"SORVO_DATABASE_URL", "SORVO_REDIS_URL"};
    std::vector<std::pair<std::string, std::string>> kept_;
};

// A script action as the relay carries it: "104:3" a red set on point 3, "103:" blue's, "105:" a move to it.
std::string relayKey(const Action& action) {
    const char* op = action.from >= 0 ? "105" : action.side == 1 ? "104" : "103";
    return std::string(op) + ":" + std::to_string(action.to);
}

class FaultRun : public TwoDevices, public ::testing::WithParamInterface<Fault> {
protected:
    FaultRun() : TwoDevices(OwnServers{}) {}

    void SetUp() override {
        if (scaled(GetParam())) {
            if (!std::getenv("SORVO_DATABASE_URL") || !std::getenv("SORVO_REDIS_URL"))
                GTEST_SKIP() << "needs PostgreSQL and Redis: run under tools/services.sh";
            if (!onPath("haproxy")) GTEST_SKIP() << "needs HAProxy (tools/setup.sh installs it)";
            deployment_ = GetParam() == Fault::NodeKilled ? std::make_unique<Deployment>(2, 0)
                                                          : std::make_unique<Deployment>(1, 2);
            port_ = deployment_->port();
            certificate_ = deployment_->certificate();
        } else {
            embedded_.emplace();
            server = std::make_unique<DevServer>(DevServer::Mode::Https, kLongServerTurns);
            port_ = server->port();
            certificate_ = server->certificate();
        }
        OnlineGame::SetUp();
    }

    void TearDown() override {
        if (!IsSkipped()) OnlineGame::TearDown();
    }

    // Runs the game for `seconds` of real time (the other device and the server go on in real time).
    void runFor(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        app.stepUntil([&] { return std::chrono::steady_clock::now() >= end; }, seconds + 1.0);
    }

    // The fault, struck on this device's turn.
    void strike(std::mt19937& draw) {
        switch (GetParam()) {
            case Fault::ServerRestartedAtOnce: return server->kill(), server->startAgain();
            case Fault::ServerRestartedAfter1s: return server->kill(), runFor(1.0), server->startAgain();
            case Fault::ServerRestartedAfter60s: return server->kill(), runFor(60.0), server->startAgain();
            case Fault::NodeKilled: return deployment_->killMatchNode();
            case Fault::WorkerKilled: return deployment_->killWorker(static_cast<unsigned>(draw()));
            case Fault::GameKilled:
                kill(secondDevice_, SIGKILL);
                waitpid(secondDevice_, nullptr, 0);
                until([] { return match().OpponentAway() || match().ResultShown(); }, "the drop seen", kPatience);
                secondDevice_ = startSecondDevice(port_, certificate_, folder_, true);
                until([] { return !match().OpponentAway(); }, "the other device back", kPatience);
                return;
        }
    }

    // The script's actions that the device's final board shows, in the order played
    // (the last, red's move, empties the point of red's first set).
    static std::vector<std::string> played(const Json& device) {
        std::map<int, int> stones;
        for (const auto& [point, side] : device["board"].items()) stones[std::stoi(point)] = side.get<int>();
        const std::vector<Action> actions = script();
        const bool all = done(actions.back(), stones);
        std::vector<std::string> expected;
        for (const Action& action : actions) {
            if (!all && !done(action, stones)) break;
            expected.push_back(relayKey(action));
        }
        return expected;
    }

    // What one device holds of the relays against the script's actions on the final board.
    static void judgeRelays(const Json& device, const std::vector<std::string>& expected, Json& report) {
        std::vector<std::string> actions;
        for (const Json& relay : device["relays"]) {
            const std::string op = relay.value("OpCode", "");
            if (op == "103" || op == "104" || op == "105") actions.push_back(op + ":" + relay.value("PointIndex", ""));
        }
        std::vector<std::string> once;
        std::set<std::string> seen;
        for (const auto& a : actions)
            if (seen.insert(a).second) once.push_back(a);
        int lost = 0;
        for (const auto& e : expected) lost += seen.contains(e) ? 0 : 1;
        report["relaysLost"] = report.value("relaysLost", 0) + lost;
        report["relaysDuplicated"] =
            report.value("relaysDuplicated", 0) + static_cast<int>(actions.size() - once.size());
        report["relaysInOrder"] = report.value("relaysInOrder", true) && once == expected;
    }

    // The findings of a finished run.
    static void judge(const Endings& endings, Json& report) {
        const Json& red = endings.red;
        const Json& blue = endings.blue;
        report["boardsEqual"] = red["board"] == blue["board"];
        const auto says = [](const Json& d, const char* word) {
            return d["result"].get<std::string>().find(word) != std::string::npos;
        };
        const bool redWon = says(red, "You Win") && says(blue, "You Lose");
        const bool blueWon = says(blue, "You Win") && says(red, "You Lose");
        report["oneResult"] = redWon != blueWon;
        report["winner"] = redWon ? "red" : blueWon ? "blue" : "none";
        report["results"] = {red["result"], blue["result"]};
        const int fee = 100;
        const std::string prized = std::to_string(kStartCoins - fee + 2 * fee);
        const std::string charged = std::to_string(kStartCoins - fee);
        const Json& winner = redWon ? red : blue;
        const Json& loser = redWon ? blue : red;
        report["serverCoins"] = {red["server"]["coin"], blue["server"]["coin"]};
        report["paidTwice"] = red["server"]["coin"] == prized && blue["server"]["coin"] == prized;
        report["paidOnce"] = winner["server"]["coin"] == prized && loser["server"]["coin"] == charged;
        bool counts = winner["wins"] == 1 && winner["losses"] == 0 && loser["wins"] == 0 && loser["losses"] == 1;
        for (const Json* each : {&red, &blue}) {
            const Json& d = *each;
            counts = counts && d["storedCoins"] == std::to_string(d["coins"].get<int>()) &&
                     d["server"]["coin"] == d["storedCoins"] &&
                     d["server"]["WinCount"] == std::to_string(d["wins"].get<int>()) &&
                     d["server"]["LooseCount"] == std::to_string(d["losses"].get<int>());
        }
        report["countsRight"] = counts;
        const std::vector<std::string> expected = played(blue);
        report["actionsPlayed"] = expected.size();
        report["playedOut"] = redWon && expected.size() == script().size();
        judgeRelays(red, expected, report);
        judgeRelays(blue, expected, report);
        report["relaysEqual"] = red["relays"] == blue["relays"];
    }

    // The findings against the official client: the peer's view is what it was relayed and told.
    static void judgeAgainstPeer(const Json& blue, const NodePeer& peer, Json& report) {
        Json relays = Json::array();  // the codes our game keeps of a match
        for (const Json& relay : peer.relays())
            if (LiveRelay::Relayed(relay.value("OpCode", ""))) relays.push_back(relay);
        const Json red{{"relays", relays}};
        const std::vector<std::string> expected = played(blue);
        report["actionsPlayed"] = expected.size();
        judgeRelays(red, expected, report);
        judgeRelays(blue, expected, report);
        report["relaysEqual"] = relays == blue["relays"];
        // The peer's board is the relays it holds: equal to ours when it holds the
        // actions our board shows, and ours shows nothing else.
        std::map<int, int> stones;
        for (const auto& [point, side] : blue["board"].items()) stones[std::stoi(point)] = side.get<int>();
        std::map<int, int> scripted;
        const std::vector<Action> actions = script();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (actions[i].from >= 0) scripted.erase(actions[i].from);
            scripted[actions[i].to] = actions[i].side;
        }
        report["boardsEqual"] = report["relaysInOrder"].get<bool>() && stones == scripted;
        const Json decided = peer.find("/game/matchresult")["data"];
        const std::string peerId = peer.find("ready")["uid"];
        const bool blueWon = blue["result"].get<std::string>().find("You Win") != std::string::npos;
        const bool blueLost = blue["result"].get<std::string>().find("You Lose") != std::string::npos;
        const bool peerWon = decided.value("winner", "") == peerId;
        report["winner"] = peerWon ? "red" : "blue";
        report["oneResult"] = (peerWon && blueLost) || (!peerWon && blueWon && decided.value("loser", "") == peerId);
        report["playedOut"] = peerWon && expected.size() == script().size();
        report["results"] = {decided, blue["result"]};
        const int fee = 100;
        const int peerStart = 500;  // the server's start balance; the peer takes no bonus
        const std::string peerCoin = peer.find("metadata")["data"].value("coin", "");
        const std::string peerPrized = std::to_string(peerStart - fee + 2 * fee);
        const std::string bluePrized = std::to_string(kStartCoins - fee + 2 * fee);
        report["serverCoins"] = {peerCoin, blue["server"]["coin"]};
        report["paidTwice"] = peerCoin == peerPrized && blue["server"]["coin"] == bluePrized;
        report["paidOnce"] = peerWon
                                 ? peerCoin == peerPrized && blue["server"]["coin"] == std::to_string(kStartCoins - fee)
                                 : peerCoin == std::to_string(peerStart - fee) && blue["server"]["coin"] == bluePrized;
        report["countsRight"] = blue["wins"] == (peerWon ? 0 : 1) && blue["losses"] == (peerWon ? 1 : 0) &&
                                blue["storedCoins"] == std::to_string(blue["coins"].get<int>()) &&
                                blue["server"]["coin"] == blue["storedCoins"] &&
                                blue["server"]["WinCount"] == std::to_string(blue["wins"].get<int>()) &&
                                blue["server"]["LooseCount"] == std::to_string(blue["losses"].get<int>());
    }

    std::string serverLog() const { return deployment_ ? deployment_->log() : server->log(); }

    // The findings to MILL_FAULT_REPORT; with MILL_FAULT_LOGS=PREFIX, the server's
    // log to PREFIX.server.log and this device's to PREFIX.game.log.
    void write(const Json& report) {
        if (const char* file = std::getenv("MILL_FAULT_REPORT"))
            std::ofstream(file, std::ios::app) << report.dump() << "\n";
        if (const char* prefix = std::getenv("MILL_FAULT_LOGS")) {
            std::ofstream(std::string(prefix) + ".server.log") << serverLog();
            std::ofstream game(std::string(prefix) + ".game.log");
            for (const auto& line : app.log().lines()) game << line.text << "\n";
        }
    }

    std::unique_ptr<Deployment> deployment_;
    std::optional<EmbeddedServer> embedded_;
};

// Where the fault strikes: on one of blue's nine turns, before its tap or a
// little after it (while the set, its hand-over or the other device's reply is
// on its way; not after blue's last, which red's winning move follows at once),
// drawn from the run's seed.
struct Moment {
    unsigned seed;
    int turn;
    bool afterTap;
    double delay;
};

Moment drawMoment(std::mt19937& draw, unsigned seed) {
    Moment m{seed, 0, std::bernoulli_distribution(0.5)(draw), 0.0};
    m.turn = std::uniform_int_distribution<int>(0, m.afterTap ? 7 : 8)(draw);
    if (m.afterTap) m.delay = std::uniform_real_distribution<double>(0.0, 0.5)(draw);
    return m;
}

unsigned runSeed() {
    const char* seed = std::getenv("MILL_FAULT_SEED");
    return seed ? static_cast<unsigned>(std::stoul(seed)) : 1U;
}

Json reportOf(Fault fault, const std::string& device, const Moment& m) {
    return {{"fault", nameOf(fault)}, {"device", device}, {"seed", m.seed},  {"turn", m.turn},
            {"afterTap", m.afterTap}, {"delay", m.delay}, {"struck", false}, {"frozen", false}};
}

void expectClean(const Json& report) {
    const std::string replay = "seed " + std::to_string(report["seed"].get<unsigned>()) + ": " + report.dump();
    EXPECT_TRUE(report["struck"]) << replay;
    EXPECT_TRUE(report["boardsEqual"]) << replay;
    EXPECT_TRUE(report["oneResult"]) << replay;
    EXPECT_FALSE(report["paidTwice"]) << replay;
    EXPECT_TRUE(report["paidOnce"]) << replay;
    EXPECT_TRUE(report["countsRight"]) << replay;
    EXPECT_EQ(report["relaysLost"], 0) << replay;
    EXPECT_EQ(report["relaysDuplicated"], 0) << replay;
    EXPECT_TRUE(report["relaysInOrder"]) << replay;
    EXPECT_TRUE(report["relaysEqual"]) << replay;
    // Every fault here is one a match survives: it ends as played.
    EXPECT_TRUE(report["playedOut"]) << replay;
}

TEST_P(FaultRun, Run) {
    std::mt19937 draw(runSeed());
    const Moment moment = drawMoment(draw, runSeed());
    Json report = reportOf(GetParam(), "game", moment);
    Endings endings;
    try {
        endings = playMatch([&](int turn, bool tapped) {
            if (turn != moment.turn || tapped != moment.afterTap) return;
            runFor(moment.delay);
            strike(draw);
            report["struck"] = true;
        });
    } catch (const std::exception& e) {
        report["frozen"] = true;
        report["error"] = e.what();
        write(report);
        FAIL() << "seed " << moment.seed << ": " << e.what() << serverLog();
    }
    judge(endings, report);
    write(report);
    expectClean(report);
}

// The same with the official client (socket.io-client, its default options)
// as the second device: it plays red's turns of the script as plain
// live-match messages, once it holds blue's hand-over, and has no catch-up
// of its own (no "108"/"109"); our game plays blue.
TEST_P(FaultRun, AgainstTheOfficialClient) {
    if (GetParam() == Fault::GameKilled) GTEST_SKIP() << "the official client is no game to start again";
    std::mt19937 draw(runSeed());
    const Moment moment = drawMoment(draw, runSeed());
    Json report = reportOf(GetParam(), "official client", moment);
    // A fresh account: the scaled runs share one database.
    auto peer = std::make_unique<NodePeer>(url(), certificate_, "fault-peer-" + std::to_string(getpid()), true);
    until([&] { return !peer->find("ready").is_null(); }, "the peer connected");
    const auto handOvers = [&] {
        int count = 0;
        for (const Json& relay : peer->relays())
            count += relay.value("OpCode", "") == "102" && relay.value("PlayerID", "") == self() ? 1 : 0;
        return count;
    };
    try {
        matchWith(*peer);
        match().MaxturnTime = 600.0F;  // the peer keeps no clock: no time-outs here
        int turn = 0;
        for (const Action& action : script()) {
            if (match().ResultShown()) break;
            if (action.side == 1) {
                until([&] { return handOvers() >= turn || match().ResultShown(); }, "the peer's turn", kPatience);
                const std::string to = std::to_string(action.to);
                if (action.from < 0)
                    peer->live({{"OpCode", "104"}, {"PointIndex", to}});
                else
                    peer->live({{"OpCode", "105"},
                                {"PointIndex", to},
                                {"StoneIndex", std::to_string(match().StoneIndex(*match().Point(action.from).stone))}});
                peer->live({{"OpCode", "102"}, {"PlayerID", uid(*peer)}});
                // Its move leaves blue no move: it claims the win, as a device of the other kind does.
                if (action.from >= 0) peer->live({{"OpCode", "107"}, {"PlayerID", uid(*peer)}});
                continue;
            }
            until([&] { return ourTurn() || match().ResultShown(); }, "our turn", kPatience);
            if (match().ResultShown()) break;
            if (turn == moment.turn && !moment.afterTap) strike(draw), report["struck"] = true;
            app.tap("Board/Point" + std::to_string(action.to));
            if (turn == moment.turn && moment.afterTap) runFor(moment.delay), strike(draw), report["struck"] = true;
            ++turn;
        }
        until([&] { return match().ResultShown(); }, "the result", kPatience);
    } catch (const std::exception& e) {
        report["frozen"] = true;
        report["error"] = e.what();
        write(report);
        FAIL() << "seed " << moment.seed << ": " << e.what() << serverLog();
    }
    const auto decided = [&] { return peer->find("/game/matchresult"); };
    until([&] { return !decided().is_null(); }, "the peer told the result", kPatience);
    peer->send({{"metadata", true}});
    until([&] { return !peer->find("metadata").is_null(); }, "the peer's metadata");
    judgeAgainstPeer(ending(), *peer, report);
    write(report);
    expectClean(report);
}

std::string faultName(const ::testing::TestParamInfo<Fault>& info) { return nameOf(info.param); }

// One run of each kind; the full counts are bench/online/fault-runs.sh's.
INSTANTIATE_TEST_SUITE_P(Sample, FaultRun,
                         ::testing::Values(Fault::ServerRestartedAtOnce, Fault::ServerRestartedAfter1s,
                                           Fault::GameKilled, Fault::NodeKilled, Fault::WorkerKilled),
                         faultName);
// A minute's outage: run by the script, not by the suite.
INSTANTIATE_TEST_SUITE_P(DISABLED_Long, FaultRun, ::testing::Values(Fault::ServerRestartedAfter60s), faultName);

}  // namespace
}  // namespace mill::testing
