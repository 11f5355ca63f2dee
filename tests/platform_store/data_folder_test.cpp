/*
 * Checks which folder is chosen for user data when XDG_DATA_HOME is absolute, unset or relative,
 * and that the settings database path lies inside it. The environment is changed only through a
 * guard object that puts the old value back, and HOME points into a temporary folder, so the real
 * home is not used.
 */
#include "platform/store/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/store/settings.h"

namespace mill {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied before the change, because a later setenv may invalidate the
        // pointer that getenv returned. An empty old_ means the variable was unset and is to be
        // unset again.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDataFolderTest, FollowsTheDesktopConvention) {
    std::string pattern = (fs::temp_directory_path() / "mill-home-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    struct Case {
        std::optional<std::string> xdgDataHome;
        fs::path expected;
    };
    const Case cases[] = {
        {(root / "xdg").string(), root / "xdg" / "mill"},
        {std::nullopt, root / "home" / ".local" / "share" / "mill"},
        {"relative/ignored", root / "home" / ".local" / "share" / "mill"},
    };
    const ScopedEnv home("HOME", (root / "home").string());
    for (const auto& [xdgDataHome, expected] : cases) {
        SCOPED_TRACE(xdgDataHome.value_or("(unset)"));
        const ScopedEnv xdg("XDG_DATA_HOME", xdgDataHome);
        EXPECT_EQ(userDataFolder(), expected);
        struct stat info {};
        // Nothing here creates the expected folder, so a successful stat shows that
        // userDataFolder() made it, parents included.
        ASSERT_EQ(::stat(expected.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(SqliteSettings::defaultPath(), expected / "settings.db");
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace mill
