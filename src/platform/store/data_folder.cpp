#include "platform/store/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "log/log.h"

namespace mill {
namespace {

namespace fs = std::filesystem;

// The base of the user's data folders, empty when none is known.
fs::path dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share";
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return fs::path(entry->pw_dir) / ".local" / "share";
    return {};
}

}  // namespace

fs::path userDataFolder() {
    fs::path base = dataHome();
    if (base.empty()) {
        base = fs::temp_directory_path() / ("mill-data-" + std::to_string(getuid()));
        log::error("No home folder known; keeping the game's files in " + base.string());
    }
    const fs::path folder = base / "mill";
    std::error_code error;
    fs::create_directories(base, error);
    if (fs::create_directory(folder, error)) fs::permissions(folder, fs::perms::owner_all, error);
    if (error) log::error("Could not create the data folder " + folder.string() + ": " + error.message());
    return folder;
}

}  // namespace mill
