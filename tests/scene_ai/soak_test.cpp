// Soak: many seeded headless games per computer level in which the human
// side taps random legal actions. Each must end (by a result or the action
// limit) without a fault: no error line, no stuck turn, no desynchronised board.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "game_driver.h"
#include "log_faults.h"

namespace mill::test {
namespace {

constexpr int kGamesPerLevel = 100;

class SceneAiSoak : public ::testing::TestWithParam<int> {};

TEST_P(SceneAiSoak, RandomHumanGamesEndSoundly) {
    const auto started = std::chrono::steady_clock::now();
    int results = 0, timeOuts = 0, blockades = 0, limited = 0, removals = 0, computerMoves = 0;
    for (std::uint32_t seed = 1; seed <= kGamesPerLevel; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameSceneFixture game({{"GameVariation", 0}, {"Mode", GetParam()}}, seed);
        GameDriver driver(game, seed);
        const GameRecord record = driver.play();
        ASSERT_EQ(record.faults, std::vector<std::string>{});
        ASSERT_EQ(logFaults(game.app.log()), std::vector<std::string>{});
        results += record.over ? 1 : 0;
        timeOuts += record.timedOut ? 1 : 0;
        blockades += record.blocked ? 1 : 0;
        limited += record.over ? 0 : 1;
        removals += record.humanRemovals + record.computerRemovals;
        computerMoves += record.computerMoves;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "level %d: %d games in %.1f s: %d results (%d by time-out, %d by a blockade), %d at the action limit, %d "
        "computer moves, "
        "%d removals by the human and the engine\n",
        GetParam(), kGamesPerLevel, seconds, results, timeOuts, blockades, limited, computerMoves, removals);
    EXPECT_GT(results, kGamesPerLevel / 2);
}

INSTANTIATE_TEST_SUITE_P(HundredGamesPerLevel, SceneAiSoak, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& level) {
                             return level.param == 0 ? "Easy" : level.param == 1 ? "Medium" : "Hard";
                         });

}  // namespace
}  // namespace mill::test
