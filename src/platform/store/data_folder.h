// Where the game keeps its files for the user: $XDG_DATA_HOME/mill (or
// ~/.local/share/mill), and its cache in $XDG_CACHE_HOME/mill (or ~/.cache/mill).
#pragma once

#include <filesystem>

namespace mill {

// The user's data folder for the game; created (mode 0700) when missing.
// Falls back to a folder under the temporary directory, logged, when no home
// folder is known.
std::filesystem::path userDataFolder();
// The user's cache folder for the game, made and falling back the same way.
std::filesystem::path userCacheFolder();

}  // namespace mill
