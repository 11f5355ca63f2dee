#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <system_error>
#include <vector>

#include "log/log.h"
#include "platform/store/data_folder.h"
#include "platform/store/settings.h"

namespace mill {
namespace {

namespace fs = std::filesystem;

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Resets a cached statement and drops its bindings when a call is done with it.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement_;
};

// Binds text that outlives the statement's use (no copy).
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), nullptr);
}

// BadFile: the file itself cannot serve (damaged, not a database, not
// readable); what can still be read is copied and the file moved aside.
// ReadOnly: the file may only be read; its values serve for this run.
// Unavailable: the file may be fine but cannot be used now (locked, disk
// full, I/O error); it is kept.
enum class OpenOutcome { Ok, BadFile, ReadOnly, Unavailable };

// A text on one line (damage reports come in several).
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::erase(text, '\r');
    return text;
}

struct FreeValue {
    void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
};
using OwnedValue = std::unique_ptr<sqlite3_value, FreeValue>;

// A settings row as read from a file, its key and value of any stored type.
struct Row {
    OwnedValue key, value;
};

// The database file at `path` as bytes with its 16-byte header text
// restored; empty when it is too short or too large for settings.
std::string fileBytes(const fs::path& path) {
    constexpr std::uintmax_t kLargest = 64U << 20U;
    constexpr std::string_view kHeader{"SQLite format 3\0", 16};
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size < 100 || size > kLargest) return {};
    std::string bytes(size, '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes.replace(0, kHeader.size(), kHeader);
}

// The page size the header states, or 0 when it is no valid one.
std::size_t statedPageSize(const std::string& bytes) {
    const unsigned field = static_cast<unsigned char>(bytes[16]) * 256U + static_cast<unsigned char>(bytes[17]);
    const std::size_t size = field == 1 ? 65536 : field;
    return size >= 512 && (size & (size - 1)) == 0 ? size : 0;
}

