// The menu scene's play buttons (levels, two players, the bot game), the exit
// confirmation, and the references of the daily-bonus display.
#pragma once

#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/store/settings.h"

namespace mill {

class MenuTweenAnim;

class MenuHandler : public Behaviour {
public:
    // The live instance of the menu scene (none once that scene is unloaded).
    static Ref<MenuHandler> menuhandler;

    explicit MenuHandler(Settings& settings) : settings_(settings) {}

    Ref<SceneObject> OkButton;
    Ref<SceneObject> InfoPannel;
    Ref<SceneObject> DailyBonusPanel;
    Ref<SceneObject> InfoText;
    std::vector<Ref<SceneObject>> DailyBonusCollectButtons;  // one per bonus day
    std::vector<Ref<SceneObject>> DailyBonusCollectUI;       // their frames
    Ref<MenuTweenAnim> MenuAnim;

    void awake() override;

    // A level button ("Easy", "Medium", "Hard"): stores the level, a game against the computer, loads "GameScene".
    void SelectMode(std::string_view Name);
    // Two players on this device.
    void PlayLocal();
    // A game against the bot standing in for an online opponent.
    void PlayBoat();
    // Quits the application.
    void OnClickOkButton();

private:
    Settings& settings_;
};

}  // namespace mill
