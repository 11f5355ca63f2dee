/*
 * Puts the memory, file and secret service stores through one shared round trip, and checks what
 * the file store leaves on disk. expectSecretRoundTrip needs a store without a secret named
 * AuthToken and leaves it that way again. The file tests look past the store at modes, folder
 * contents and log lines. Two tests go through makeSecretStore and tell by dynamic_cast which
 * store it picked.
 */
#include "platform/store/secret_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "log/log.h"
#include "temp_folder.h"

namespace mill {
namespace {

namespace fs = std::filesystem;

constexpr const char* token = "eyJhbGciOiJIUzI1NiJ9.c2VjcmV0LXBheWxvYWQ.s1gn4ture";

using test::TempFolder;

// Permission bits alone, with the file type masked off, so a folder gives 0700 and not 040700. A
// failed stat leaves the zeroed struct and yields 0, which no expected mode here equals.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Stores, replaces, reads and erases a secret, and checks that no log line
// carries its value.
void expectSecretRoundTrip(SecretStore& store) {
    log::Capture capture;
    EXPECT_FALSE(store.get("AuthToken").has_value());
    ASSERT_TRUE(store.set("AuthToken", "old"));
    ASSERT_TRUE(store.set("AuthToken", token));
    EXPECT_EQ(store.get("AuthToken"), token);
    EXPECT_TRUE(store.erase("AuthToken"));
    EXPECT_FALSE(store.get("AuthToken").has_value());
    // Erasing what is already gone still succeeds; false comes back for a refused name, as a later
    // test shows.
    EXPECT_TRUE(store.erase("AuthToken"));
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
        // A plain substring search, so a log line with a word such as "folder" would match as
        // well.
        EXPECT_EQ(line.text.find("old"), std::string::npos) << line.text;
    }
}

TEST(MemorySecretStoreTest, RoundTrip) {
    MemorySecretStore store;
    expectSecretRoundTrip(store);
}

TEST(FileSecretStoreTest, RoundTripWithoutLoggingTheValue) {
    TempFolder folder;
    FileSecretStore store(folder.path() / "secrets");
    expectSecretRoundTrip(store);
}

TEST(FileSecretStoreTest, FilesAreForTheUserAlone) {
    TempFolder folder;
    const fs::path secrets = folder.path() / "secrets";
    ::umask(0);  // even with a permissive umask
    // A zero umask strips nothing from a creation mode, so the 0700 and 0600 below have to come
    // from the store itself.
    FileSecretStore store(secrets);
    ASSERT_TRUE(store.set("AuthToken", token));
    ::umask(022);
    EXPECT_EQ(modeOf(secrets), 0700u);
    EXPECT_EQ(modeOf(secrets / "AuthToken"), 0600u);
    // Only the secret itself is left: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(secrets), fs::directory_iterator()), 1);
}

TEST(FileSecretStoreTest, ExistingFolderOpenToOthersIsRestrictedOnStore) {
    TempFolder folder;
    const fs::path secrets = folder.path() / "secrets";
    fs::create_directory(secrets);
    fs::permissions(secrets, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(modeOf(secrets), 0755u);
    FileSecretStore store(secrets);
    // Opened after the constructor has run, so the message has to come from set().
    log::Capture capture;
    ASSERT_TRUE(store.set("AuthToken", token));
    EXPECT_TRUE(capture.contains("was open to others; restricted to the user"));
    EXPECT_EQ(modeOf(secrets), 0700u);
    EXPECT_EQ(store.get("AuthToken"), token);
}

TEST(FileSecretStoreTest, FileOpenToOthersIsRestrictedOnRead) {
    TempFolder folder;
    FileSecretStore store(folder.path());
    ASSERT_TRUE(store.set("AuthToken", token));
    // Adds 0044 to the stored 0600, giving 0644; get() has to return the value and also bring the
    // mode back.
    fs::permissions(folder.path() / "AuthToken", fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
    log::Capture capture;
    EXPECT_EQ(store.get("AuthToken"), token);
    EXPECT_TRUE(capture.contains("readable by others"));
    EXPECT_EQ(modeOf(folder.path() / "AuthToken"), 0600u);
}

TEST(FileSecretStoreTest, NamesThatAreNoPlainFileNameAreRefused) {
    TempFolder folder;
    FileSecretStore store(folder.path() / "secrets");
    log::Capture capture;
    // The second name would resolve to AuthToken beside the secrets folder, which the last check
    // looks for.
    for (const char* name : {"", "../AuthToken", "a/b", ".hidden", "sp ace"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store.set(name, "x"));
        EXPECT_FALSE(store.get(name).has_value());
        EXPECT_FALSE(store.erase(name));
    }
    EXPECT_TRUE(capture.contains("not a valid secret name"));
    EXPECT_FALSE(fs::exists(folder.path() / "AuthToken"));
}

TEST(SecretStoreFactoryTest, FallsBackToTheFileWithoutASecretService) {
    TempFolder folder;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    // No bus can be reached at that address, so the factory has to choose the file store.
    auto store = makeSecretStore(folder.path() / "secrets");
    EXPECT_NE(dynamic_cast<FileSecretStore*>(store.get()), nullptr);
    ASSERT_TRUE(store->set("AuthToken", token));
    EXPECT_TRUE(fs::exists(folder.path() / "secrets" / "AuthToken"));
}

// Runs against a real secret service; started by with_secret_service.sh
// (the ctest case platform_store_secret_service), skipped elsewhere so that
// a developer's own keyring is never touched.
TEST(SecretServiceTest, StoresInTheSecretService) {
    const char* wrapped = std::getenv("MILL_SECRET_SERVICE_TEST");
    if (!wrapped) GTEST_SKIP() << "runs only inside with_secret_service.sh (ctest -R platform_store_secret_service)";
    if (std::string_view(wrapped) != "1") GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    if (!LibsecretStore::available()) GTEST_SKIP() << "the secret service could not be started here";
    LibsecretStore store;
    expectSecretRoundTrip(store);

    TempFolder folder;
    auto chosen = makeSecretStore(folder.path());
    EXPECT_NE(dynamic_cast<LibsecretStore*>(chosen.get()), nullptr);
    ASSERT_TRUE(chosen->set("AuthToken", token));
    // A second store object sees the value, so it lives in the service; the empty folder shows
    // that no file was written beside it.
    EXPECT_EQ(LibsecretStore().get("AuthToken"), token);
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_TRUE(chosen->erase("AuthToken"));
}

}  // namespace
}  // namespace mill
