/*
 * Every line takes one path: write or once locks the shared State, cleanLocked masks and escapes
 * the text, and the current sink receives the result while the lock is still held. A sink must
 * therefore never log or replace the sink itself, as the mutex is not recursive. The threshold is
 * not applied on that path but inside the game's own sinks, so a Capture sees lines of every
 * level. installFile and Capture both work by swapping the sink through setSink.
 */
#include "log/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <system_error>

namespace mill::log {
namespace {

// Bounds of what the log remembers: a cause or secret past them is not kept.
constexpr std::size_t kMaxSecrets = 64;
constexpr std::size_t kMaxCauses = 1000;
constexpr std::size_t kMinSecret = 8;

// Atomic because written() reads it without taking the log's lock.
std::atomic<Level> threshold{Level::Info};

void writeToStderr(Level level, std::string_view line) {
    if (!written(level)) return;
    const std::string text = format(level, line, std::chrono::system_clock::now()) + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// What the log remembers between lines, behind one lock.
struct State {
    std::mutex mutex;
    Sink sink = writeToStderr;
    std::vector<std::string> secrets;
    // The transparent comparison lets once() look up a string_view without building a string.
    std::set<std::string, std::less<>> causes;
};

State& state() {
    // Built on first use, so logging works even from the initialisers of other static objects.
    static State instance;
    return instance;
}

void replaceAll(std::string& text, std::string_view what, std::string_view by) {
    // The search resumes behind the inserted text, so a replacement that contained the searched
    // text could not loop forever.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool inMailLocal(char c) { return isAlnum(c) || std::string_view("._%+-").find(c) != std::string_view::npos; }
bool inMailDomain(char c) { return isAlnum(c) || c == '.' || c == '-'; }
bool inToken(char c) { return isAlnum(c) || c == '_' || c == '-' || c == '.'; }

// Every "local@domain" reads as "<mail>".
std::string maskMail(std::string text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && inMailLocal(text[begin - 1])) --begin;
        std::size_t end = at + 1;
        while (end < text.size() && inMailDomain(text[end])) ++end;
        // An "@" with nothing usable on one side is no address and stays as it is.
        if (begin == at || end == at + 1) continue;
        text.replace(begin, end - begin, "<mail>");
        // Leaves `at` on the closing ">" of the mask. With begin at 3 the mask fills 3 to 8, `at`
        // becomes 8 and the search goes on from 9.
        at = begin + 5;
    }
    return text;
}

// A signed token (JSON Web Token: base64 of "{\"…", dot-separated) reads as "<token>".
std::string maskTokens(std::string text) {
    for (std::size_t at = text.find("eyJ"); at != std::string::npos; at = text.find("eyJ", at + 1)) {
        // Inside a longer run of token characters this is not the start of a token.
        if (at > 0 && inToken(text[at - 1])) continue;
        std::size_t end = at;
        while (end < text.size() && inToken(text[end])) ++end;
        // A run under 16 bytes is taken for ordinary text. Dots count as token characters, so all
        // parts of a token fall in one run.
        if (end - at < 16) continue;
        text.replace(at, end - at, "<token>");
    }
    return text;
}

// Control characters as escapes ("\n", "\t", "\x1b"), so that a line stays one line.
std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable. The unsigned cast
        // matters here, as a signed char would make them negative.
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            // Room for a backslash, "x", two hex digits and the terminating zero.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

// The log file: written whole lines at a time, moved to ".1" beside it when full.
class RotatingFile {
public:
    RotatingFile(std::filesystem::path path, std::size_t limit) : path_(std::move(path)), limit_(limit) {}
    ~RotatingFile() { close(); }
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;

    // Keeps the previous file as ".1" and starts an empty one.
    bool begin() {
        std::error_code ignored;
        // On a first run there is nothing to rename, so the error is ignored.
        std::filesystem::rename(path_, kept(), ignored);
        file_ = std::fopen(path_.c_str(), "w");
        size_ = 0;
        return file_ != nullptr;
    }

    void write(std::string_view text) {
        // With a limit of 100 and 90 bytes written, 10 more still fit, while 20 more start a new
        // file. An empty file takes even a text above the limit, since rotating would not help.
        // begin() resets size_ to 0, so the nested write below cannot rotate again.
        if (file_ && size_ > 0 && size_ + text.size() > limit_) {
            close();
            if (begin())
                write(format(Level::Info, "The log continues from " + kept().filename().string(),
                             std::chrono::system_clock::now()) +
                      '\n');
        }
        // If reopening failed, further text is dropped here.
        if (!file_) return;
        std::fwrite(text.data(), 1, text.size(), file_);
        // Flushed per write, so a crash of the process does not lose lines already logged.
        std::fflush(file_);
        size_ += text.size();
    }

private:
    std::filesystem::path kept() const {
        std::filesystem::path p = path_;
        return p += ".1";
    }
    void close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

