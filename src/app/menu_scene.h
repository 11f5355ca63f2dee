// Builds the menu scene ("Menu"): title, the player's name and coins, the play
// buttons, the pop-up panels, the switches, the decorations and the music.
#pragma once

#include <filesystem>

#include "platform/runtime.h"
#include "platform/store/settings.h"

namespace mill {

class MenuOnlineLink;

class MenuManager;

// The music is assets/music/menu.ogg under `assets`; without `online` the game is offline.
// Gives the scene's registry of interface elements.
MenuManager& buildMenuScene(Runtime& runtime, Settings& settings, const std::filesystem::path& assets,
                            MenuOnlineLink* online = nullptr);

}  // namespace mill
