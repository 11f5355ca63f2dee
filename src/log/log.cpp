/*
 * Sends each line to one process-wide sink, guarded by one mutex for both writing and replacing.
 * Capture builds on this by installing a sink that stores lines and by putting the former sink
 * back at its end.
 */
#include "log/log.h"

#include <cstdio>

namespace mill::log {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

void writeToStderr(Level level, std::string_view line) {
    // Lengths are passed explicitly because a string_view need not end in a null character.
    std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(levelName(level).size()), levelName(level).data(),
                 static_cast<int>(line.size()), line.data());
}

Sink& currentSink() {
    static Sink sink = writeToStderr;
    return sink;
}

}  // namespace

std::string_view levelName(Level level) { return level == Level::Info ? "INFO" : "ERROR"; }

void write(Level level, std::string_view line) {
    // Held while the sink runs, so a sink must not log or call setSink itself: the mutex is not
    // recursive.
    std::lock_guard lock(sinkMutex());
    currentSink()(level, line);
}

void info(std::string_view line) { write(Level::Info, line); }
void error(std::string_view line) { write(Level::Error, line); }

Sink setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(currentSink());
    currentSink() = sink ? std::move(sink) : Sink(writeToStderr);
    return previous;
}

Capture::Capture(bool forward) {
    previous_ = setSink([this, forward](Level level, std::string_view line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(line)});
        }
        if (forward && previous_) previous_(level, line);
    });
}

// Puts back the sink found at construction, so nested captures must end in reverse order of
// creation.
Capture::~Capture() { setSink(std::move(previous_)); }

std::vector<Capture::Line> Capture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool Capture::contains(std::string_view text, Level level) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
        if (l.level == level && l.text.find(text) != std::string::npos) return true;
    return false;
}

void Capture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace mill::log
