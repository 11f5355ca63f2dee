// mill-selfplay: the computer plays itself in the console.
//   mill-selfplay [--white LEVEL] [--black LEVEL] [--seed N] [--max-plies N]
// LEVEL is a name (EASIER .. HARDEST) or its number 0..6.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "selfplay.h"

namespace {

using mill::rules::Difficulties;

// Accepts the text only if all of it is a number that fits T: "12x" stops at the x and gives none,
// as do an empty text and a value out of range. For an unsigned T, "-1" is refused too.
template <typename T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Compares the whole text with each level's name and plain number, so "6" gives HARDEST but "06"
// gives none. The loop relies on the levels being numbered from 0 to HARDEST without gaps.
std::optional<Difficulties> level(std::string_view text) {
    for (int i = 0; i <= static_cast<int>(Difficulties::HARDEST); ++i) {
        const auto candidate = static_cast<Difficulties>(i);
        if (text == mill::rules::toString(candidate) || text == std::to_string(i)) return candidate;
    }
    return std::nullopt;
}

int usage() {
    std::cerr << "usage: mill-selfplay [--white LEVEL] [--black LEVEL] [--seed N] [--max-plies N]\n"
                 "LEVEL: EASIER EASY NORMAL ADVANCED HARD HARDER HARDEST (or 0..6); defaults HARD, HARDEST,\n"
                 "a clock seed and 300 plies\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    mill::selfplay::Options options;
    // Set before the arguments are read, so that --seed can replace it.
    options.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // Each flag needs a value, so a flag standing last ends in the usage text. The value is
        // consumed unseen: in "--white --black", the second word is read as a level and refused.
        if (i + 1 >= argc) return usage();
        const std::string_view value = argv[++i];
        bool ok = true;
        if (flag == "--white" || flag == "--black") {
            const auto parsed = level(value);
            ok = parsed.has_value();
            if (ok) (flag == "--white" ? options.white : options.black) = *parsed;
        } else if (flag == "--seed") {
            const auto parsed = number<std::uint64_t>(value);
            ok = parsed.has_value();
            if (ok) options.seed = *parsed;
        } else if (flag == "--max-plies") {
            const auto parsed = number<int>(value);
            // A cap of 0 would end the match as a draw before the first move.
            ok = parsed.has_value() && *parsed > 0;
            if (ok) options.maxPlies = *parsed;
        } else {
            ok = false;
        }
        if (!ok) return usage();
    }
    mill::selfplay::playMatch(options, std::cout);
    return 0;
}
