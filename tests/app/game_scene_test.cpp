/*
 * Drives the game scene through the same taps a player makes and checks the settings switches, the
 * exit question and the way out after a result. A fixture starts each match, optionally with
 * stored settings, and time passes only when a test steps the app. Panels need such steps after a
 * tap before the next one can be pressed. The switches are checked in three places: what is shown,
 * what is stored, and whether the scene's audio source is muted.
 */
#include <gtest/gtest.h>

#include <string>

#include "menu/switch_look.h"
#include "platform/audio.h"
#include "scene/ui/gamescene_setting.h"
#include "scene_board/game_scene_fixture.h"

namespace mill {
namespace {

using test::GameSceneFixture;

// A missing source counts as muted, so an expectation of false also proves that the source exists.
bool muted(const Gamemanager& gm) {
    const AudioSource* source = gm.audiosource.get();
    return source == nullptr || source->mute();
}

// Returns -1 when the menu or its slider is missing, which matches neither switch position, 0 for
// on and 1 for off.
float soundSwitch(GameSceneFixture& game) {
    const GamesceneSetting* menu = game.manager().object().get<GamesceneSetting>();
    const Slider* slider = menu ? menu->SoundSlider.get() : nullptr;
    return slider ? slider->value() : -1.0F;
}

TEST(GameScene, SoundSwitchMutesAtOnceAndTheNextMatchStartsMuted) {
    {
        // The block ends the first match before the second fixture is created.
        GameSceneFixture game;
        EXPECT_FALSE(muted(game.manager()));
        EXPECT_EQ(soundSwitch(game), 0.0F) << "no stored Sound: on";
        game.app.tap("MenuButton");
        game.app.stepSeconds(0.3);
        game.app.tap("MenuBGPanel/MenuBG/SettingButton");
        game.app.stepSeconds(0.3);
        ASSERT_TRUE(game.app.isShown("SettingsPanelOBj/Settings/SoundOnText"));
        game.app.tap("SettingsPanelOBj/Settings/SoundSlider");
        EXPECT_TRUE(muted(game.manager()));
        EXPECT_EQ(game.settings.getInt("Sound", -1), 1);
        EXPECT_FALSE(game.app.isShown("SettingsPanelOBj/Settings/SoundOnText"));
        game.app.tap("SettingsPanelOBj/Settings/MusicSlider");
        EXPECT_EQ(game.settings.getInt("Music", -1), 1);
        EXPECT_FALSE(game.app.isShown("SettingsPanelOBj/Settings/MusicOnText"));
    }
    GameSceneFixture next({{"Sound", 1}});
    EXPECT_TRUE(muted(next.manager()));
    EXPECT_EQ(soundSwitch(next), 1.0F);
    // Forgetting the earlier clips leaves only those caused by the stone placed next.
    next.app.audio().forget();
    next.place(0);
    EXPECT_TRUE(next.app.audio().clips().empty()) << "no match sound while muted";
}

TEST(GameScene, SwitchesReadOnWithTheKnobRightSoundAboveMusic) {
    GameSceneFixture game({{"Music", 1}});
    game.app.tap("MenuButton");
    game.app.stepSeconds(0.3);
    game.app.tap("MenuBGPanel/MenuBG/SettingButton");
    game.app.stepSeconds(0.3);
    const SceneObject& sound = *game.app.runtime().find("SettingsPanelOBj/Settings/SoundSlider");
    const SceneObject& music = *game.app.runtime().find("SettingsPanelOBj/Settings/MusicSlider");
    // Screen y grows downwards here, so the smaller value is the upper switch.
    EXPECT_LT(sound.worldPosition().y, music.worldPosition().y);
    EXPECT_EQ(test::knobOnTheRight(game.app, sound), true) << "on";
    EXPECT_EQ(test::knobOnTheRight(game.app, music), false) << "off";
    game.app.tap("SettingsPanelOBj/Settings/SoundSlider");
    EXPECT_EQ(test::knobOnTheRight(game.app, sound), false);
    EXPECT_EQ(game.settings.getInt("Sound", -1), 1) << "1 still means off";
}

TEST(GameScene, TheExitEntryAsksBeforeLeaving) {
    GameSceneFixture game;
    game.app.tap("MenuButton");
    game.app.stepSeconds(0.3);
    game.app.tap("MenuBGPanel/MenuBG/ExitButton");
    game.app.stepSeconds(0.3);
    EXPECT_FALSE(game.app.isShown("MenuBGPanel"));
    EXPECT_TRUE(game.app.isShown("ExitPanel"));
    EXPECT_TRUE(game.app.isShown("BG_2D"));
}

TEST(GameScene, OkAfterTheResultLeavesTheMatchForTheMenu) {
    GameSceneFixture game;
    // Nobody moves during these 21 seconds, and that alone has to end the match.
    game.app.stepSeconds(21.0);
    ASSERT_TRUE(game.manager().Gameover());
    game.app.tap("InfoPanel/OkButton");
    game.app.step(3);
    EXPECT_EQ(game.app.runtime().activeScene(), "Menu");
    EXPECT_FALSE(Gamemanager::manager);
}

}  // namespace
}  // namespace mill
