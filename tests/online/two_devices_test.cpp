// Two of our games, each a process of its own, play a whole public match
// against each other through the development server, driven by taps, also
// with the server killed mid-match. The test's own game searches first
// (blue); it starts this binary again as the second device (red), which
// searches second, plays red's turns and writes what it ends with to a
// report file. Killed mid-match and started again on the same data, the
// second device re-enters its match and plays it to the end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "online/online_game.h"

extern char** environ;

namespace mill::testing {
namespace {

// One turn's tap: a set on `to`, or (from >= 0) a move from `from` to `to`.
struct Action {
    int side;  // 1 red, 0 blue
    int from;
    int to;
};

// Red and blue set by turns without a mill; red's first move then leaves
// blue, with nine stones, no move: blue loses by the blockade.
std::vector<Action> script() {
    const int red[] = {0, 4, 6, 9, 11, 13, 15, 18, 22};
    const int blue[] = {5, 10, 14, 16, 17, 19, 20, 21, 23};
    std::vector<Action> actions;
    for (int i = 0; i < 9; ++i) {
        actions.push_back({1, -1, red[i]});
        actions.push_back({0, -1, blue[i]});
    }
    actions.push_back({1, 0, 1});
    return actions;
}

class TwoDevices : public OnlineGame {
protected:
    // No time-outs here, on the server either (see play()).
    TwoDevices() : OnlineGame({"--turn-ms", "600000"}) {}

    // Searches on the vs-world panel, with no bot standing in however long the other device takes.
    void search() {
        openWorld();
        conn().matchmaking().NoMatchWaitSeconds = 600.0;
        app.tap(kPlay);
        until([&] { return conn().Match.roomid.has_value(); }, "the search answered");
    }

    // From the match's start to its result: this device's taps of the script;
    // `beforeTurn` runs before each of them with the turn's number, `whileWaiting`
    // in every frame this device waits for its turn or the result.
    void play(double startSeconds, const std::function<void(int)>& beforeTurn = {},
              const std::function<void()>& whileWaiting = {}) {
        const auto waiting = [&whileWaiting](std::function<bool()> done) {
            return [&whileWaiting, done = std::move(done)] {
                if (whileWaiting) whileWaiting();
                return done();
            };
        };
        until([] { return Gamemanager::manager && !match().CurrentplayerTurn().empty(); }, "the match started",
              startSeconds);
        match().MaxturnTime = 600.0F;  // the other process may be slow to move: no time-outs here
        const int side = match().ActivePlayer();
        int turn = 0;
        for (const Action& action : script()) {
            if (action.side != side || done(action)) continue;  // a re-entered match has played some
            until(waiting([] { return ourTurn() || match().ResultShown(); }), "our turn", 60.0);
            if (match().ResultShown()) break;  // a re-entered match the server decided meanwhile
            if (beforeTurn) beforeTurn(turn++);
            if (action.from >= 0) app.tapAt(match().Point(action.from).stone->object().worldPosition());
            app.tap("Board/Point" + std::to_string(action.to));
        }
        until(waiting([] { return match().ResultShown(); }), "the result", 60.0);
    }

    void playWholeMatch(const std::function<void(int)>& beforeTurn = {},
                        const std::function<void()>& whileWaiting = {});

    // The second device's process and folder, while playWholeMatch runs.
    pid_t secondDevice_ = -1;
    std::filesystem::path folder_;

    // This device may tap: its turn, the stones at rest, a re-entered match's board rebuilt.
    static bool ourTurn() {
        return match().CurrentplayerTurn() == self() && match().Hasturn() && !stonesBusy() && !match().Replaying();
    }

    // Whether the board shows `action` made.
    static bool done(const Action& action) {
        const auto stones = board();
        const auto to = stones.find(action.to);
        return to != stones.end() && to->second == action.side && (action.from < 0 || !stones.contains(action.from));
    }

    static bool stonesBusy() {
        for (const auto& ref : match().StoneContainer())
            if (const Stone* s = ref.get(); s && (s->StartMove || s->Isout)) return true;
        return false;
    }

