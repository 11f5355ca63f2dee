// The game's log, reachable from every layer. One place decides what a line
// may hold: every line is cleaned before any sink sees it (credentials and
// mail addresses masked, control characters escaped, cut to `kMaxLine`).
// By default lines go to standard error; the game adds a log file
// (`installFile`) and tests capture lines through `log::Capture`.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mill::log {

// What a line is: detail for a developer, normal progress, something missing
// or degraded that the game works around, a failure.
enum class Level { Debug, Info, Warning, Error };

// The longest line a sink receives, in bytes; a longer one is cut and says by how much.
inline constexpr std::size_t kMaxLine = 1000;

// Receives every cleaned line. Called under the log's lock, from any thread.
using Sink = std::function<void(Level, std::string_view)>;

void debug(std::string_view line);
void info(std::string_view line);
void warning(std::string_view line);
void error(std::string_view line);
void write(Level level, std::string_view line);

// Writes `line` the first time `cause` is met in this run; later lines of the
// same cause are dropped (a failure repeated every frame is one line).
void once(Level level, std::string_view cause, std::string_view line);

// `value` for a line, cut to `max` bytes (at a character boundary) with the number of bytes left out.
std::string clip(std::string_view value, std::size_t max = 80);

// A credential (device id, token, password): from now on it reads as
// "<secret>" wherever it stands in a line. Each line of a text of several is
// one; values shorter than 8 bytes are too common to mask.
void hideSecret(std::string_view value);

// `line` as sinks receive it: registered secrets, identity tokens and mail
// addresses masked, control characters escaped, cut to `kMaxLine`.
std::string clean(std::string_view line);

// Replaces the sink and returns the previous one; an empty sink restores the
// default (standard error).
Sink setSink(Sink sink);

// The lowest level the game's own sinks (standard error, the log file) write; Info by default.
void setThreshold(Level level);
// Whether the game's own sinks write lines at `level`.
bool written(Level level);

// Text of a level as it stands in front of a line ("DEBUG", "INFO", "WARN", "ERROR").
std::string_view levelName(Level level);

// A line as the game's sinks write it: UTC time to the millisecond, level, text
// ("2027-01-02T02:08:06.123Z INFO text"), without the line break.
std::string format(Level level, std::string_view line, std::chrono::system_clock::time_point at);

// From now on every line is written to standard error and to the file at
// `path`, each ending in a line break. The file of the previous run is kept
// beside it as `path` + ".1"; when the file reaches `limit` bytes it too is
// moved there and a fresh one begins, so the two never hold much more than
// twice `limit`. False (and standard error only) when the file cannot be opened.
bool installFile(const std::filesystem::path& path, std::size_t limit = 4U << 20U);

// Collects the lines written while it lives, at every level (and still
// forwards them to the sink it replaced when `forward` is set); causes met
// before it are forgotten, so each test sees its own first lines. For tests.
class Capture {
public:
    struct Line {
        Level level;
        std::string text;
    };

    explicit Capture(bool forward = false);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Line> lines() const;
    // Whether some captured line at `level` contains `text`.
    bool contains(std::string_view text, Level level = Level::Error) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    Sink previous_;
};

}  // namespace mill::log
