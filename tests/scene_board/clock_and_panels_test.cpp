// The turn clock (it stops when the move is made and waits while a panel
// covers the board offline) and the back key, which closes the top-most panel.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "app/widgets.h"
#include "scene_ai/stand_stones.h"
#include "scene_board/game_scene_fixture.h"
#include "scene_board/recording_online.h"

namespace mill {
namespace {

using test::GameSceneFixture;

// A power of two adds up without rounding, so clock readings built from such frames can be
// compared exactly.
constexpr float kFrame = 1.0F / 64.0F;  // frames of exactly representable length

// Steps frames until only secondsLeft of the turn remain. The clock counts up: with a 20 second
// turn and 0.25 left, the loop ends at 19.75. It has no frame limit, so the clock must be running
// when this is called, with no panel open offline.
void runClockTo(GameSceneFixture& game, float secondsLeft) {
    Gamemanager& gm = game.manager();
    while (gm.CurrentTurnTime() < gm.MaxturnTime - secondsLeft) game.app.step();
}

TEST(TurnClock, AMoveMadeInTheLastQuarterSecondLandsAndPassesTheTurn) {
    for (int variation : {0, 1}) {
        SCOPED_TRACE("variation " + std::to_string(variation));
        GameSceneFixture game({{"GameVariation", variation}}, 1, kFrame);
        Gamemanager& gm = game.manager();
        runClockTo(game, 0.25F);
        game.tapPoint(4);  // the far corner from the red reserve: a long flight
        // The stone must still be travelling here, otherwise the flight would not outlast the
        // quarter second that is left.
        ASSERT_TRUE(game.stonesBusy());
        // Against the computer, settling also runs through its reply, so red is to move again.
        // With two players it ends as soon as blue has the turn.
        game.settle();
        EXPECT_FALSE(gm.Gameover());
        EXPECT_TRUE(game.point(4).IsTaken);
        if (variation == 0) {
            EXPECT_EQ(gm.StoneCount(0), 1) << "the computer answered";
            EXPECT_EQ(gm.ActivePlayer(), 1);
        } else {
            EXPECT_EQ(gm.ActivePlayer(), 0);
            // Three frames are about 0.05 seconds, far below the 19.75 that red had used, so a
            // clock carried over from red's turn would fail.
            EXPECT_LT(gm.CurrentTurnTime(), 3 * kFrame) << "blue's turn starts with a full clock";
        }
    }
}

TEST(TurnClock, ARemovalAfterAMillGetsTheRestOfTheTurnsTime) {
    GameSceneFixture game({{"GameVariation", 1}}, 1, kFrame);
    Gamemanager& gm = game.manager();
    test::standStones(game, 1, {0, 1});
    test::standStones(game, 0, {8, 12});
    // Both sides set 18 stones in all and four already stand, so 14 are left and the match is
    // still in its setting phase.
    gm.Arrange({.movesLeft = 14});
    runClockTo(game, 5.0F);
    const float atTheTap = gm.CurrentTurnTime();
    game.tapPoint(2);  // closes 0-1-2
    game.settle();
    ASSERT_TRUE(game.removableOn(8));
    EXPECT_NEAR(gm.CurrentTurnTime(), atTheTap, kFrame) << "the flight took none of the turn's time";
    // The tap came at 15 seconds: 4.9 more make 19.9, just inside the turn, and the next 0.2 make
    // 20.1, just past it.
    game.app.stepSeconds(4.9);
    EXPECT_FALSE(gm.Gameover());
    game.app.stepSeconds(0.2);
    EXPECT_TRUE(gm.Gameover()) << "the removal had the five seconds left at the tap";
}

TEST(TurnClock, OfflineTheClockWaitsWhileTheMenuOrTheLeaveQuestionIsOpen) {
    GameSceneFixture game({}, 1, kFrame);
    Gamemanager& gm = game.manager();
    game.app.stepSeconds(2.0);
    const float before = gm.CurrentTurnTime();
    game.app.tap("MenuButton");
    // Longer than a whole turn, so a clock that kept running would have ended the game.
    game.app.stepSeconds(30.0);
    EXPECT_FALSE(gm.Gameover());
    // Exact equality, because not even the frame run by the tap that opened the menu may count.
    EXPECT_EQ(gm.CurrentTurnTime(), before);
    game.app.tap("MenuButton");
    game.app.stepSeconds(0.5);
    EXPECT_GT(gm.CurrentTurnTime(), before) << "it runs again once the menu is closed";

    game.app.pressBack();
    ASSERT_TRUE(game.app.isShown("ExitPanel"));
    // Read again because the clock has moved on since the menu closed; the reading from before the
    // menu no longer applies.
    const float atTheQuestion = gm.CurrentTurnTime();
    game.app.stepSeconds(30.0);
    EXPECT_FALSE(gm.Gameover());
    EXPECT_EQ(gm.CurrentTurnTime(), atTheQuestion);
}

TEST(TurnClock, OfflineTheClockWaitsWhileTheWindowIsHidden) {
    for (const int variation : {0, 1}) {
        GameSceneFixture game({{"GameVariation", variation}}, 1, kFrame);
        Gamemanager& gm = game.manager();
        game.app.stepSeconds(1.0);
        game.app.setWindowHidden(true);
        const float before = gm.CurrentTurnTime();
        game.app.stepSeconds(60.0);
        EXPECT_FALSE(gm.Gameover());
        EXPECT_EQ(gm.CurrentTurnTime(), before);
        game.app.setWindowHidden(false);
        game.app.stepSeconds(0.5);
        EXPECT_GT(gm.CurrentTurnTime(), before) << "it runs again once the window is shown";
    }
}

TEST(TurnClock, OnlineTheClockRunsOnUnderTheMenu) {
    // Must exist before the fixture, since loading the scene in online mode already sends the
    // start-of-play messages through it.
    test::RecordingOnline online;
    GameSceneFixture game({{"GameVariation", 2}}, 1, kFrame);
    Gamemanager& gm = game.manager();
    gm.Arrange({.clockRuns = true});  // as the online start does
    game.app.tap("MenuButton");
    game.app.stepSeconds(1.0);
    EXPECT_GT(gm.CurrentTurnTime(), 0.9F);
}

TEST(Result, ShowsOnTopOfAnOpenSettingsPanel) {
    GameSceneFixture game;
    Gamemanager& gm = game.manager();
    game.app.tap("MenuButton");
    game.app.stepSeconds(0.3);
    game.app.tap("MenuBGPanel/MenuBG/SettingButton");
    game.app.stepSeconds(0.3);
    ASSERT_TRUE(game.app.isShown("SettingsPanelOBj"));
    gm.Arrange({.side = 1});
    gm.GameOver("");  // e.g. the computer's removal while the player looks at the settings
    game.app.step();
    const SceneObject* ok = gm.OkButton.get();
    ASSERT_NE(ok, nullptr);
    // The hit test returns the object that would receive a tap there, so this shows that OK can be
    // reached although the settings were opened first.
    EXPECT_EQ(game.app.runtime().hitTest(ok->worldPosition()), ok);
    const Vec2 soundSwitch = game.app.runtime().find("SettingsPanelOBj/Settings/SoundSlider")->worldPosition();
    EXPECT_EQ(game.app.runtime().hitTest(soundSwitch), gm.BG_2D.get()) << "the result's backdrop covers the settings";
}

// The back key closes the top-most panel; with none open it asks before leaving.
TEST(BackKey, ClosesTheTopMostPanelFirst) {
    GameSceneFixture game;
    // Each press is followed by 0.3 seconds of frames, like the taps that open the panels, so the
    // checks see its finished effect.
    const auto back = [&game] {
        game.app.pressBack();
        game.app.stepSeconds(0.3);
    };
    game.app.tap("MenuButton");
    game.app.stepSeconds(0.3);
    game.app.tap("MenuBGPanel/MenuBG/SettingButton");
    game.app.stepSeconds(0.3);

    // Settings lie over the menu, so four presses walk through settings, menu, leave question and
    // back to the board. The backdrop goes with the menu and returns with the question.
    back();
    EXPECT_FALSE(game.app.isShown("SettingsPanelOBj"));
    EXPECT_TRUE(game.app.isShown("MenuBGPanel"));
    EXPECT_FALSE(game.app.isShown("ExitPanel"));
    back();
    EXPECT_FALSE(game.app.isShown("MenuBGPanel"));
    EXPECT_FALSE(game.app.isShown("BG_2D"));
    EXPECT_FALSE(game.app.isShown("ExitPanel"));
    back();
    EXPECT_TRUE(game.app.isShown("ExitPanel"));
    EXPECT_TRUE(game.app.isShown("BG_2D"));
    back();
    EXPECT_FALSE(game.app.isShown("ExitPanel")) << "as Stay";
    EXPECT_FALSE(game.app.isShown("BG_2D"));
    // Answering the question with the back key must not leave the match.
    EXPECT_EQ(game.app.runtime().activeScene(), "GameScene");
}

TEST(BackKey, ActsAsOkOnAResult) {
    GameSceneFixture game;
    Gamemanager& gm = game.manager();
    gm.Arrange({.side = 1});
    gm.GameOver("");
    game.app.pressBack();
    // The scene change is checked after two more frames, not directly after the key press.
    game.app.step(2);
    EXPECT_EQ(game.app.runtime().activeScene(), "Menu");
}

// The in-game panels look like the main menu's: red close buttons, a gold Stay, the sound and music icons,
// and each card ends below its last button without an empty lower part.
TEST(Panels, LookLikeTheMainMenus) {
    GameSceneFixture game;
    const Runtime& rt = game.app.runtime();
    // Looks up an object that must exist. A missing path throws with its name instead of
    // dereferencing null. No panel is opened first, so the lookups also have to find hidden
    // objects.
    const auto at = [&rt](const char* path) -> const SceneObject& {
        const SceneObject* o = rt.find(path);
        if (!o) throw std::invalid_argument(path);
        return *o;
    };
    for (const char* close :
         {"MenuBGPanel/MenuBG/CrossButton", "SettingsPanelOBj/Settings/CrossButton", "InfoPanel/CrossButton"})
        EXPECT_EQ(at(close).visual.fill, ui::palette::kRed) << close;
    EXPECT_EQ(at("ExitPanel/StayButton").visual.fill, ui::palette::kGold);
    EXPECT_EQ(at("SettingsPanelOBj/Settings/SoundLabel").visual.text, "\u266A  Sound");
    EXPECT_EQ(at("SettingsPanelOBj/Settings/MusicLabel").visual.text, "\u266B  Music");
    for (const auto& [card, last] : {std::pair{"MenuBGPanel/MenuBG", "MenuBGPanel/MenuBG/ExitButton"},
                                     std::pair{"SettingsPanelOBj/Settings", "SettingsPanelOBj/Settings/MusicSlider"}}) {
        // Positions are centres and y grows downwards, so half the height is added to get the
        // lower edge. A card centred at 500 with height 400 ends at 700; a last button ending at
        // 670 leaves a gap of 30, within the limit of 70.
        const float cardBottom = at(card).worldPosition().y + at(card).size.y / 2.0F;
        const float lastBottom = at(last).worldPosition().y + at(last).size.y / 2.0F;
        EXPECT_LT(cardBottom - lastBottom, 70.0F) << card;
    }
}

}  // namespace
}  // namespace mill