// The rows of a database's bytes read with pages of `pageSize`: cut to its
// last whole page (a page cut short would read as zeros) and marked as
// journalled so that it can be read in memory. A damaged page ends a scan;
// the next one starts ever further past the last row read, so the rows
// behind the damage are found too.
std::vector<Row> rowsIn(std::string bytes, std::size_t pageSize) {
    std::vector<Row> rows;
    bytes.resize(bytes.size() / pageSize * pageSize);
    if (bytes.size() < 100) return rows;
    bytes[16] = static_cast<char>((pageSize >> 8U) & 0xFFU);  // 65536 is written as 1
    bytes[17] = static_cast<char>(pageSize == 65536 ? 1 : 0);
    bytes[18] = bytes[19] = 1;  // read and write versions: rollback journal, not WAL
    sqlite3* handle = nullptr;
    sqlite3_open(":memory:", &handle);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(handle, sqlite3_close);
    const auto size = static_cast<sqlite3_int64>(bytes.size());
    if (sqlite3_deserialize(handle, "main", reinterpret_cast<unsigned char*>(bytes.data()), size, size,
                            SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
        return rows;
    // Lets a file shorter than its header says be read up to where it ends.
    sqlite3_exec(db.get(), "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* prepared = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT rowid, key, value FROM settings WHERE rowid >= ?1 ORDER BY rowid", -1,
                       &prepared, nullptr);
    const Statement scan(prepared);
    if (!scan) return rows;
    // Starts the scan at the first row whose id is at least `at`; the step's
    // result. Ids rise along a sound table; a row below `at` is damage.
    const auto seek = [prepared](sqlite3_int64 at) {
        sqlite3_reset(prepared);
        sqlite3_bind_int64(prepared, 1, at);
        const int code = sqlite3_step(prepared);
        return code == SQLITE_ROW && sqlite3_column_int64(prepared, 0) < at ? SQLITE_CORRUPT : code;
    };
    const auto readable = [](int code) { return code == SQLITE_ROW || code == SQLITE_DONE; };
    sqlite3_int64 from = 1;  // the first row id SQLite gives
    int code = seek(from);
    while (true) {
        for (; code == SQLITE_ROW; code = sqlite3_step(prepared)) {
            const sqlite3_int64 id = sqlite3_column_int64(prepared, 0);
            if (id < from) {
                code = SQLITE_CORRUPT;
                break;
            }
            rows.push_back({OwnedValue(sqlite3_value_dup(sqlite3_column_value(prepared, 1))),
                            OwnedValue(sqlite3_value_dup(sqlite3_column_value(prepared, 2)))});
            if (id == INT64_MAX) return rows;
            from = id + 1;
        }
        if (code == SQLITE_DONE) break;
        // Damage: leaps ever further until a start reads again, then halves
        // the last leap back to the first start that does.
        sqlite3_int64 bad = from;
        sqlite3_int64 good = from;
        for (sqlite3_int64 leap = 1; !readable(code); leap = std::min<sqlite3_int64>(leap * 2, INT64_MAX / 2)) {
            if (good > INT64_MAX - leap) return rows;
            bad = good;
            good = bad + leap;
            code = seek(good);
        }
        while (good - bad > 1) {
            const sqlite3_int64 middle = bad + (good - bad) / 2;
            (readable(seek(middle)) ? good : bad) = middle;
        }
        from = good;
        code = seek(from);
    }
    return rows;
}

// Every row of the "settings" table in the file at `path` that can still be
// read (a write-ahead log left beside it is not). A page size that does not
// read is found by trying each one SQLite allows.
std::vector<Row> readableRows(const fs::path& path) {
    std::string bytes = fileBytes(path);
    if (bytes.empty()) return {};
    if (const std::size_t stated = statedPageSize(bytes)) return rowsIn(std::move(bytes), stated);
    std::vector<Row> most;
    for (std::size_t size = 512; size <= 65536; size *= 2)
        if (std::vector<Row> rows = rowsIn(bytes, size); rows.size() > most.size()) most = std::move(rows);
    return most;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// Renames `path` and its journal files to a free ".corrupt-<time>" name;
// returns the new name, or empty when the file could not be moved.
fs::path moveAside(const fs::path& path) {
    fs::path aside = path;
    aside += ".corrupt-" + timestamp();
    for (int n = 2; fs::exists(aside); ++n) {
        aside = path;
        aside += ".corrupt-" + timestamp() + "-" + std::to_string(n);
    }
    std::error_code error;
    fs::rename(path, aside, error);
    if (error) {
        log::error("Could not move the settings file " + path.string() + " aside: " + error.message());
        return {};
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path journal = path;
        journal += suffix;
        fs::path journalAside = aside;
        journalAside += suffix;
        if (fs::exists(journal, error)) fs::rename(journal, journalAside, error);
    }
    return aside;
}

}  // namespace

struct SqliteSettings::Database {
    mutable std::mutex mutex;
    sqlite3* handle = nullptr;
    Statement select, replace, remove;

    ~Database() { close(); }

    void close() {
        select.reset();
        replace.reset();
        remove.reset();
        sqlite3_close(handle);
        handle = nullptr;
    }

    std::string lastError() const { return handle ? sqlite3_errmsg(handle) : "out of memory"; }

    // Writes `rows` in one transaction; a row the table refuses is skipped.
    void insert(const std::vector<Row>& rows) {
        if (rows.empty() || !replace) return;
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        for (const Row& row : rows) {
            const StatementUse use(replace.get());
            sqlite3_bind_value(replace.get(), 1, row.key.get());
            sqlite3_bind_value(replace.get(), 2, row.value.get());
            sqlite3_step(replace.get());
        }
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    }

    // Opens `path` as a settings database; on failure closes it again and
    // sets `reason`.
    OpenOutcome open(const char* path, std::string& reason) {
        const OpenOutcome outcome = tryOpen(path, reason);
        if (outcome != OpenOutcome::Ok) close();
        return outcome;
    }

private:
    OpenOutcome failed(int code, std::string& reason) const {
        reason = lastError();
        switch (code & 0xff) {
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
            case SQLITE_CANTOPEN:
            case SQLITE_PERM:
            case SQLITE_ERROR:  // e.g. a "settings" table of another shape
                return OpenOutcome::BadFile;
            case SQLITE_READONLY: return OpenOutcome::ReadOnly;
            default: return OpenOutcome::Unavailable;
        }
    }

    OpenOutcome tryOpen(const char* path, std::string& reason) {
        int code = sqlite3_open_v2(path, &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (code != SQLITE_OK) return failed(code, reason);
        sqlite3_busy_timeout(handle, 2000);
        if (sqlite3_db_readonly(handle, "main") == 1) return OpenOutcome::ReadOnly;
        // WAL: a write is one append to the log, committed whole or not at all.
        code = sqlite3_exec(handle, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) return failed(code, reason);
        if (OpenOutcome outcome = check(reason); outcome != OpenOutcome::Ok) return outcome;
        code =
            sqlite3_exec(handle, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)",
                         nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) return failed(code, reason);
        for (auto [statement, sql] :
             {std::pair{&select, "SELECT value FROM settings WHERE key = ?1"},
              std::pair{&replace, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)"},
              std::pair{&remove, "DELETE FROM settings WHERE key = ?1"}}) {
            sqlite3_stmt* prepared = nullptr;
            code = sqlite3_prepare_v2(handle, sql, -1, &prepared, nullptr);
            statement->reset(prepared);
            if (code != SQLITE_OK) return failed(code, reason);
        }
        return OpenOutcome::Ok;
    }

    // Reads every page once: a damaged file fails here rather than mid-game.
    OpenOutcome check(std::string& reason) const {
        sqlite3_stmt* prepared = nullptr;
        int code = sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &prepared, nullptr);
        const Statement statement(prepared);
        if (code != SQLITE_OK) return failed(code, reason);
        code = sqlite3_step(prepared);
        if (code != SQLITE_ROW) return failed(code, reason);
        const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(prepared, 0));
        if (result && std::string_view(result) == "ok") return OpenOutcome::Ok;
        reason = std::string("integrity check failed: ") + (result ? result : "no result");
        return OpenOutcome::BadFile;
    }
};

