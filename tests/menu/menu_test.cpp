#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/menu_scene.h"
#include "menu/menu_tween_anim.h"
#include "scene/board/match_save.h"
#include "menu/switch_look.h"
#include "platform/geometry.h"
#include "platform/headless.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"

namespace mill {
namespace {

// The object behind a reference or pointer that must be there.
template <class T>
T& live(T* p) {
    // An exception fails just the running test, where reading through a null pointer could end the
    // whole test program.
    if (!p) throw std::runtime_error("missing object");
    return *p;
}
template <class T>
T& live(const Ref<T>& r) {
    // Goes through the pointer form, so an empty Ref gives the same error.
    return live(r.get());
}

// Has to match the path the scene builds from the same MILL_ASSETS folder.
const std::string kMusic = std::string(MILL_ASSETS) + "/music/menu.ogg";

// A stand-in for the online side: answers checks when told, records the calls.
class FakeOnline : public MenuOnlineLink {
public:
    void CheckOnline() override { ++checks; }
    void CheckConnection() override { ++connectionChecks; }
    void RemoveCheckConnection() override {}
    bool IsAuthenticated() const override { return authenticated; }
    bool AlreadyLoaded() const override { return false; }
    bool IsDeatilsFetched() const override { return false; }
    void ListenToSignIn(const void*, std::function<void(bool)> handler) override { signInEnded = std::move(handler); }
    void StopListening(const void*) override { signInEnded = nullptr; }
    void AlreadyAuth() override {}
    void OnOnlineModeButtonClick() override { calls += "world;"; }
    void OnFriendButtonClick() override { calls += "friend;"; }
    void OnOnlineButtonClick() override {}
    void OnCreateButtonClick() override {}
    void OnJoinButtonClick() override {}
    void OnLinkButtonClick() override {}

    int checks = 0, connectionChecks = 0;
    bool authenticated = true;
    std::function<void(bool signedIn)> signInEnded;
    std::string calls;
};

class Menu : public ::testing::Test {
protected:
    void open(MenuOnlineLink* link = nullptr) {
        app.runtime().registerScene("Menu",
                                    [this, link](Runtime& rt) { buildMenuScene(rt, settings, MILL_ASSETS, link); });
        app.runtime().registerScene("GameScene", [](Runtime& rt) { rt.create("Board"); });
        app.runtime().registerScene("Tutorial", [](Runtime& rt) { rt.create("TutorialRoot"); });
        app.runtime().loadScene("Menu");
        app.step();
        anim = live(app.runtime().find("MenuController")).get<MenuTweenAnim>();
    }
    // Lets the opening animation and any panel tween finish.
    void settle() { app.stepSeconds(1.2); }
    MenuManager& manager() { return live(MenuManager::menumanager); }
    static std::string text(const Ref<SceneObject>& o) { return live(o).visual.text; }

