// Sends the game's log lines to standard error and to a log file.
#pragma once

#include <filesystem>

namespace mill {

// From now on every line goes to standard error and is appended to `path`
// ("INFO text" / "ERROR text", one per line). False (and standard error
// only) when the file cannot be opened.
bool installLogFile(const std::filesystem::path& path);

}  // namespace mill
