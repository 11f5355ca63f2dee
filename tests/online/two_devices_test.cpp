// Two of our games play a whole public match through the development server
// (see two_devices.h), also with the server killed mid-match and with the
// second device killed and started again.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "online/two_devices.h"

namespace mill::testing {
namespace {

// The second device: started by the tests below, never on its own.
TEST_F(TwoDevices, DISABLED_SecondDevice) {
    const char* report = std::getenv("MILL_SECOND_DEVICE_REPORT");
    ASSERT_TRUE(report) << "runs only as the second device of a two-device match";
    if (!std::getenv("MILL_SECOND_DEVICE_STARTED_AGAIN")) search();
    play(30.0);
    std::ofstream(report) << ending().dump();
}

TEST_F(TwoDevices, PlayAWholeMatchThroughTheServer) { playWholeMatch(); }

TEST_F(TwoDevices, TheServerKilledMidMatchAndStartedAgainAtOnce) {
    playWholeMatch([this](int turn, bool tapped) {
        if (tapped || turn != 3) return;
        server->kill();
        server->startAgain();
    });
}

// Started again once this device has seen the connection go: both sessions
// are resumed after a real outage.
TEST_F(TwoDevices, TheServerKilledMidMatchAndStartedAgainOnceTheLossIsSeen) {
    playWholeMatch([this](int turn, bool tapped) {
        if (tapped || turn != 5) return;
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
    playWholeMatch([this](int turn, bool tapped) {
        if (tapped || turn != 3) return;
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

// Both devices end with the same board, one result, the prize paid once and
// the counts right, on the devices and on the server.
void TwoDevices::playWholeMatch(const TurnHook& hook, const WaitHook& whileWaiting) {
    const Endings endings = playMatch(hook, whileWaiting);
    const Json& red = endings.red;
    const Json& blue = endings.blue;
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

}  // namespace mill::testing
