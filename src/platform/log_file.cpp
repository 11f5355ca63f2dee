/*
 * Installs a log sink that writes each line to standard error and to a file opened for appending.
 */
#include "platform/log_file.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "log/log.h"

namespace mill {

bool installLogFile(const std::filesystem::path& path) {
    // A folder that cannot be made shows up below, when the file fails to open.
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    auto file = std::make_shared<std::ofstream>(path, std::ios::app);
    if (!*file) {
        log::error("Log file " + path.string() + " could not be opened");
        return false;
    }
    // The sink shares ownership of the stream, which keeps the file open after this function
    // returns.
    log::setSink([file](log::Level level, std::string_view line) {
        const auto name = log::levelName(level);
        std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(name.size()), name.data(), static_cast<int>(line.size()),
                     line.data());
        *file << name << ' ' << line << '\n';
        file->flush();
    });
    return true;
}

}  // namespace mill
