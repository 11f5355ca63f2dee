// What the players see at the key moments: a closed mill flashes, a removed
// stone fades out, a tap on a protected stone says why nothing happens, and
// the turn timer counts its seconds, amber in the last five.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls.h"
#include "scene_ai/stand_stones.h"
#include "scene_board/game_scene_fixture.h"

namespace mill {
namespace {

using test::GameSceneFixture;

bool glows(GameSceneFixture& game, int point) {
    const Stone* s = game.stoneOn(point);
    return s && GameSceneFixture::shown(s->MillGlow);
}

// Red stands on 0 and 1 and sets on 2 (a mill); blue stands on 8, and on 12, 13, 14 (a mill).
void closeRedMill(GameSceneFixture& game) {
    test::standStones(game, 1, {0, 1});
    test::standStones(game, 0, {8, 12, 13, 14});
    game.manager().Arrange({.movesLeft = 12});
    game.place(2);
}

TEST(Feedback, AClosedMillFlashesItsThreeStones) {
    GameSceneFixture game({{"GameVariation", 1}});
    closeRedMill(game);
    for (int p : {0, 1, 2}) EXPECT_TRUE(glows(game, p)) << p;
    for (int p : {8, 12, 13, 14}) EXPECT_FALSE(glows(game, p)) << p;
    game.app.stepSeconds(1.0);
    for (int p : {0, 1, 2}) EXPECT_FALSE(glows(game, p)) << "the flash ends; " << p;
}

TEST(Feedback, ARemovedStoneFadesOutWhileItsPointIsFreeAtOnce) {
    GameSceneFixture game({{"GameVariation", 1}});
    closeRedMill(game);
    Stone* victim = game.stoneOn(8);
    ASSERT_NE(victim, nullptr);
    game.remove(8);
    EXPECT_TRUE(game.point(8).Empty());
    const SceneObject* picture = victim->spriterendere.get();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->activeSelf()) << "not gone in one frame";
    EXPECT_LT(picture->alpha, 1.0F);
    EXPECT_FALSE(GameSceneFixture::shown(victim->Selector));
    game.app.stepSeconds(0.5);
    EXPECT_FALSE(picture->activeSelf());
}

TEST(Feedback, ATapOnAProtectedStoneSaysWhyNothingHappens) {
    GameSceneFixture game({{"GameVariation", 1}});
    closeRedMill(game);
    ASSERT_FALSE(game.removableOn(13));
    game.tapStoneOn(13);
    game.app.step();
    EXPECT_EQ(game.sideOn(13), 0);
    EXPECT_TRUE(game.app.showsText("That stone stands in a mill: it is protected"));
    game.app.stepSeconds(Gamemanager::kNoticeSeconds + 0.1);
    EXPECT_TRUE(game.app.showsText("Red: Remove a blue stone"));
    EXPECT_TRUE(game.removableOn(8)) << "the removal still waits";
}

TEST(Feedback, TheTurnTimerCountsItsSecondsAndTurnsAmberInTheLastFive) {
    GameSceneFixture game({}, 1, 1.0F / 64.0F);
    Gamemanager& gm = game.manager();
    const Slider* redTimer = gm.SliderTimerBlue.get();
    ASSERT_NE(redTimer, nullptr);
    const Color normal = redTimer->colors.fill;
    struct Case {
        float used;
        const char* shows;
        bool amber;
    };
    for (const Case& c :
         {Case{10.0F, "10", false}, Case{14.5F, "6", false}, Case{15.0F, "5", true}, Case{19.5F, "1", true}}) {
        SCOPED_TRACE(c.shows);
        while (gm.CurrentTurnTime() < c.used) game.app.step();
        game.app.step();  // the readout follows the clock
        EXPECT_TRUE(game.app.isShown("SliderTimerBlue/SecondsLeft"));
        EXPECT_EQ(game.text(game.app.runtime().find("SliderTimerBlue/SecondsLeft")), c.shows);
        EXPECT_EQ(redTimer->colors.fill != normal, c.amber);
    }
}

}  // namespace
}  // namespace mill
