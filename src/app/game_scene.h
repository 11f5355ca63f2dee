// The content of "GameScene": the board with its points and stones, the two
// player panels and timers, the result, exit and in-game menu panels, wired
// to the match controller.
#pragma once

#include <filesystem>

#include "platform/runtime.h"
#include "platform/store/settings.h"

namespace mill {

// Builds the game scene's objects; sounds are read from `assets`.
void buildGameScene(Runtime& runtime, Settings& settings, const std::filesystem::path& assets);

}  // namespace mill
