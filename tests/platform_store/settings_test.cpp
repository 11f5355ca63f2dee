/*
 * Runs one contract against the memory and SQLite settings, then tests what concerns the SQLite
 * file alone: reopening, a killed process, damage, a read-only file, foreign values and an
 * unusable folder. The contract tests get their store from make(), which reads the test parameter.
 * The file tests share one path in the fixture's folder, and several work in two steps: one
 * SqliteSettings writes and is closed by the end of its block, then a second opens the same file
 * and must find or rescue the values.
 */
#include "platform/store/settings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

#include "log/log.h"
#include "temp_folder.h"

namespace mill {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;

// The buffer takes its length from the file size, so embedded zero bytes are kept; file_size
// throws when the file is missing.
std::string readFile(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Files of `folder` whose name starts with `prefix`.
std::vector<fs::path> filesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    // rfind with start 0 can match at index 0 alone, which makes it a starts-with test. The prefix
    // "settings.db" therefore also finds names that begin with "settings.db.corrupt-".
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

// The behaviour every settings store shares, run on each implementation.
class SettingsContract : public ::testing::TestWithParam<std::string> {
protected:
    // Any parameter but "memory" gives the SQLite store, so a new name in the suite's list needs
    // its own branch here.
    std::unique_ptr<Settings> make() {
        if (GetParam() == "memory") return std::make_unique<MemorySettings>();
        return std::make_unique<SqliteSettings>(folder_.path() / "settings.db");
    }
    TempFolder folder_;
};

TEST_P(SettingsContract, StoresReadsAndDeletesBothTypes) {
    auto settings = make();
    EXPECT_FALSE(settings->hasKey("WinCount"));
    EXPECT_EQ(settings->getInt("WinCount", 7), 7);
    EXPECT_EQ(settings->getString("UserName", "none"), "none");

    settings->setInt("WinCount", 3);
    // The smallest 32-bit int, written as a difference because 2147483648 itself does not fit an
    // int.
    settings->setInt("DayBonus", -2147483647 - 1);
    settings->setString("UserName", "Zoë \"the\" player");
    settings->setString("UserCoins", "");
    EXPECT_TRUE(settings->hasKey("WinCount"));
    EXPECT_EQ(settings->getInt("WinCount"), 3);
    EXPECT_EQ(settings->getInt("DayBonus"), -2147483647 - 1);
    EXPECT_EQ(settings->getString("UserName"), "Zoë \"the\" player");
    // An empty text is a stored value, unlike a missing key, so the default "x" must not come
    // back.
    EXPECT_TRUE(settings->hasKey("UserCoins"));
    EXPECT_EQ(settings->getString("UserCoins", "x"), "");

    settings->setString("WinCount", "4");  // a value may change its type
    EXPECT_EQ(settings->getString("WinCount"), "4");

    settings->deleteKey("WinCount");
    settings->deleteKey("NeverStored");
    EXPECT_FALSE(settings->hasKey("WinCount"));
    EXPECT_TRUE(settings->hasKey("UserName"));
}

// Keys and values are data, never part of a statement.
TEST_P(SettingsContract, KeysAndValuesWithQuotesAreStoredAsGiven) {
    auto settings = make();
    const std::string key = "x'); DROP TABLE settings; --";
    settings->setString(key, "' OR '1'='1");
    settings->setInt("Mode", 2);
    EXPECT_EQ(settings->getString(key), "' OR '1'='1");
    EXPECT_EQ(settings->getInt("Mode"), 2);
}

TEST_P(SettingsContract, WrongTypeGivesTheDefaultAndIsLogged) {
    auto settings = make();
    settings->setString("UserCoins", "120");
    settings->setInt("Sound", 1);
    log::Capture capture;
    EXPECT_EQ(settings->getInt("UserCoins", -1), -1);
    EXPECT_TRUE(capture.contains("\"UserCoins\" is not stored as an integer"));
    EXPECT_EQ(settings->getString("Sound", "on"), "on");
    EXPECT_TRUE(capture.contains("\"Sound\" is not stored as a text"));
    EXPECT_EQ(settings->getString("UserCoins"), "120");  // the value itself is kept
}

TEST_P(SettingsContract, ConcurrentWritersKeepEveryValue) {
    auto settings = make();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it while the threads run. Each writer has
        // a key of its own, so it must read back exactly what it just wrote.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                settings->setInt("Count" + std::to_string(t), i);
                EXPECT_EQ(settings->getInt("Count" + std::to_string(t)), i);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(settings->getInt("Count" + std::to_string(t)), 49);
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsContract, ::testing::Values("memory", "sqlite"));

class SqliteSettingsTest : public ::testing::Test {
protected:
    fs::path path() const { return folder_.path() / "settings.db"; }
    void writeFile(const std::string& bytes) const { std::ofstream(path(), std::ios::binary) << bytes; }
    TempFolder folder_;
};

TEST_F(SqliteSettingsTest, ValuesSurviveAReopen) {
    {
        SqliteSettings settings(path());
        settings.setInt("GameVariation", 2);
        settings.setInt("LooseCount", 11);
        settings.setString("Guest", "True");
        settings.setString("DateTime", "2026-12-23T04:00:00Z");
        settings.setString("ShareBonus", "50");
        settings.deleteKey("ShareBonus");
    }
    SqliteSettings settings(path());
    EXPECT_EQ(settings.getInt("GameVariation"), 2);
    EXPECT_EQ(settings.getInt("LooseCount"), 11);
    EXPECT_EQ(settings.getString("Guest"), "True");
    EXPECT_EQ(settings.getString("DateTime"), "2026-12-23T04:00:00Z");
    EXPECT_FALSE(settings.hasKey("ShareBonus"));
}

// A game killed right after a write finds the value on the next start.
TEST_F(SqliteSettingsTest, WriteSurvivesAKilledProcess) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // SIGKILL cannot be caught, so no destructor runs in the child: the value has to be handed to
    // the system by the time setString returns.
    if (child == 0) {
        SqliteSettings settings(path());
        settings.setString("UserCoins", "250");
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    SqliteSettings settings(path());
    EXPECT_EQ(settings.getString("UserCoins"), "250");
}

// The file as a page-sized block list, to damage single pages.
constexpr std::size_t kPageSize = 4096;

TEST_F(SqliteSettingsTest, DamagedFilesAreMovedAsideKeepingEveryReadableRow) {
    const std::string value(100, 'v');
    {
        SqliteSettings settings(path());
        for (int i = 0; i < 200; ++i) settings.setString("Key" + std::to_string(i), value);
    }
    const std::string validDatabase = readFile(path());
    // More than eight pages make sure that page 4, bytes 16384 to 20479, lies inside the file.
    ASSERT_GT(validDatabase.size(), 8 * kPageSize);
    std::string middlePageBroken = validDatabase;
    middlePageBroken.replace(4 * kPageSize, kPageSize, std::string(kPageSize, '\x5a'));
    std::string headerBroken = validDatabase;
    // An SQLite file opens with a 16-byte signature, followed by two bytes for the page size.
    // Neither change touches a row, so all 200 are expected back in both header cases.
    headerBroken.replace(0, 16, std::string(16, '\x5a'));
    std::string pageSizeBroken = headerBroken;
    pageSizeBroken.replace(16, 2, "\x5a\x5a");

    struct Case {
        std::string what, bytes;
        int keptAtLeast, keptAtMost;
    };
    // The bounds are on the rows found again: 200 to 200 accepts no loss, while 199 at most means
    // that the damage must have cost a row. A file of n pages is cut at n * 2048 + 100 bytes,
    // which falls inside a page for every n.
    const std::vector<Case> cases = {
        {"garbage", std::string(5000, '\x5a'), 0, 0},
        {"truncated header", validDatabase.substr(0, 60), 0, 0},
        {"truncated pages", validDatabase.substr(0, validDatabase.size() / 2 + 100), 30, 199},
        {"one page overwritten", middlePageBroken, 150, 199},
        {"16-byte header overwritten", headerBroken, 200, 200},
        {"header and page size overwritten", pageSizeBroken, 200, 200},
    };
    for (const auto& [what, bytes, keptAtLeast, keptAtMost] : cases) {
        SCOPED_TRACE(what);
        fs::remove(path());
        // Clears the copy set aside by the previous case too, so the count of one below belongs to
        // this case. The store of that case was closed at the end of its loop pass.
        for (const auto& aside : filesStartingWith(folder_.path(), "settings.db")) fs::remove(aside);
        writeFile(bytes);

        log::Capture capture;
        SqliteSettings settings(path());
        EXPECT_TRUE(capture.contains("could not be used"));
        for (const auto& line : capture.lines()) EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
        int kept = 0;
        for (int i = 0; i < 200; ++i) {
            const std::string key = "Key" + std::to_string(i);
            if (!settings.hasKey(key)) continue;
            ++kept;
            EXPECT_EQ(settings.getString(key), value) << key;
        }
        EXPECT_GE(kept, keptAtLeast);
        EXPECT_LE(kept, keptAtMost);
        settings.setInt("WinCount", 5);
        EXPECT_EQ(settings.getInt("WinCount"), 5);

        const auto aside = filesStartingWith(folder_.path(), "settings.db.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        // The copy set aside must match the damaged input byte for byte, so the rescue may not
        // write to it.
        EXPECT_EQ(readFile(aside.front()), bytes);
    }
}

// Runs `body` as a user for whom file modes count (root ignores them), in a
// child process when the test runs as root; `folder` is handed to that user.
void asUserBoundByModes(const fs::path& folder, const std::function<void()>& body) {
    if (::geteuid() != 0) return body();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        // Reaches the folder and its direct entries, not deeper ones. Modes stay as they are, so a
        // file with 0400 is readable but not writable for its new owner.
        bool dropped = ::chown(folder.c_str(), nobody, nobody) == 0;
        for (const auto& entry : fs::directory_iterator(folder))
            dropped = dropped && ::chown(entry.path().c_str(), nobody, nobody) == 0;
        // The group goes first: once setuid has given up root, setgid would be refused.
        dropped = dropped && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        // Failures recorded in the child stay in its memory, so the exit status carries them to
        // the parent. _exit ends the child without running the destructors of the fixture, which
        // still belongs to the parent.
        if (dropped) body();
        ::_exit(dropped && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks as an ordinary user failed";
}

TEST_F(SqliteSettingsTest, ReadOnlyFileKeepsItsValuesForTheRun) {
    {
        SqliteSettings settings(path());
        settings.setInt("WinCount", 7);
        settings.setString("UserName", "Ada");
    }
    fs::permissions(path(), fs::perms::owner_read);
    // Taken before the run, to show at the end that setting WinCount to 8 did not reach the file.
    const std::string before = readFile(path());
    asUserBoundByModes(folder_.path(), [&] {
        log::Capture capture;
        SqliteSettings settings(path());
        EXPECT_TRUE(capture.contains("read-only"));
        EXPECT_TRUE(capture.contains("changes will not be kept"));
        EXPECT_FALSE(capture.contains("could not be used"));
        EXPECT_EQ(settings.getInt("WinCount"), 7);
        EXPECT_EQ(settings.getString("UserName"), "Ada");
        settings.setInt("WinCount", 8);  // holds for this run only
        EXPECT_EQ(settings.getInt("WinCount"), 8);
    });
    EXPECT_EQ(readFile(path()), before);
    EXPECT_TRUE(filesStartingWith(folder_.path(), "settings.db.corrupt-").empty());
}

// Values written into the file by something else: read as absent, logged.
TEST_F(SqliteSettingsTest, ForeignValueTypesAreIgnored) {
    { SqliteSettings create(path()); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    // A real, a blob, an integer beyond the 32-bit limit of 2147483647, and one valid row as a
    // control. The statement names no columns, so it depends on the table having just key and
    // value, in that order.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO settings VALUES ('DayBonus', 2.5), ('UserCoins', x'00ff'),"
                           " ('WinCount', 99999999999), ('Mode', 2)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    SqliteSettings settings(path());
    log::Capture capture;
    EXPECT_EQ(settings.getInt("DayBonus", -1), -1);
    EXPECT_EQ(settings.getString("UserCoins", "0"), "0");
    EXPECT_EQ(settings.getInt("WinCount", -1), -1);
    EXPECT_TRUE(capture.contains("\"WinCount\" holds a value that is neither an integer nor a text"));
    EXPECT_EQ(settings.getInt("Mode"), 2);
}

TEST_F(SqliteSettingsTest, UnusableFolderFallsBackToMemory) {
    const fs::path blocker = folder_.path() / "file";
    writeFile("");
    fs::rename(path(), blocker);
    log::Capture capture;
    SqliteSettings settings(blocker / "settings.db");  // its folder is a file
    EXPECT_TRUE(capture.contains("kept in memory"));
    settings.setInt("Music", 1);
    EXPECT_EQ(settings.getInt("Music"), 1);
}

}  // namespace
}  // namespace mill