    FakeOnline online;  // outlives the scene
    // Declared before `app`, so it is destroyed after the scene that was built with it.
    MemorySettings settings;
    Headless app;
    MenuTweenAnim* anim = nullptr;
};

TEST_F(Menu, OpensWithTheNineSlidesAndTheMusicAfterSixTenths) {
    open();
    ASSERT_TRUE(anim);
    ASSERT_EQ(live(anim).ObjToTween.size(), 9U);
    EXPECT_EQ(app.audio().music(), "");
    app.stepSeconds(0.5);
    EXPECT_EQ(app.audio().music(), "") << "no music before 0.6 s";
    app.stepSeconds(0.2);
    EXPECT_EQ(app.audio().music(), kMusic);
    EXPECT_GT(app.audio().musicVolume(), 0.0F);
    app.stepSeconds(0.5);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_LT(distance(live(live(anim).ObjToTween[i]).worldPosition(),
                           live(live(anim).FinalPositions[i]).worldPosition()),
                  0.01F)
            << i;
    EXPECT_TRUE(app.showsText("Guest"));
    EXPECT_TRUE(app.showsText("0"));
    EXPECT_TRUE(app.isShown(live(manager().Coins).path()));
    // No stored switches: both at 0 with their labels shown.
    EXPECT_EQ(live(live(anim).MusicSlider).value(), 0.0F);
    EXPECT_EQ(live(live(anim).SoundSlider).value(), 0.0F);
    EXPECT_TRUE(live(live(anim).MusicOnText).activeSelf());
    EXPECT_TRUE(live(live(anim).SoundOnText).activeSelf());
}

TEST_F(Menu, ShowsTheStoredNameAndCoins) {
    settings.setString("UserName", "Ada");
    // The coins are stored as text, unlike the match counts, which are integers.
    settings.setString("UserCoins", "1250");
    open();
    settle();
    EXPECT_TRUE(app.showsText("Ada"));
    EXPECT_TRUE(app.showsText("1250"));
}

TEST_F(Menu, TheSwitchesStoreTheirValuesAndOnlyMusicMutesTheMusic) {
    // The stored value is inverted: 1 is off and 0 is on, so this starts with the music muted.
    settings.setInt("Music", 1);
    open();
    settle();
    // Muting acts on the volume alone. The track stays current, so the tap further down only has
    // to raise the volume.
    EXPECT_EQ(app.audio().music(), kMusic) << "muted music still runs";
    EXPECT_EQ(app.audio().musicVolume(), 0.0F);
    EXPECT_EQ(live(live(anim).MusicSlider).value(), 1.0F);
    EXPECT_FALSE(live(live(anim).MusicOnText).activeSelf());

    app.tap("SettingsIcon/Button");
    settle();
    ASSERT_TRUE(app.isShown("SettingsPanelOBj/SettingsObj/Settings"));
    const SceneObject& music = live(live(anim).MusicSlider).object();
    const SceneObject& sound = live(live(anim).SoundSlider).object();
    // y grows downwards, so the smaller y is the higher row.
    EXPECT_LT(sound.worldPosition().y, music.worldPosition().y) << "sound above music, as in the game";
    // The knob sits on the right for "on", although the slider value for "on" is 0. A knob that
    // followed the raw value would be on the wrong side.
    EXPECT_EQ(test::knobOnTheRight(app, music), false) << "off";
    EXPECT_EQ(test::knobOnTheRight(app, sound), true) << "on";
    // The object name starts with a note sign and two spaces, and the path has to match it
    // exactly. Sound uses a different note sign.
    app.tap("SettingsPanelOBj/SettingsObj/Settings/\u266B  MusicSlider");
    // The fallback -1 tells a value that was never stored from a stored 0.
    EXPECT_EQ(settings.getInt("Music", -1), 0);
    EXPECT_EQ(test::knobOnTheRight(app, music), true);
    EXPECT_GT(app.audio().musicVolume(), 0.0F);
    EXPECT_TRUE(live(live(anim).MusicOnText).activeSelf());

    app.tap("SettingsPanelOBj/SettingsObj/Settings/\u266A  SoundSlider");
    // Sound had no stored value and counted as on, so the first tap stores 1, off.
    EXPECT_EQ(settings.getInt("Sound", -1), 1);
    EXPECT_FALSE(live(live(anim).SoundOnText).activeSelf());
    EXPECT_GT(app.audio().musicVolume(), 0.0F) << "the sound switch leaves the music alone";

    app.tap("SettingsPanelOBj/SettingsObj/Settings/Close");
    app.stepSeconds(0.3);
    EXPECT_FALSE(app.isShown("SettingsPanelOBj"));
}

TEST_F(Menu, LevelButtonsAndTwoPlayersStoreTheGameAndLoadIt) {
    struct Case {
        const char* level;
        int mode;
    };
    open();
    for (const Case c : {Case{"Easy", 0}, Case{"Medium", 1}, Case{"Hard", 2}}) {
        // Each level tap leaves for GameScene, so every round needs a fresh menu.
        app.runtime().loadScene("Menu");
        app.step();
        settle();
        app.tap("VsComputer/Button");
        app.stepSeconds(0.3);
        app.tap(std::string("vsCPUPanel/CPU/VsCPUMode/") + c.level);
        app.step();
        // The settings live on between rounds. As each level has its own number, a store that was
        // skipped would show the previous level's value.
        EXPECT_EQ(settings.getInt("Mode", -1), c.mode) << c.level;
        EXPECT_EQ(settings.getInt("GameVariation", -1), 0) << c.level;
        EXPECT_EQ(app.runtime().activeScene(), "GameScene") << c.level;
    }
    app.runtime().loadScene("Menu");
    app.step();
    settle();
    app.tap("TwoPlayers/Button");
    app.step();
    // 1 marks a game of two players, 0 one against the computer.
    EXPECT_EQ(settings.getInt("GameVariation", -1), 1);
    EXPECT_EQ(app.runtime().activeScene(), "GameScene");
}

TEST_F(Menu, PlayerInformationShowsTheCountsEachOnItsOwnLine) {
    settings.setInt("WinCount", 3);
    settings.setInt("LooseCount", 2);
    settings.setString("UserCoins", "75");
    open();
    settle();
    app.tap("ProfileIcon/Button");
    app.stepSeconds(0.3);
    EXPECT_EQ(text(manager().PlayerWinMatches), "Win\n3");
    EXPECT_EQ(text(manager().PlayerLooseMatches), "Lose\n2");
    // The total is not stored but derived: 3 wins + 2 losses = 5.
    EXPECT_EQ(text(manager().TotalMatchUI), "Total\n5");
    EXPECT_EQ(text(manager().PlayerNameInfoUI), "Guest");
    EXPECT_EQ(text(manager().PlayerCoinsInfoUI), "75");
}

TEST_F(Menu, OfflineTheOnlineButtonShowsTheMessageAndTheExitPanelWaitsForIt) {
    open();
    settle();
    app.tap("Online/Button");
    EXPECT_TRUE(app.isShown("InfoPanel"));
    EXPECT_EQ(text(manager().InfoMsg), "Please Check Your Internet Connection And Try Again...!!!");
    EXPECT_FALSE(live(anim).OnlineButtonPressed);
    app.pressBack();
    app.stepSeconds(0.3);
    EXPECT_FALSE(app.isShown("ExitPanel")) << "the back key closes the information panel first";
    EXPECT_FALSE(app.isShown("InfoPanel"));
    app.pressBack();
    app.stepSeconds(0.3);
    EXPECT_TRUE(app.isShown("ExitPanel/ExitObj/Exit"));
    app.tap("ExitPanel/ExitObj/Exit/Stay");
    app.stepSeconds(0.3);
    EXPECT_FALSE(app.isShown("ExitPanel"));
    app.tap("ExitIcon/Button");
    app.stepSeconds(0.3);
    app.tap("ExitPanel/ExitObj/Exit/Quit");
    EXPECT_TRUE(app.runtime().quitRequested());
}

// The back key closes the top-most open panel, as its close button does; with none open it asks to leave.
TEST_F(Menu, TheBackKeyClosesTheTopMostPanelBeforeAskingToLeave) {
    const struct Case {
        const char* opener;
        const char* panel;
    } cases[] = {
        {"SettingsIcon/Button", "SettingsPanelOBj"},
        {"ProfileIcon/Button", "PlayerInfoPanel"},
        {"VsComputer/Button", "vsCPUPanel"},
        {"ExitIcon/Button", "ExitPanel"},
    };
    open();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        app.tap(c.opener);
        app.stepSeconds(0.3);
        ASSERT_TRUE(app.isShown(c.panel));
        app.pressBack();
        app.stepSeconds(0.3);
        EXPECT_FALSE(app.isShown(c.panel));
        EXPECT_FALSE(app.isShown("ExitPanel"));
    }
    // Two panels, the message over the profile: one press each, then the exit question.
    app.tap("ProfileIcon/Button");
    app.stepSeconds(0.3);
    live(anim).OnOnlineButtonClick();  // offline: the message, over the profile
    ASSERT_TRUE(app.isShown("InfoPanel"));
    app.pressBack();
    EXPECT_FALSE(app.isShown("InfoPanel"));
    EXPECT_TRUE(app.isShown("PlayerInfoPanel"));
    app.pressBack();
    app.stepSeconds(0.3);
    EXPECT_FALSE(app.isShown("PlayerInfoPanel"));
    app.pressBack();
    app.stepSeconds(0.3);
    EXPECT_TRUE(app.isShown("ExitPanel/ExitObj/Exit"));
}

TEST_F(Menu, AKeptMatchIsOfferedAndContinueResumesItWithItsModeAndLevel) {
    settings.setString(MatchSave::kKey, SavedMatch{0, 1, 40, {{1, -1, 0, -1}, {0, -1, 9, -1}}}.Encode());
    settings.setInt("GameVariation", 1);
    open();
    settle();
    ASSERT_TRUE(app.isShown("ResumePanel/ResumeContent/ResumeCard"));
    EXPECT_TRUE(app.showsText("Against the computer (Medium), 2 moves played"));
    app.pressBack();
    settle();
    EXPECT_FALSE(app.isShown("ResumePanel")) << "Close keeps the match for later";
    EXPECT_TRUE(settings.hasKey(MatchSave::kKey));

    app.runtime().loadScene("Menu");
    settle();
    app.tap("ResumePanel/ResumeContent/ResumeCard/Continue");
    EXPECT_EQ(app.runtime().activeScene(), "GameScene");
    EXPECT_EQ(settings.getInt("GameVariation"), 0);
    EXPECT_EQ(settings.getInt("Mode"), 1);
    EXPECT_EQ(settings.getInt(MatchSave::kResumeKey), 1);
}

TEST_F(Menu, NoOfferWithoutAKeptMatchAndADamagedOneIsSetAside) {
    open();
    settle();
    EXPECT_FALSE(app.isShown("ResumePanel"));
    settings.setString(MatchSave::kKey, "9 damaged");
    app.runtime().loadScene("Menu");
    settle();
    EXPECT_FALSE(app.isShown("ResumePanel"));
    EXPECT_FALSE(settings.hasKey(MatchSave::kKey));
    EXPECT_EQ(settings.getString(MatchSave::kSetAsideKey), "9 damaged");
    EXPECT_TRUE(app.log().contains("set aside"));
}

TEST_F(Menu, OnlineWorldAndFriendWaitForTheDetailsAndDoNotOverlap) {
    online.authenticated = false;
    open(&online);
    settle();
    live(anim).OnFriendButtonClick();
    EXPECT_EQ(live(anim).ButtonPressed, "Friend");
    EXPECT_EQ(online.checks, 1);
    live(anim).OnWorldButtonClick();
    EXPECT_EQ(live(anim).ButtonPressed, "Friend") << "a World press during a Friend request does nothing";
    EXPECT_EQ(online.checks, 1);
    live(anim).IsOnline(true);
    EXPECT_TRUE(app.isShown("BG")) << "not signed in: the cover and a connection check";
    EXPECT_EQ(online.connectionChecks, 1);
    live(anim).IsOnline(true);  // a second answer to the same press waits along, not twice
    app.stepSeconds(0.5);
    EXPECT_EQ(online.calls, "");
    online.signInEnded(true);
    app.step(2);
    EXPECT_EQ(online.calls, "friend;");
    EXPECT_TRUE(app.isShown("PrivateVsPanel/PrivateVs"));
    app.tap("PrivateVsPanel/PrivateVs/PrivateCard/Close");
    EXPECT_EQ(live(anim).ButtonPressed, "");
    EXPECT_FALSE(app.isShown("PrivateVsPanel"));

    live(anim).OnOnlineButtonClick();
    EXPECT_TRUE(live(anim).OnlineButtonPressed);
    live(anim).IsOnline(true);
    EXPECT_FALSE(live(anim).OnlineButtonPressed);
    app.stepSeconds(0.4);
    EXPECT_TRUE(app.isShown("VsPanel/Vs/OnlineModes"));
}

TEST_F(Menu, TheBonusPanelStaysWhileTodaysBonusCanBeCollected) {
    open();
    settle();
    MenuHandler& handler = live(MenuHandler::menuhandler);
    SceneObject& panel = live(handler.DailyBonusPanel);
    panel.setActive(true);
    live(anim).DayBonus = 2;
    SceneObject& today = live(handler.DailyBonusCollectButtons[2]);
    live(today.get<Button>()).interactable = true;
    live(anim).PlayCollectButtonAnim();
    app.stepSeconds(0.5);
    EXPECT_NE(today.scale, (Vec2{1.0F, 1.0F})) << "today's button shakes";
    app.stepSeconds(1.6);
    EXPECT_TRUE(app.log().contains("2", log::Level::Debug)) << "the day index is logged every 2 s, as detail";
    app.tap(live(live(handler.DailyBonusCollectUI[0]).parent()).path() + "/Close");
    EXPECT_TRUE(panel.activeSelf()) << "closing waits for today's bonus";
    live(today.get<Button>()).interactable = false;
    app.tap(live(live(handler.DailyBonusCollectUI[0]).parent()).path() + "/Close");
    EXPECT_FALSE(panel.activeSelf());
}

// The faint stones drift across the ground, and rest while a pop-up covers the menu.
TEST_F(Menu, TheDriftingStonesRestWhileAPopUpIsOpen) {
    open();
    settle();
    const SceneObject& stone = live(app.runtime().find("Canvas/Drift0"));
    const auto moves = [&] {
        const float before = stone.position.x;
        app.stepSeconds(0.2);
        return stone.position.x != before;
    };
    EXPECT_TRUE(moves());
    SceneObject& panel = live(live(MenuHandler::menuhandler).DailyBonusPanel);
    panel.setActive(true);
    app.step();
    EXPECT_FALSE(moves()) << "behind the daily bonus";
    panel.setActive(false);
    app.step();
    EXPECT_TRUE(moves());
}

TEST_F(Menu, EveryElementOfTheRegistryAndTheBonusDisplayIsInTheScene) {
    open();
    MenuManager& m = manager();
    const std::vector<std::pair<const char*, const Ref<SceneObject>*>> fields{
        {"BG", &m.BG},
        {"RegistrationPanel", &m.RegistrationPanel},
        {"MailPanel", &m.MailPanel},
        {"MailID", &m.MailID},
        {"Password", &m.Password},
        {"UserName", &m.UserName},
        {"LinkButton", &m.LinkButton},
        {"OnlineSelfUserName", &m.OnlineSelfUserName},
        {"OnlineRemoteUserName", &m.OnlineRemoteUserName},
        {"PrivateSelfUserName", &m.PrivateSelfUserName},
        {"PrivateRemoteUserName", &m.PrivateRemoteUserName},
        {"SelfUserName", &m.SelfUserName},
        {"RemoteUserName", &m.RemoteUserName},
        {"VsPanel", &m.VsPanel},
        {"PrivateVsPanel", &m.PrivateVsPanel},
        {"OnlineSelfAvatrToggle", &m.OnlineSelfAvatrToggle},
        {"OnlineRemoteAvatrToggle", &m.OnlineRemoteAvatrToggle},
        {"PrivateSelfAvatrToggle", &m.PrivateSelfAvatrToggle},
        {"PrivateRemoteAvatrToggle", &m.PrivateRemoteAvatrToggle},
        {"SelfToggle", &m.SelfToggle},
        {"RemoteToggle", &m.RemoteToggle},
        {"OnlineSelfAvatr", &m.OnlineSelfAvatr},
        {"OnlineRemoteAvatr", &m.OnlineRemoteAvatr},
        {"PrivateSelfAvatr", &m.PrivateSelfAvatr},
        {"PrivateRemoteAvatr", &m.PrivateRemoteAvatr},
        {"SelfAvatar", &m.SelfAvatar},
        {"RemoteAvatar", &m.RemoteAvatar},
        {"Coins", &m.Coins},
        {"EntryAmount", &m.EntryAmount},
        {"WinAmount", &m.WinAmount},
        {"PlayButton", &m.PlayButton},
        {"CreateMatch", &m.CreateMatch},
        {"JoinMatch", &m.JoinMatch},
        {"InfoMsg", &m.InfoMsg},
        {"UserNameText", &m.UserNameText},
        {"InfoPanel", &m.InfoPanel},
        {"IncreaseBidValue", &m.IncreaseBidValue},
        {"ObjectToTween", &m.ObjectToTween},
        {"OnlineCross", &m.OnlineCross},
        {"EnterMatchID", &m.EnterMatchID},
        {"MatchCode", &m.MatchCode},
        {"WorngMatchCode", &m.WorngMatchCode},
        {"LoadingText", &m.LoadingText},
        {"PlayerNameInfoUI", &m.PlayerNameInfoUI},
        {"PlayerCoinsInfoUI", &m.PlayerCoinsInfoUI},
        {"TotalMatchUI", &m.TotalMatchUI},
        {"PlayerWinMatches", &m.PlayerWinMatches},
        {"PlayerLooseMatches", &m.PlayerLooseMatches},
        {"LoginPanel", &m.LoginPanel}};
    for (const auto& [name, field] : fields) EXPECT_TRUE(*field) << name;
    const MenuHandler& h = live(MenuHandler::menuhandler);
    EXPECT_TRUE(h.OkButton && h.InfoPannel && h.DailyBonusPanel && h.InfoText && h.MenuAnim);
    EXPECT_EQ(h.DailyBonusCollectButtons.size(), 7U);
    EXPECT_EQ(h.DailyBonusCollectUI.size(), 7U);
    const MenuTweenAnim& a = live(anim);
    for (const auto* panel : {&a.Exit, &a.Settings, &a.PlayerInfo, &a.VsCPUMode, &a.OnlineModes})
        EXPECT_TRUE(panel->element && panel->initPos && panel->finalPos && panel->backdrop);
    EXPECT_TRUE(a.PrivateVs && a.JoinUI && a.CreateUI && a.INfoPanel && a.MenuAudio);
}

TEST_F(Menu, HelpOpensTheTutorialAndComingBackMakesNewInstances) {
    open();
    settle();
    app.tap("HelpIcon/Button");
    app.step();
    EXPECT_EQ(app.runtime().activeScene(), "Tutorial");
    EXPECT_FALSE(MenuHandler::menuhandler) << "references left from the unloaded menu count as none";
    EXPECT_FALSE(MenuManager::menumanager);
    app.runtime().loadScene("Menu");
    app.step();
    ASSERT_TRUE(MenuHandler::menuhandler);
    ASSERT_TRUE(MenuManager::menumanager);
    EXPECT_EQ(&live(MenuHandler::menuhandler).object(), app.runtime().find("MenuController"));
    EXPECT_EQ(live(MenuHandler::menuhandler).MenuAnim.get(),
              live(app.runtime().find("MenuController")).get<MenuTweenAnim>());
}

// The bonus panel's pulses swell gently around the resting size and return to it, also when started again mid-pulse.
TEST_F(Menu, TheBonusPulsesKeepTheirSize) {
    open();
    settle();
    MenuHandler& handler = live(MenuHandler::menuhandler);
    live(handler.DailyBonusPanel).setActive(true);
    live(anim).DayBonus = 0;
    SceneObject& button = live(handler.DailyBonusCollectButtons[0]);
    live(button.get<Button>()).interactable = true;
    SceneObject& coin = live(handler.DailyBonusCollectUI[0]);
    live(anim).PlayCollectButtonAnim();
    for (int frame = 0; frame < 90; ++frame) {
        if (frame % 7 == 0) app.tap(live(coin.parent()).path() + "/Close");  // a pulse of the coin, again and again
        app.step();
        for (const SceneObject* o : {&button, &coin}) {
            EXPECT_GT(o->scale.x, 0.8F) << o->name << " at frame " << frame;
            EXPECT_LT(o->scale.x, 1.2F) << o->name << " at frame " << frame;
        }
    }
    app.stepSeconds(1.0);
    EXPECT_NEAR(coin.scale.x, 1.0F, 1e-4F);
    EXPECT_NEAR(coin.scale.y, 1.0F, 1e-4F);
}

}  // namespace
}  // namespace mill
