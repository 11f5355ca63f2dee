/*
 * Runs one whole match between this process and a copy of the test binary started beside it.
 * playMatch searches, spawns the second process, taps this side's part of the fixed script and
 * waits for the child to exit, then gathers the child's report and this side's own ending. Both
 * processes go through the same script and play loop, each picking out the actions of its own
 * side. They share no memory: the child gets its port, certificate and paths through environment
 * variables and hands back a report and a log in a temporary folder.
 */
#include "online/two_devices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace mill::testing {

// Interleaves the two lists, red first, so the order of actions is the order of turns: red 0, blue
// 5, red 4, blue 10 and so on for 18 sets. The nineteenth action moves red's stone from 0 to 1, a
// point neither list fills.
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

pid_t startSecondDevice(int port, const std::string& certificate, const std::filesystem::path& folder, bool again) {
    std::vector<std::string> variables{"MILL_SECOND_DEVICE_PORT=" + std::to_string(port),
                                       "MILL_SECOND_DEVICE_CA=" + certificate,
                                       "MILL_SECOND_DEVICE_REPORT=" + (folder / "report.json").string(),
                                       "MILL_SECOND_DEVICE_DATA=" + (folder / "data").string()};
    if (again) variables.emplace_back("MILL_SECOND_DEVICE_STARTED_AGAIN=1");
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    // These pointers go straight into the strings of `variables`, so they are taken only after its
    // last insertion, and it must outlive the spawn.
    for (std::string& v : variables) env.push_back(v.data());
    env.push_back(nullptr);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TwoDevices.DISABLED_SecondDevice";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = (folder / "device.log").string();
    // Appending lets a device started again go on in the log of the one before it. The actions run
    // in order, so stderr is joined to stdout only once that is the file.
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

void TwoDevices::search() {
    openWorld();
    conn().matchmaking().NoMatchWaitSeconds = 600.0;
    app.tap(kPlay);
    until([&] { return conn().Match.roomid.has_value(); }, "the search answered");
}

void TwoDevices::play(double startSeconds, const TurnHook& hook, const WaitHook& whileWaiting) {
    // Wraps a condition so that whileWaiting runs ahead of each check of it, the one that ends the
    // wait included.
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
        // Skipped actions don't advance `turn`: red re-entering with its first four stones on the
        // board passes over 0, 4, 6 and 9, and its set at 11 is turn 0.
        if (action.side != side || done(action, board())) continue;  // a re-entered match has played some
        until(waiting([] { return ourTurn() || match().ResultShown(); }), "our turn", kPatience);
        if (match().ResultShown()) break;  // the server decided the match before the script's end
        if (hook) hook(turn, false);
        if (action.from >= 0) app.tapAt(match().Point(action.from).stone->object().worldPosition());
        app.tap("Board/Point" + std::to_string(action.to));
        if (hook) hook(turn, true);
        ++turn;
    }
    until(waiting([] { return match().ResultShown(); }), "the result", kPatience);
}

bool TwoDevices::ourTurn() {
    return match().CurrentplayerTurn() == self() && match().Hasturn() && !stonesBusy() && !match().Replaying();
}

// The move {1, 0, 1} counts as made once point 1 holds a red stone and point 0 is empty; a set has
// from -1, so its target alone decides.
bool TwoDevices::done(const Action& action, const std::map<int, int>& stones) {
    const auto to = stones.find(action.to);
    return to != stones.end() && to->second == action.side && (action.from < 0 || !stones.contains(action.from));
}

bool TwoDevices::stonesBusy() {
    for (const auto& ref : match().StoneContainer())
        if (const Stone* s = ref.get(); s && (s->StartMove || s->Isout)) return true;
    return false;
}

Json TwoDevices::ending() {
    serverHolds("coin", session().UserCoins);
    serverHolds("WinCount", std::to_string(settings.getInt("WinCount", 0)));
    serverHolds("LooseCount", std::to_string(settings.getInt("LooseCount", 0)));
    const auto metadata = serverMetadata();
    Json stones = Json::object();
    for (const auto& [point, side] : board()) stones[std::to_string(point)] = side;
    Json relays = Json::array();
    for (const auto& message : conn().Relays()) {
        Json entries = Json::object();
        for (const auto& [key, value] : message) entries[key] = value;
        relays.push_back(std::move(entries));
    }
    return {{"result", text(match().InfoText)},
            {"coins", session().PlayerCoins},
            {"storedCoins", settings.getString("UserCoins")},
            {"wins", settings.getInt("WinCount", 0)},
            {"losses", settings.getInt("LooseCount", 0)},
            {"server",
             {{"coin", *metadata.find("coin")},
              {"WinCount", *metadata.find("WinCount")},
              {"LooseCount", *metadata.find("LooseCount")}}},
            {"board", stones},
            {"relays", relays}};
}

TwoDevices::Endings TwoDevices::playMatch(const TurnHook& hook, const WaitHook& whileWaiting) {
    const auto folder = std::filesystem::temp_directory_path() / ("mill-second-device-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    folder_ = folder;
    search();
    secondDevice_ = startSecondDevice(port_, certificate_, folder, false);
    int status = -1;
    try {
        play(60.0, hook, whileWaiting);
        // WNOHANG returns at once while the child runs, which leaves the time limit to until.
        // secondDevice_ is read anew at each check, so a child that a hook put in its place is the
        // one waited for.
        until([&] { return waitpid(secondDevice_, &status, WNOHANG) == secondDevice_; }, "the second device done",
              kPatience);
    } catch (...) {
        kill(secondDevice_, SIGTERM);
        waitpid(secondDevice_, &status, 0);
        // The log has to be read before the folder goes, and after the child is reaped, so that
        // nothing more is written to it.
        ADD_FAILURE() << readAll(folder / "device.log");
        std::filesystem::remove_all(folder);
        throw;
    }
    // A missing or unparsable report gives a discarded value here instead of throwing, so a failed
    // child is still reported below with its log.
    Endings endings{Json::parse(readAll(folder / "report.json"), nullptr, false), ending(),
                    readAll(folder / "device.log")};
    std::filesystem::remove_all(folder);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the second device failed:\n" + endings.secondDeviceLog);
    return endings;
}

}  // namespace mill::testing
