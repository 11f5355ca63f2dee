// The game's persistent settings: integer and text values by key, in the
// manner of an engine's player preferences. `SqliteSettings` keeps them on
// disk, `MemorySettings` in memory for tests.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace mill {

// Key-value settings store. Every call is thread-safe. A value read with the
// wrong type (an int stored as text or the reverse) gives the default and
// logs one error line; it never throws.
class Settings {
public:
    // A stored value: an integer or a text.
    using Value = std::variant<int, std::string>;

    virtual ~Settings();

    // The integer under `key`; `defaultValue` when absent or stored as text.
    int getInt(std::string_view key, int defaultValue = 0) const;
    // The text under `key`; `defaultValue` when absent or stored as an integer.
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
    // Stores an integer under `key`, replacing any value.
    void setInt(std::string_view key, int value);
    // Stores a text under `key`, replacing any value.
    void setString(std::string_view key, std::string_view value);
    // Whether a value of either type is stored under `key`.
    bool hasKey(std::string_view key) const;
    // Removes the value under `key`, if any.
    void deleteKey(std::string_view key);

protected:
    // The stored value, or nothing when absent (or unreadable, logged).
    virtual std::optional<Value> load(std::string_view key) const = 0;
    // Stores `value`; a failure is logged, never thrown.
    virtual void store(std::string_view key, const Value& value) = 0;
    // Removes `key`; a failure is logged, never thrown.
    virtual void erase(std::string_view key) = 0;
};

// Settings in memory only; for tests and as the last resort when no file
// can be used.
class MemorySettings final : public Settings {
protected:
    std::optional<Value> load(std::string_view key) const override;
    void store(std::string_view key, const Value& value) override;
    void erase(std::string_view key) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;
};

// Settings in an SQLite database file. Each write is one transaction, so a
// killed game leaves either the old or the new value. A file that cannot be
// used as a settings database is logged, renamed aside (".corrupt-<time>")
// and replaced by a fresh store holding every row that could still be read
// from it. A read-only file serves its values from memory: changes made
// during the run are not kept.
class SqliteSettings final : public Settings {
public:
    // Opens (or creates) the database at `path`; its folder is created.
    explicit SqliteSettings(const std::filesystem::path& path);
    ~SqliteSettings() override;
    SqliteSettings(const SqliteSettings&) = delete;
    SqliteSettings& operator=(const SqliteSettings&) = delete;

    // "settings.db" in the user's data folder.
    static std::filesystem::path defaultPath();

protected:
    std::optional<Value> load(std::string_view key) const override;
    void store(std::string_view key, const Value& value) override;
    void erase(std::string_view key) override;

private:
    struct Database;
    std::unique_ptr<Database> db_;
};

}  // namespace mill
