/*
 * Picks a base folder from the environment, skipping values that are not absolute paths, and
 * returns its `mill` subfolder even if creating it failed.
 */
#include "platform/social/cache_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "log/log.h"

namespace mill {

namespace fs = std::filesystem;

fs::path userCacheFolder() {
    fs::path base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') base = cache;
    else if (const char* home = std::getenv("HOME"); home && *home == '/') base = fs::path(home) / ".cache";
    if (base.empty()) {
        base = fs::temp_directory_path() / ("mill-cache-" + std::to_string(getuid()));
        log::error("No home folder known; keeping the game's cache in " + base.string());
    }
    const fs::path folder = base / "mill";
    std::error_code error;
    fs::create_directories(base, error);
    // Only a folder made just now gets its mode set; an existing one keeps its own. A base that
    // could not be made shows up here as a missing parent.
    if (fs::create_directory(folder, error)) fs::permissions(folder, fs::perms::owner_all, error);
    if (error) log::error("Could not create the cache folder " + folder.string() + ": " + error.message());
    return folder;
}

}  // namespace mill
