// The application's cache folder: $XDG_CACHE_HOME/mill, or ~/.cache/mill.
#pragma once

#include <filesystem>

namespace mill {

// The folder, created (mode 0700) when missing; under the temporary directory, logged, when no home is known.
std::filesystem::path userCacheFolder();

}  // namespace mill
