#include "platform/store/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <system_error>

#include "log/log.h"

namespace mill {
namespace {

namespace fs = std::filesystem;

// `relative` under the home folder of the passwd entry; empty when there is none.
fs::path homeOfUser(const fs::path& relative) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !entry.pw_dir ||
        !*entry.pw_dir)
        return {};
    return fs::path(entry.pw_dir) / relative;
}

// A base folder of the user's: $`xdgVariable` when absolute, else `homeRelative`
// under the home folder; empty when none is known.
fs::path xdgHome(const char* xdgVariable, const fs::path& homeRelative) {
    // The environment is read, never written, by the game.
    const char* xdg = std::getenv(xdgVariable);  // NOLINT(concurrency-mt-unsafe)
    if (xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
    if (home && *home) return fs::path(home) / homeRelative;
    return homeOfUser(homeRelative);
}

// The game's folder under `base` (`kind` names it in the log), created 0700 when missing.
fs::path gameFolder(fs::path base, const std::string& kind) {
    if (base.empty()) {
        base = fs::temp_directory_path() / ("mill-" + kind + "-" + std::to_string(getuid()));
        log::error("No home folder known; keeping the game's " + kind + " files in " + base.string());
    }
    fs::path folder = base / "mill";
    std::error_code error;
    fs::create_directories(base, error);
    if (fs::create_directory(folder, error)) fs::permissions(folder, fs::perms::owner_all, error);
    if (error) log::error("Could not create the " + kind + " folder " + folder.string() + ": " + error.message());
    return folder;
}

}  // namespace

fs::path userDataFolder() { return gameFolder(xdgHome("XDG_DATA_HOME", fs::path(".local") / "share"), "data"); }

fs::path userCacheFolder() { return gameFolder(xdgHome("XDG_CACHE_HOME", ".cache"), "cache"); }

}  // namespace mill
