#include "platform/timeparse/time_parse.h"

#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include <date/date.h>

namespace mill {
namespace {

using Millis = std::chrono::sys_time<std::chrono::milliseconds>;

// The shapes read. Only text of one of these shapes reaches the date library,
// whose parser misbehaves on some malformed input (a bare "-" as an offset).
const std::regex kIso(R"(\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?)?(Z|[+-]\d{2}(:?\d{2})?)?)");
const std::regex kInvariant(R"(\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d{2}(:\d{2})?)?)");
const std::regex kTwelveHour(R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2} [AaPp][Mm])");
const std::regex kHttp(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)");

// Whether `text` reads whole as `format`; the result goes to `time`.
bool readsAs(const std::string& text, const char* format, Millis& time) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    Millis parsed;
    std::chrono::minutes offset{0};
    if (std::string_view(format).find('z') != std::string_view::npos)
        in >> date::parse(format, parsed, offset);
    else
        in >> date::parse(format, parsed);
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return false;
    time = parsed;
    return true;
}

// The first of `formats` that reads `text` whole.
template <std::size_t N>
bool readsAsOneOf(const std::string& text, const char* const (&formats)[N], Millis& time) {
    for (const char* format : formats)
        if (readsAs(text, format, time)) return true;
    return false;
}

// ISO 8601; a fraction beyond milliseconds is dropped first.
bool readsIso(std::string text, Millis& time) {
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        const auto digitsEnd = text.find_first_not_of("0123456789", dot + 1);
        const auto keep = std::min(digitsEnd == std::string::npos ? text.size() : digitsEnd, dot + 4);
        text.erase(keep, (digitsEnd == std::string::npos ? text.size() : digitsEnd) - keep);
    }
    static const char* const formats[] = {"%Y-%m-%dT%H:%M:%S%Ez",
                                          "%Y-%m-%d %H:%M:%S%Ez",
                                          "%Y-%m-%dT%H:%M:%S%z",
                                          "%Y-%m-%d %H:%M:%S%z",
                                          "%Y-%m-%dT%H:%M:%SZ",
                                          "%Y-%m-%d %H:%M:%SZ",
                                          "%Y-%m-%dT%H:%M:%S",
                                          "%Y-%m-%d %H:%M:%S",
                                          "%Y-%m-%dT%H:%M%Ez",
                                          "%Y-%m-%dT%H:%MZ",
                                          "%Y-%m-%dT%H:%M",
                                          "%Y-%m-%d %H:%M",
                                          "%Y-%m-%dZ",
                                          "%Y-%m-%d"};
    return readsAsOneOf(text, formats, time);
}

// "M/d/yyyy h:mm:ss AM": date's own %p reading loses the afternoon, so the
// marker is taken off here and the 12-hour clock turned into the 24-hour one.
bool readsTwelveHour(const std::string& text, Millis& time) {
    const char marker = text[text.size() - 2];
    const bool pm = marker == 'P' || marker == 'p';
    Millis parsed;
    if (!readsAs(text.substr(0, text.size() - 3), "%m/%d/%Y %H:%M:%S", parsed)) return false;
    const auto hour = date::hh_mm_ss(parsed - std::chrono::floor<std::chrono::days>(parsed)).hours().count();
    if (hour < 1 || hour > 12) return false;
    if (hour == 12) parsed -= std::chrono::hours(12);
    if (pm) parsed += std::chrono::hours(12);
    time = parsed;
    return true;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// The start of `text`, printable, for an error message.
std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 64)) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return text.size() > 64 ? out + "..." : out;
}

bool reads(const std::string& text, Millis& time) {
    if (text.size() > 64) return false;
    if (std::regex_match(text, kIso)) return readsIso(text, time);
    if (std::regex_match(text, kInvariant)) {
        static const char* const formats[] = {"%m/%d/%Y %H:%M:%S", "%m/%d/%Y %H:%M", "%m/%d/%Y"};
        return readsAsOneOf(text, formats, time);
    }
    if (std::regex_match(text, kTwelveHour)) return readsTwelveHour(text, time);
    if (std::regex_match(text, kHttp)) return readsAs(text, "%a, %d %b %Y %H:%M:%S GMT", time);
    return false;
}

}  // namespace

std::chrono::sys_seconds parseDateTime(std::string_view text) {
    Millis time;
    if (!reads(trimmed(text), time))
        throw std::invalid_argument("Date-time text cannot be read: '" + shown(text) + "'");
    return std::chrono::floor<std::chrono::seconds>(time);
}

}  // namespace mill
