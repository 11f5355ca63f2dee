// The scenes of the game, registered by name with the runtime.
#pragma once

#include <filesystem>

#include "platform/runtime.h"
#include "platform/store/settings.h"

namespace mill {

// The folder of the game's sounds and pictures.
std::filesystem::path assetsFolder();

// Registers every scene of the game: one builder per scene name.
void registerScenes(Runtime& runtime, Settings& settings, const std::filesystem::path& assets = assetsFolder());

}  // namespace mill
