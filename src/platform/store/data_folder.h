// Where the game keeps its files for the user: $XDG_DATA_HOME/mill, or
// ~/.local/share/mill.
#pragma once

#include <filesystem>

namespace mill {

// The user's data folder for the game; created (mode 0700) when missing.
// Falls back to a folder under the temporary directory, logged, when no home
// folder is known.
std::filesystem::path userDataFolder();

}  // namespace mill
