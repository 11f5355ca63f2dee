/*
 * Ties each scene name to the function that builds it, passing on the settings, assets folder and
 * online services that the builder needs.
 */
#include "app/scenes.h"

#include "app/game_scene.h"
#include "app/menu_scene.h"
#include "app/online_services.h"
#include "app/social_services.h"
#include "app/splash_scene.h"
#include "app/tutorial_scene.h"

namespace mill {

std::filesystem::path assetsFolder() { return MILL_ASSETS_DIR; }

void registerScenes(Runtime& runtime, Settings& settings, const std::filesystem::path& assets, OnlineServices* online) {
    runtime.registerScene("Splash", [assets](Runtime& rt) { buildSplashScene(rt, assets); });
    // The folder is copied, but the settings and `online` are only referred to, so both must
    // outlive the registered builders.
    runtime.registerScene("Menu", [&settings, assets, online](Runtime& rt) {
        MenuManager& menu = buildMenuScene(rt, settings, assets, online ? online->menuLink.get() : nullptr);
        // Runs before buildSocial, and both need the finished menu whose widgets they wire.
        if (online) buildSessionServices(rt, settings, *online, menu);
        buildSocial(rt, menu, online);
    });
    runtime.registerScene("GameScene", [&settings, assets](Runtime& rt) { buildGameScene(rt, settings, assets); });
    runtime.registerScene("Tutorial", buildTutorialScene);
}

}  // namespace mill
