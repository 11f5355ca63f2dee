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
    // A dark pill keeps the hint readable over the bright clips.
    SceneObject& skip = ui::makeRect(splash, "Skip", {0.0F, 580.0F}, {220.0F, 52.0F}, Color{8, 10, 24, 170}, 26.0F);
    skip.visual.text = "Tap to skip";
    skip.visual.textStyle = {28.0F, ui::palette::kWhite, Align::Center, Align::Center, true};
}

}  // namespace mill
