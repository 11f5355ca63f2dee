#include "app/splash_scene.h"

#include "app/widgets.h"
#include "scene/ui/splash_manager.h"

namespace mill {

void buildSplashScene(Runtime& runtime, const std::filesystem::path& assets) {
    // The clips are drawn under the scene's shapes, so the splash has no ground of its own.
    runtime.background = ui::palette::kNightTop;
    SceneObject& splash = runtime.create("Splash");
    splash.position = {kLogicalWidth / 2.0F, kLogicalHeight / 2.0F};
    splash.size = {kLogicalWidth, kLogicalHeight};
    auto& manager = splash.add<SplashManager>();
    manager.VideoClips = {(assets / "video" / "splash0.mp4").string(), (assets / "video" / "splash1.mp4").string()};
    ui::makeLabel(splash, "Skip", "Tap to skip", {0.0F, 580.0F}, {400.0F, 40.0F},
                  {24.0F, Color{200, 210, 240, 150}, Align::Center, Align::Center, false});
}

}  // namespace mill
