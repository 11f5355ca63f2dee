// The game's log: plain lines at information or error level, reachable from
// every layer. By default lines go to standard error; the runtime adds a log
// file and tests capture lines through `log::Capture`.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mill::log {

enum class Level { Info, Error };

// Receives every line. Called under the log's lock, from any thread.
using Sink = std::function<void(Level, std::string_view)>;

void info(std::string_view line);
void error(std::string_view line);
void write(Level level, std::string_view line);

// Replaces the sink and returns the previous one; an empty sink restores the
// default (standard error).
Sink setSink(Sink sink);

// Text of a level as it stands in front of a line ("INFO", "ERROR").
std::string_view levelName(Level level);

// Collects the lines written while it lives (and still forwards them to the
// sink it replaced when `forward` is set). For tests.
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
