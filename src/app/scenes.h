// The scenes of the game, registered by name with the runtime.
#pragma once

#include <filesystem>

#include "platform/runtime.h"
#include "platform/store/settings.h"

namespace mill {

// The folder of the game's sounds and pictures.
std::filesystem::path assetsFolder();

struct OnlineServices;

// Registers every scene of the game: one builder per scene name. Without
// `online` the menu stays offline.
void registerScenes(Runtime& runtime, Settings& settings, const std::filesystem::path& assets = assetsFolder(),
                    OnlineServices* online = nullptr);

}  // namespace mill
