#include <gtest/gtest.h>

#include "platform/controls.h"
#include "platform/headless.h"
#include "platform/store/settings.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/scene_helpers.h"

namespace mill {
namespace {

TEST(SliderMovement, APressFlipsTheSwitchAndItCannotBeDragged) {
    struct Case {
        float before, after;
    };
    // A value other than 1 goes to 1, and 1 goes to 0. The half-way start of 0.5 therefore ends at
    // 1.0, the same as a start at 0.0.
    for (const Case c : {Case{0.5F, 1.0F}, Case{1.0F, 0.0F}, Case{0.0F, 1.0F}}) {
        Headless app;
        SceneObject& o = app.runtime().create("Switch");
        o.position = {360, 640};
        o.size = {120, 56};
        auto& slider = o.add<Slider>();
        o.add<SliderMovement>();
        app.step();
        // Set silently, so that the value caught by the subscriber below can come only from the
        // tap.
        slider.setValueWithoutNotify(c.before);
        float seen = -1.0F;
        slider.onValueChanged.subscribe([&seen](float v) { seen = v; });
        // The tap lands at the left end of the switch, 360 - 60 = 300. A slider that followed the
        // pointer would go to 0 there, yet from 0.5 or 0.0 the result must be 1.
        app.tapAt({300, 640});
        EXPECT_EQ(slider.value(), c.after) << c.before;
        EXPECT_EQ(seen, c.after);
        // The drag runs over the full width to the right end, where a sliding handle would stop at
        // 1. After a first press that gave 1, the expected value is 0, which tells the two
        // behaviours apart.
        app.drag({300, 640}, {420, 640});
        EXPECT_EQ(slider.value(), c.after == 1.0F ? 0.0F : 1.0F) << "a drag is one more press, no slide";
    }
}

TEST(Parallex, ScrollsFromMinusOffsetToOffsetAndAZeroOffsetStaysAtZero) {
    Headless app;
    app.runtime().registerScene("Drift", [](Runtime& rt) {
        struct Config {
            const char* name;
            Vec2 at;
            float offset;
        };
        for (const Config c : {Config{"A", {0, 300}, 10.0F}, Config{"Z", {5, 80}, 0.0F}}) {
            SceneObject& o = rt.create(c.name);
            o.position = c.at;
            auto& p = o.add<Parallex>();
            p.Offset = c.offset;
            p.Speed = 100.0F;
        }
    });
    app.runtime().loadScene("Drift");
    SceneObject& a = *app.runtime().find("A");
    SceneObject& z = *app.runtime().find("Z");
    // Starts below the lowest position the object can take, so the first frame already replaces
    // it.
    float highest = -100.0F;
    bool wrapped = false;
    for (int i = 0; i < 60; ++i) {
        const float before = a.position.x;
        app.step();
        highest = std::max(highest, a.position.x);
        wrapped = wrapped || a.position.x < before;
        // Object Z is created at x = 5, so the first frames are left out of the check. From then
        // on a zero offset must hold it at 0 whatever its speed.
        if (i >= 2) {
            EXPECT_EQ(z.position.x, 0.0F) << "put back at the start in every step";
        }
    }
    EXPECT_TRUE(wrapped);
    // A step may carry the object a little beyond its offset of 10 before it wraps, so the limit
    // leaves room of 2.
    EXPECT_LE(highest, 12.0F);
    EXPECT_EQ(a.position.y, 300.0F);
    EXPECT_EQ(z.position.y, 80.0F);
}

TEST(Rotate, TurnsAHundredDegreesASecondRoundTheVerticalAxis) {
    Headless app(0.02F);
    SceneObject& coin = app.runtime().create("Coin");
    coin.rotation = {10, 20, 30};
    coin.add<Rotate>();
    // 50 frames of 0.02 s make one second: 20 + 100 = 120 degrees. One frame is worth 2 degrees,
    // so with a tolerance of 0.5 a single missed frame would fail.
    app.step(50);  // the first frame starts it and turns it too
    EXPECT_NEAR(coin.rotation.y, 120.0F, 0.5F);
    EXPECT_EQ(coin.rotation.x, 10.0F);
    EXPECT_EQ(coin.rotation.z, 30.0F);
}

TEST(MenuSingletons, TheFirstInstanceStaysAndAReloadedSceneReplacesIt) {
    Headless app;
    MemorySettings settings;
    app.runtime().registerScene("Menu", [&settings](Runtime& rt) {
        SceneObject& o = rt.create("Menu");
        o.add<MenuHandler>(settings);
        o.add<MenuManager>();
        // The second pair is created after the first in the same scene, so it finds the static
        // references already taken and must give way.
        SceneObject& extra = rt.create("Extra");
        extra.add<MenuHandler>(settings);
        extra.add<MenuManager>();
    });
    app.runtime().registerScene("GameScene", [](Runtime& rt) { rt.create("Board"); });
    app.runtime().loadScene("Menu");
    app.step();
    MenuHandler* first = MenuHandler::menuhandler.get();
    MenuManager* firstManager = MenuManager::menumanager.get();
    ASSERT_TRUE(first);
    EXPECT_EQ(&first->object(), app.runtime().find("Menu"));
    EXPECT_EQ(&firstManager->object(), app.runtime().find("Menu"));
    EXPECT_FALSE(app.runtime().find("Extra")->get<MenuHandler>()) << "the second handler removed itself";
    EXPECT_TRUE(app.log().contains("MenuManager Script Has another instance", log::Level::Info));

    first->SelectMode("Hard");
    app.step();
    EXPECT_EQ(app.runtime().activeScene(), "GameScene");
    EXPECT_FALSE(MenuHandler::menuhandler) << "a reference left from the unloaded menu counts as none";
    EXPECT_FALSE(MenuManager::menumanager);
    // The reloaded menu can register its own instances because the references to the destroyed
    // ones read as empty. If they still counted as taken, the new handler would remove itself.
    app.runtime().loadScene("Menu");
    app.step();
    ASSERT_TRUE(MenuHandler::menuhandler);
    ASSERT_TRUE(MenuManager::menumanager);
    EXPECT_EQ(&MenuHandler::menuhandler->object(), app.runtime().find("Menu"));
}

TEST(MenuHandler, PlayButtonsStoreTheModeAndTheVariation) {
    struct Case {
        const char* button;
        int mode;  // -1: left unchanged
        int variation;
    };
    for (const Case c : {Case{"Easy", 0, 0}, Case{"Medium", 1, 0}, Case{"Hard", 2, 0}, Case{"Expert", 7, 0},
                         Case{"Local", 7, 1}, Case{"Bot", 2, 3}}) {
        Headless app;
        MemorySettings settings;
        // 7 is a mode that no button writes, so finding it afterwards proves the mode was left
        // alone. This is the case for the unknown name "Expert" and for the local game.
        settings.setInt("Mode", 7);
        app.runtime().registerScene("GameScene", [](Runtime& rt) { rt.create("Board"); });
        auto& handler = app.runtime().create("Menu").add<MenuHandler>(settings);
        const std::string b = c.button;
        if (b == "Local")
            handler.PlayLocal();
        else if (b == "Bot")
            handler.PlayBoat();
        else
            handler.SelectMode(b);
        app.step();
        EXPECT_EQ(settings.getInt("Mode"), c.mode) << b;
        EXPECT_EQ(settings.getInt("GameVariation"), c.variation) << b;
        EXPECT_EQ(app.runtime().activeScene(), "GameScene") << b;
    }
}

}  // namespace
}  // namespace mill
