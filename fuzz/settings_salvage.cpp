// Opens any input as the settings file: a damaged file is moved aside with
// what can still be read from it, and the settings go on working. A crash or
// a hang is not fine.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fuzz_target.h"
#include "log/log.h"
#include "platform/store/settings.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process for the file, made once; the log stays quiet.
const fs::path& folder() {
    static const fs::path made = [] {
        mill::log::setSink([](mill::log::Level, std::string_view) {});
        std::string name = (fs::temp_directory_path() / "mill-fuzz-settings-XXXXXX").string();
        if (!mkdtemp(name.data())) throw std::runtime_error("no temporary folder");
        return fs::path(name);
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path path = folder() / "settings.db";
    for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        mill::SqliteSettings settings(path);
        (void)settings.getInt("WinCount");
        (void)settings.getString("UserCoins");
        settings.setInt("LooseCount", 3);
        if (settings.getInt("LooseCount") != 3) throw std::logic_error("settings stopped working after a damaged file");
    }
    return 0;
}