SqliteSettings::SqliteSettings(const fs::path& path) : db_(std::make_unique<Database>()) {
    std::error_code error;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);

    std::string reason;
    OpenOutcome outcome = db_->open(path.c_str(), reason);
    std::vector<Row> kept;
    if (outcome == OpenOutcome::BadFile) {
        kept = readableRows(path);
        const fs::path aside = moveAside(path);
        log::error("The settings file " + path.string() + " could not be used (" + oneLine(reason) + ")" +
                   (aside.empty() ? std::string()
                                  : "; moved aside to " + aside.string() + ", " + std::to_string(kept.size()) +
                                        " readable values kept"));
        if (!aside.empty()) outcome = db_->open(path.c_str(), reason);
    } else if (outcome == OpenOutcome::ReadOnly) {
        kept = readableRows(path);
        log::error("The settings file " + path.string() + " is read-only: its " + std::to_string(kept.size()) +
                   " values are used, but changes will not be kept");
    } else if (outcome == OpenOutcome::Unavailable) {
        log::error("The settings file " + path.string() + " cannot be opened now (" + oneLine(reason) + ")");
    }
    if (outcome != OpenOutcome::Ok) {
        log::error("Settings are kept in memory for this run only");
        db_->open(":memory:", reason);
    }
    db_->insert(kept);
}

SqliteSettings::~SqliteSettings() = default;

fs::path SqliteSettings::defaultPath() { return userDataFolder() / "settings.db"; }

std::optional<Settings::Value> SqliteSettings::load(std::string_view key) const {
    std::lock_guard lock(db_->mutex);
    sqlite3_stmt* statement = db_->select.get();
    if (!statement) return std::nullopt;
    const StatementUse use(statement);
    bindText(statement, 1, key);
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE) return std::nullopt;
    if (code != SQLITE_ROW) {
        log::error("Could not read setting \"" + std::string(key) + "\": " + db_->lastError());
        return std::nullopt;
    }
    switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 number = sqlite3_column_int64(statement, 0);
            if (number >= INT_MIN && number <= INT_MAX) return Value(static_cast<int>(number));
            break;
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            return Value(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0))));
        }
        default: break;
    }
    log::error("Setting \"" + std::string(key) + "\" holds a value that is neither an integer nor a text; ignored");
    return std::nullopt;
}

void SqliteSettings::store(std::string_view key, const Value& value) {
    std::lock_guard lock(db_->mutex);
    sqlite3_stmt* statement = db_->replace.get();
    if (!statement) return;
    const StatementUse use(statement);
    bindText(statement, 1, key);
    if (const int* number = std::get_if<int>(&value))
        sqlite3_bind_int(statement, 2, *number);
    else
        bindText(statement, 2, std::get<std::string>(value));
    if (sqlite3_step(statement) != SQLITE_DONE)
        log::error("Could not store setting \"" + std::string(key) + "\": " + db_->lastError());
}

void SqliteSettings::erase(std::string_view key) {
    std::lock_guard lock(db_->mutex);
    sqlite3_stmt* statement = db_->remove.get();
    if (!statement) return;
    const StatementUse use(statement);
    bindText(statement, 1, key);
    if (sqlite3_step(statement) != SQLITE_DONE)
        log::error("Could not delete setting \"" + std::string(key) + "\": " + db_->lastError());
}

}  // namespace mill