    std::filesystem::path path_;
    std::size_t limit_;
    std::FILE* file_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

std::string_view levelName(Level level) {
    switch (level) {
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warning: return "WARN";
        case Level::Error: return "ERROR";
    }
    return "ERROR";
}

std::string format(Level level, std::string_view line, std::chrono::system_clock::time_point at) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime has no milliseconds, so they are appended where it stopped. 1500 ms after the epoch
    // reads "1970-01-01T00:00:01.500Z".
    std::snprintf(stamp + length, sizeof stamp - length, ".%03dZ", static_cast<int>(millis % 1000));
    std::string out = stamp;
    out += ' ';
    out += levelName(level);
    out += ' ';
    out += line;
    return out;
}

std::string clip(std::string_view value, std::size_t max) {
    if (value.size() <= max) return std::string(value);
    // value[cut] is the first byte left out; while it is a UTF-8 continuation byte the cut moves
    // back. For "abc€" (6 bytes) and max 4, the cut goes from 4 to 3 and the result is "abc…(3
    // more bytes)".
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return std::string(value.substr(0, cut)) + "…(" + std::to_string(value.size() - cut) + " more bytes)";
}

void hideSecret(std::string_view value) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Walks the value line by line. Without a further line break `end` is the size, so `from`
    // becomes size + 1 and the loop ends.
    for (std::size_t from = 0; from <= value.size();) {
        const std::size_t end = std::min(value.find('\n', from), value.size());
        const std::string_view part = value.substr(from, end - from);
        from = end + 1;
        if (part.size() < kMinSecret || std::ranges::find(s.secrets, part) != s.secrets.end()) continue;
        // When the list is full the oldest secret gives way and is no longer masked.
        if (s.secrets.size() == kMaxSecrets) s.secrets.erase(s.secrets.begin());
        s.secrets.emplace_back(part);
    }
}

namespace {

// The caller holds the lock. Secrets are replaced first, while the text still has the raw form
// they were registered in. Cutting comes last, so it cannot split a secret and leave a part of it
// unmasked.
std::string cleanLocked(const State& s, std::string_view line) {
    std::string text(line);
    for (const std::string& secret : s.secrets) replaceAll(text, secret, "<secret>");
    text = escapeControls(maskTokens(maskMail(std::move(text))));
    return text.size() <= kMaxLine ? text : clip(text, kMaxLine);
}

void writeLocked(State& s, Level level, std::string_view line) { s.sink(level, cleanLocked(s, line)); }

}  // namespace

std::string clean(std::string_view line) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return cleanLocked(s, line);
}

void write(Level level, std::string_view line) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    writeLocked(s, level, line);
}

void once(Level level, std::string_view cause, std::string_view line) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.causes.contains(cause)) return;
    // Once the set is full, a new cause is still written but not remembered, so it can repeat. A
    // cause counts as met even if the sink then drops its line for its level.
    if (s.causes.size() < kMaxCauses) s.causes.emplace(cause);
    writeLocked(s, level, line);
}

void debug(std::string_view line) { write(Level::Debug, line); }
void info(std::string_view line) { write(Level::Info, line); }
void warning(std::string_view line) { write(Level::Warning, line); }
void error(std::string_view line) { write(Level::Error, line); }

Sink setSink(Sink sink) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The old sink is moved out and returned, so it is destroyed by the caller, after the lock is
    // released.
    Sink previous = std::move(s.sink);
    s.sink = sink ? std::move(sink) : Sink(writeToStderr);
    return previous;
}

void setThreshold(Level level) { threshold = level; }
bool written(Level level) { return level >= threshold.load(); }

bool installFile(const std::filesystem::path& path, std::size_t limit) {
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    // Shared because std::function needs a copyable callable and the file is not copyable; the
    // file closes with the last copy of the sink.
    auto file = std::make_shared<RotatingFile>(path, limit);
    // Opened before the sink is swapped, so on failure the message goes to the sink already in
    // place.
    if (!file->begin()) {
        error("Log file " + path.string() + " could not be opened");
        return false;
    }
    setSink([file](Level level, std::string_view line) {
        if (!written(level)) return;
        const std::string text = format(level, line, std::chrono::system_clock::now()) + '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
        file->write(text);
    });
    return true;
}

// The inner block releases the log's lock before setSink takes it again.
Capture::Capture(bool forward) {
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.causes.clear();
    }
    // The sink holds `this`, so the object must stay where it is until its destructor takes the
    // sink out again.
    previous_ = setSink([this, forward](Level level, std::string_view line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(line)});
        }
        if (forward && previous_) previous_(level, line);
    });
}

// Captures must end in the reverse order of their creation, or an older sink would be put back
// over a newer one.
Capture::~Capture() { setSink(std::move(previous_)); }

std::vector<Capture::Line> Capture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// Compares against cleaned text: a secret or mail address is found only as its mask.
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