    // What a device ends with, on the device and on the server.
    Json ending() {
        serverHolds("coin", session().UserCoins);
        serverHolds("WinCount", std::to_string(settings.getInt("WinCount", 0)));
        serverHolds("LooseCount", std::to_string(settings.getInt("LooseCount", 0)));
        const auto metadata = serverMetadata();
        Json stones = Json::object();
        for (const auto& [point, side] : board()) stones[std::to_string(point)] = side;
        return {{"result", text(match().InfoText)},
                {"coins", session().PlayerCoins},
                {"storedCoins", settings.getString("UserCoins")},
                {"wins", settings.getInt("WinCount", 0)},
                {"losses", settings.getInt("LooseCount", 0)},
                {"server",
                 {{"coin", *metadata.find("coin")},
                  {"WinCount", *metadata.find("WinCount")},
                  {"LooseCount", *metadata.find("LooseCount")}}},
                {"board", stones}};
    }
};

// The second device: started by the test below, never on its own.
TEST_F(TwoDevices, DISABLED_SecondDevice) {
    const char* report = std::getenv("MILL_SECOND_DEVICE_REPORT");
    ASSERT_TRUE(report) << "runs only as the second device of PlayAWholeMatchThroughTheServer";
    if (!std::getenv("MILL_SECOND_DEVICE_STARTED_AGAIN")) search();
    play(30.0);
    std::ofstream(report) << ending().dump();
}

// The second device; `again`: started again on the data of one that was killed.
pid_t startSecondDevice(int port, const std::string& certificate, const std::filesystem::path& folder, bool again) {
    std::vector<std::string> variables{"MILL_SECOND_DEVICE_PORT=" + std::to_string(port),
                                       "MILL_SECOND_DEVICE_CA=" + certificate,
                                       "MILL_SECOND_DEVICE_REPORT=" + (folder / "report.json").string(),
                                       "MILL_SECOND_DEVICE_DATA=" + (folder / "data").string()};
    if (again) variables.emplace_back("MILL_SECOND_DEVICE_STARTED_AGAIN=1");
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (std::string& v : variables) env.push_back(v.data());
    env.push_back(nullptr);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TwoDevices.DISABLED_SecondDevice";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = (folder / "device.log").string();
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, exe.c_str(), &files, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&files);
    if (failed) throw std::runtime_error("the second device did not start");
    return pid;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole match with the second device, `beforeTurn` and `whileWaiting` as in play(); both
// devices end with the same board, one result, the prize paid once and the
// counts right, on the devices and on the server.
void TwoDevices::playWholeMatch(const std::function<void(int)>& beforeTurn, const std::function<void()>& whileWaiting) {
    const auto folder = std::filesystem::temp_directory_path() / ("mill-second-device-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    folder_ = folder;
    search();
    secondDevice_ = startSecondDevice(port_, certificate_, folder, false);
    int status = -1;
    try {
        play(60.0, beforeTurn, whileWaiting);
        until([&] { return waitpid(secondDevice_, &status, WNOHANG) == secondDevice_; }, "the second device done",
              30.0);
    } catch (...) {
        kill(secondDevice_, SIGTERM);
        waitpid(secondDevice_, &status, 0);
        ADD_FAILURE() << readAll(folder / "device.log");
        std::filesystem::remove_all(folder);
        throw;
    }
    const std::string log = readAll(folder / "device.log");
    const Json red = Json::parse(readAll(folder / "report.json"), nullptr, false);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;

    const Json blue = ending();
    EXPECT_EQ(red["board"], blue["board"]) << "every set and the move applied on both devices";
    EXPECT_EQ(blue["board"].size(), 18U);
    EXPECT_EQ(red["result"], "You Win ...!!!");
    EXPECT_EQ(blue["result"], "You Lose ...!!!");
    const int fee = 100;
    EXPECT_EQ(red["coins"], kStartCoins - fee + 2 * fee);
    EXPECT_EQ(blue["coins"], kStartCoins - fee);
    for (const Json* each : {&red, &blue}) {
        const Json& d = *each;
        EXPECT_EQ(d["storedCoins"], std::to_string(d["coins"].get<int>()));
        EXPECT_EQ(d["server"]["coin"], d["storedCoins"]);
        EXPECT_EQ(d["server"]["WinCount"], std::to_string(d["wins"].get<int>()));
        EXPECT_EQ(d["server"]["LooseCount"], std::to_string(d["losses"].get<int>()));
    }
    EXPECT_EQ(red["wins"], 1);
    EXPECT_EQ(red["losses"], 0);
    EXPECT_EQ(blue["wins"], 0);
    EXPECT_EQ(blue["losses"], 1);
}

TEST_F(TwoDevices, PlayAWholeMatchThroughTheServer) { playWholeMatch(); }

TEST_F(TwoDevices, TheServerKilledMidMatchAndStartedAgainAtOnce) {
    playWholeMatch([this](int turn) {
        if (turn != 3) return;
        server->kill();
        server->startAgain();
    });
}

// Started again once this device has seen the connection go: both sessions
// are resumed after a real outage.
TEST_F(TwoDevices, TheServerKilledMidMatchAndStartedAgainOnceTheLossIsSeen) {
    playWholeMatch([this](int turn) {
        if (turn != 5) return;
        bool lost = false;
        session().socket->Closed().subscribe([&lost] { lost = true; }, this);
        server->kill();
        until([&] { return lost; }, "the loss seen");
        session().socket->Closed().unsubscribeOwner(this);
        server->startAgain();
    });
}

// The phone closed the second device's game mid-match: started again, it
// re-enters the match from the server's record, and this device's countdown ends.
TEST_F(TwoDevices, TheSecondDeviceKilledMidMatchAndStartedAgain) {
    playWholeMatch([this](int turn) {
        if (turn != 3) return;
        kill(secondDevice_, SIGKILL);
        waitpid(secondDevice_, nullptr, 0);
        until([] { return match().OpponentAway(); }, "the other device's drop seen");
        secondDevice_ = startSecondDevice(port_, certificate_, folder_, true);
        until([] { return !match().OpponentAway(); }, "the other device back", 60.0);
    });
    // The rebuilt board sent nothing again: every relay this device had was applied.
    for (const auto& line : app.log().lines())
        EXPECT_EQ(line.text.find("ignored remote"), std::string::npos) << line.text;
}

// Killed after its set went out and before its hand-over did (its stone seen
// here, its turn not yet over): started again, the second device replays its
// own set and sends the hand-over it still owed, once.
TEST_F(TwoDevices, TheSecondDeviceKilledBetweenItsSetAndItsHandOver) {
    enum { Playing, Killed, StartedAgain } stage = Playing;
    const auto redStones = [] {
        const auto stones = board();
        return std::count_if(stones.begin(), stones.end(), [](const auto& stone) { return stone.second == 1; });
    };
    playWholeMatch({}, [&] {
        if (stage == Playing && match().CurrentplayerTurn() != self() && redStones() == 4) {
            kill(secondDevice_, SIGKILL);
            waitpid(secondDevice_, nullptr, 0);
            stage = Killed;
        } else if (stage == Killed && match().OpponentAway()) {
            secondDevice_ = startSecondDevice(port_, certificate_, folder_, true);
            stage = StartedAgain;
        }
    });
    EXPECT_EQ(stage, StartedAgain);
    for (const auto& line : app.log().lines())
        EXPECT_EQ(line.text.find("ignored remote"), std::string::npos) << line.text;
}

// The winner killed as its win is shown here (its claim went out; its own
// result may or may not be counted yet): started again, the winner's game
// opens the decided match, shows the server's result on the rebuilt board and
// counts it, once; the prize is the server's, paid once.
TEST_F(TwoDevices, TheWinnerKilledAsItWinsShowsTheServersResultWhenStartedAgain) {
    bool startedAgain = false;
    playWholeMatch({}, [&] {
        if (startedAgain || !match().ResultShown()) return;
        kill(secondDevice_, SIGKILL);
        waitpid(secondDevice_, nullptr, 0);
        secondDevice_ = startSecondDevice(port_, certificate_, folder_, true);
        startedAgain = true;
    });
    EXPECT_TRUE(startedAgain);
}

}  // namespace
}  // namespace mill::testing
