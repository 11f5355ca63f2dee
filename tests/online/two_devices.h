// Two of our games, each a process of its own, playing a whole public match
// against each other through the server, driven by taps. The test's own game
// searches first (blue); it starts the test binary again as the second device
// (red), which searches second, plays red's turns and writes what it ends with
// (board, result, coins, counts, the relays it holds) to a report file.
// Killed mid-match and started again on the same data, the second device
// re-enters its match and plays it to the end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "online/online_game.h"

namespace mill::testing {

// One turn's tap: a set on `to`, or (from >= 0) a move from `from` to `to`.
struct Action {
    int side;  // 1 red, 0 blue
    int from;
    int to;
};

// Red and blue set by turns without a mill; red's first move then leaves
// blue, with nine stones, no move: blue loses by the blockade.
std::vector<Action> script();

// The second device; `again`: started again on the data of one that was killed.
pid_t startSecondDevice(int port, const std::string& certificate, const std::filesystem::path& folder, bool again);

std::string readAll(const std::filesystem::path& file);

// The server's turn as long as the devices' (see play()): no time-outs in these matches.
inline const std::vector<std::string> kLongServerTurns{"--turn-ms", "600000"};

class TwoDevices : public OnlineGame {
protected:
    TwoDevices() : OnlineGame(kLongServerTurns) {}
    explicit TwoDevices(OwnServers own) : OnlineGame(own) {}

    // How long a device waits for the other one, or for the server to be back,
    // before the match counts as frozen.
    static constexpr double kPatience = 120.0;

    // Runs before (`tapped` false) and after (true) each of this device's taps, with the turn's number.
    using TurnHook = std::function<void(int turn, bool tapped)>;
    // Runs in every frame this device waits for its turn or the result.
    using WaitHook = std::function<void()>;

    // What both devices ended with: the second device's report and this device's.
    struct Endings {
        Json red;
        Json blue;
        std::string secondDeviceLog;
    };

    // Searches on the vs-world panel, with no bot standing in however long the other device takes.
    void search();
    // From the match's start to its result: this device's taps of the script.
    void play(double startSeconds, const TurnHook& hook = {}, const WaitHook& whileWaiting = {});
    // The whole match with the second device; throws when either device waits in vain.
    Endings playMatch(const TurnHook& hook = {}, const WaitHook& whileWaiting = {});
    // The whole match, checked against the script's end: red wins by the blockade.
    void playWholeMatch(const TurnHook& hook = {}, const WaitHook& whileWaiting = {});

    // This device may tap: its turn, the stones at rest, a re-entered match's board rebuilt.
    static bool ourTurn();
    // Whether `stones` (point -> side) show `action` made.
    static bool done(const Action& action, const std::map<int, int>& stones);
    static bool stonesBusy();
    // What a device ends with, on the device and on the server.
    Json ending();

    // The second device's process and folder, while playMatch runs.
    pid_t secondDevice_ = -1;
    std::filesystem::path folder_;
};

}  // namespace mill::testing
