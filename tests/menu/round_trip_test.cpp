// The whole loop through the real scenes: splash, menu, a match at the chosen
// level, and back to a fresh menu.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/scenes.h"
#include "menu/menu_tween_anim.h"
#include "platform/headless.h"
#include "platform/store/settings.h"
#include "scene/board/gamemanager.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"

namespace mill {
namespace {

class RoundTrip : public ::testing::Test {
protected:
    RoundTrip() {
        registerScenes(app.runtime(), settings);
        app.runtime().loadScene("Splash");
        app.stepSeconds(2.2);  // both clips (a second each headless)
    }
    Gamemanager& manager() {
        Gamemanager* gm = Gamemanager::manager.get();
        if (!gm) throw std::logic_error("no game scene");
        return *gm;
    }
    void openMenuLevel(const char* level) {
        ASSERT_EQ(app.runtime().activeScene(), "Menu");
        app.stepSeconds(1.2);
        app.tap("VsComputer/Button");
        app.stepSeconds(0.3);
        app.tap(std::string("vsCPUPanel/CPU/VsCPUMode/") + level);
        app.stepSeconds(1.2);
        ASSERT_EQ(app.runtime().activeScene(), "GameScene");
    }

    MemorySettings settings;
    Headless app;
};

TEST_F(RoundTrip, TheChosenLevelIsPlayedAndLeavingMakesANewMenu) {
    struct Case {
        const char* level;
        int mode;
        bool engine;  // the rules engine plays (Medium, Hard)
    };
    for (const Case c : {Case{"Easy", 0, false}, Case{"Hard", 2, true}, Case{"Medium", 1, true}}) {
        openMenuLevel(c.level);
        EXPECT_EQ(manager().Gamemode(), Gamemanager::PlayervsCPU) << c.level;
        EXPECT_EQ(manager().Mode(), c.mode) << c.level;
        EXPECT_EQ(manager().mAIOption != nullptr, c.engine) << c.level;
        EXPECT_FALSE(MenuHandler::menuhandler);
        // Leave through the back key and the exit panel's Leave button.
        app.pressBack();
        app.stepSeconds(0.3);
        app.tap("ExitPanel/LeaveButton");
        app.step(3);
        ASSERT_EQ(app.runtime().activeScene(), "Menu") << c.level;
        ASSERT_TRUE(MenuHandler::menuhandler);
        ASSERT_TRUE(MenuManager::menumanager);
    }
}

TEST_F(RoundTrip, TwoPlayersStartsALocalMatch) {
    app.stepSeconds(1.2);
    app.tap("TwoPlayers/Button");
    app.stepSeconds(1.2);
    ASSERT_EQ(app.runtime().activeScene(), "GameScene");
    EXPECT_EQ(manager().Gamemode(), Gamemanager::LocalPlayervsLocalPlayer);
}

}  // namespace
}  // namespace mill
