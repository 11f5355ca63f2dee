/*
 * Writes the chosen kind of match to the settings and then loads the game scene, so the keys must
 * be set before loadScene. One instance registers itself in menuhandler.
 */
#include "scene/ui/menu_handler.h"

#include "platform/runtime.h"
#include "scene/board/endgame_store.h"

namespace mill {

Ref<MenuHandler> MenuHandler::menuhandler;

void MenuHandler::awake() {
    // A later duplicate destroys itself and leaves the registered instance in place.
    if (menuhandler && menuhandler.get() != this) {
        runtime().destroy(*this);
        return;
    }
    menuhandler = this;
}

void MenuHandler::SelectMode(std::string_view Name) {
    if (Name == "Easy")
        settings_.setInt("Mode", 0);
    else if (Name == "Medium")
        settings_.setInt("Mode", 1);
    else if (Name == "Hard")
        settings_.setInt("Mode", 2);
    else if (Name == "Master") {
        settings_.setInt("Mode", 3);
        EndgameStore::prepare();
    }
    settings_.setInt("GameVariation", 0);
    runtime().loadScene("GameScene");
}

void MenuHandler::PlayLocal() {
    // "Mode" keeps its stored value here, unlike in the other two ways to start.
    settings_.setInt("GameVariation", 1);
    runtime().loadScene("GameScene");
}

void MenuHandler::PlayBoat() {
    settings_.setInt("GameVariation", 3);
    settings_.setInt("Mode", 2);
    runtime().loadScene("GameScene");
}

void MenuHandler::OnClickOkButton() { runtime().quit(); }

}  // namespace mill
