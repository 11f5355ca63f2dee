// Games against the rules engine (Medium and Hard) on the headless game scene:
// the human's actions reach the controller's board by coordinates, and the
// computer's moves reach the screen.
#include <gtest/gtest.h>

#include <string>

#include "game_driver.h"
#include "log_faults.h"
#include "stand_stones.h"

namespace mill::test {
namespace {

class RulesEngineGameTest : public ::testing::TestWithParam<int> {};

TEST_P(RulesEngineGameTest, HumanSetReachesTheBoardAndTheComputerSetsABlueStone) {
    GameSceneFixture game({{"GameVariation", 0}, {"Mode", GetParam()}}, 3);
    GameDriver driver(game, 3);
    Gamemanager& m = game.manager();
    AI& ai = *m.mAI;
    ASSERT_EQ(ai.currPlayer, ai.playerWhite);
    EXPECT_EQ(ai.playerBlack->getDifficulty(),
              GetParam() == 2 ? rules::Difficulties::HARDEST : rules::Difficulties::HARD);

    const Stone* head = m.BlueStones().front().get();
    game.place(5);
    const PointData& set = game.point(5);
    EXPECT_EQ(ai.field->getColorAt(set.x, set.y), rules::GameColor::WHITE);
    EXPECT_EQ(ai.playerWhite->getSetCount(), 8);
    ASSERT_TRUE(ai.isComputing());
    EXPECT_EQ(ai.currPlayer, ai.playerBlack);

    ASSERT_TRUE(driver.stepUntilApplied());
    const auto& move = ai.getCurrMove();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->getSrc(), nullptr);
    EXPECT_EQ(m.Moves(), 16);
    EXPECT_EQ(m.OpponentMovsCount(), 1);
    EXPECT_FALSE(m.Hasturn());
    EXPECT_EQ(m.BlueStones().size(), 8U);

    game.settle();
    const PointData* dest = driver.grid().At(*move->getDest());
    ASSERT_NE(dest, nullptr);
    EXPECT_TRUE(dest->IsTaken);
    EXPECT_EQ(dest->stone.get(), head);
    EXPECT_EQ(head->srcX, dest->x);
    EXPECT_EQ(head->srcY, dest->y);
    EXPECT_EQ(driver.boardDifference(), "");
    EXPECT_EQ(m.ActivePlayer(), 1);
    EXPECT_TRUE(m.Hasturn());
    EXPECT_EQ(ai.currPlayer, ai.playerWhite);
}

// Seeded games until the human and the computer have each removed a stone;
// every turn is checked by the driver.
TEST_P(RulesEngineGameTest, MovesAndRemovalsOfBothSidesKeepBoardAndScreenEqual) {
    int humanRemovals = 0, computerRemovals = 0, slides = 0;
    for (std::uint32_t seed = 1; seed <= 30 && (humanRemovals == 0 || computerRemovals == 0); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameSceneFixture game({{"GameVariation", 0}, {"Mode", GetParam()}}, seed);
        GameDriver driver(game, seed);
        const GameRecord record = driver.play();
        EXPECT_EQ(record.faults, std::vector<std::string>{});
        EXPECT_EQ(logFaults(game.app.log()), std::vector<std::string>{});
        humanRemovals += record.humanRemovals;
        computerRemovals += record.computerRemovals;
        slides += record.computerSlides;
    }
    EXPECT_GT(humanRemovals, 0);
    EXPECT_GT(computerRemovals, 0);
    EXPECT_GT(slides, 0);
}

INSTANTIATE_TEST_SUITE_P(MediumAndHard, RulesEngineGameTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& level) {
                             return level.param == 1 ? "Medium" : "Hard";
                         });

// The bot stands in for an online opponent and is played by the rules engine
// after a thinking delay of 1 to 3 seconds.
TEST(RulesEngineGameTest, BotGamesEndSoundly) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameSceneFixture game({{"GameVariation", 3}, {"Mode", 2}}, seed);
        ASSERT_TRUE(game.manager().IsBoatPlayer());
        GameDriver driver(game, seed);
        const GameRecord record = driver.play();
        EXPECT_TRUE(record.over);
        EXPECT_GT(record.computerMoves, 0);
        EXPECT_EQ(record.faults, std::vector<std::string>{});
        EXPECT_EQ(logFaults(game.app.log()), std::vector<std::string>{});
    }
}

TEST(RulesEngineGameTest, ABlockedComputerLosesAtOnceWithoutASearch) {
    GameSceneFixture game({{"GameVariation", 0}, {"Mode", 1}}, 2);
    Gamemanager& m = game.manager();
    AI* ai = m.mAI.get();
    ASSERT_NE(ai, nullptr);
    // Blue (black) on 0, 2, 4, 16, each boxed in by red (white).
    const std::initializer_list<int> blue{0, 2, 4, 16}, red{1, 3, 5, 7, 17, 23};
    standStones(game, 0, blue);
    standStones(game, 1, red);
    const auto onBoard = [&](int i, rules::GameColor color) {
        ai->field->makeSetMove(ai->field->getGameBoardPosAt(game.point(i).x, game.point(i).y), color);
    };
    for (int i : blue) onBoard(i, rules::GameColor::BLACK);
    for (int i : red) onBoard(i, rules::GameColor::WHITE);
    ai->playerWhite->setSetCount(0);
    ai->playerBlack->setSetCount(0);
    m.Arrange({.movesLeft = 0, .hasTurn = false});
    m.Switch();  // the human's turn ends: the computer is to move

    ASSERT_FALSE(ai->field->movesPossible(*ai->playerBlack)) << "the rules engine agrees";
    game.app.step(2);  // the hand-over, then the computer's turn
    EXPECT_FALSE(ai->isComputing());
    EXPECT_TRUE(m.Gameover());
    EXPECT_TRUE(game.app.showsText("You Win ..!!!"));
    EXPECT_EQ(game.settings.getInt("WinCount", 0), 1);
}

// Hard's worker is joined, Master's search is stopped: leaving mid-search ends either at once.
TEST(RulesEngineGameTest, DestroyingTheSceneMidSearchEndsTheSearch) {
    for (const int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        auto game =
            std::make_unique<GameSceneFixture>(GameSceneFixture::Stored{{"GameVariation", 0}, {"Mode", mode}}, 5);
        game->place(0);
        const AI* ai = game->manager().mAI.get();
        ASSERT_NE(ai, nullptr);
        ASSERT_TRUE(ai->isComputing());
        game->app.runtime().loadScene("GameScene");  // the old scene goes at the end of this frame
        game->app.step();
        game.reset();
    }
}

TEST(RulesEngineGameTest, MasterAnswersAHumanSetWithItsOwnSearch) {
    GameSceneFixture game({{"GameVariation", 0}, {"Mode", 3}}, 3);
    GameDriver driver(game, 3);
    AI& ai = *game.manager().mAI;
    EXPECT_EQ(ai.playerBlack->getDifficulty(), rules::Difficulties::MASTER);
    EXPECT_NE(ai.playerBlackMaster, nullptr);
    EXPECT_EQ(ai.playerBlackBrain, nullptr);
    game.place(5);
    ASSERT_TRUE(ai.isComputing());
    ASSERT_TRUE(driver.stepUntilApplied());
    ASSERT_TRUE(ai.getCurrMove());
    EXPECT_EQ(ai.getCurrMove()->getSrc(), nullptr);
    game.settle();
    EXPECT_EQ(driver.boardDifference(), "");
    EXPECT_EQ(ai.currPlayer, ai.playerWhite);
}

}  // namespace
}  // namespace mill::test
