// Builds the splash scene, the application's first: its two clips, then "Menu".
#pragma once

#include <filesystem>

#include "platform/runtime.h"

namespace mill {

// The clips are assets/video/splash0.mp4 and splash1.mp4 under `assets`.
void buildSplashScene(Runtime& runtime, const std::filesystem::path& assets);

}  // namespace mill
