// mill-selfplay: the computer plays itself in the console.
//   mill-selfplay [--white LEVEL] [--black LEVEL] [--seed N] [--max-plies N] [--openings N] [--table FILE]
// LEVEL is a name (EASIER .. HARDEST, MASTER) or its number 0..6, or DEPTHn
// for the plain search n plies deep. MASTER reads its endgame table from FILE,
// by default from the game's cache folder, and makes it there on first use.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/data_folder.h"
#include "selfplay.h"

namespace {

using mill::rules::Difficulties;
using mill::selfplay::Contender;

// Turns the command line into match options, loads the endgame table if a side needs it, and hands
// both to playMatch, which prints the game. The parsers return nothing for bad text, which main
// answers with the usage message and exit code 2. A number must fill its whole text, so "12" is
// accepted while "12x" and an empty value are not.
template <typename T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<Contender> contender(std::string_view text) {
    // Tested by itself because the loop below stops at HARDEST.
    if (text == mill::rules::toString(Difficulties::MASTER)) return Contender{Difficulties::MASTER};
    if (text.starts_with("DEPTH")) {
        const auto depth = number<int>(text.substr(5));
        // "DEPTH6" becomes HARDEST with depth 6. Zero has to be refused, since a depth of 0 marks
        // a contender that plays by its level.
        if (depth && *depth >= 1 && *depth <= 12) return Contender{Difficulties::HARDEST, *depth};
        return std::nullopt;
    }
    for (int i = 0; i <= static_cast<int>(Difficulties::HARDEST); ++i) {
        const auto candidate = static_cast<Difficulties>(i);
        // Name and number are equivalent, so "0" and "EASIER" give the same contender; names must
        // match exactly, including case.
        if (text == mill::rules::toString(candidate) || text == std::to_string(i)) return Contender{candidate};
    }
    return std::nullopt;
}

int usage() {
    std::cerr << "usage: mill-selfplay [--white LEVEL] [--black LEVEL] [--seed N] [--max-plies N] [--openings N]\n"
                 "                     [--table FILE]\n"
                 "LEVEL: EASIER EASY NORMAL ADVANCED HARD HARDER HARDEST (or 0..6), MASTER, or DEPTHn (1..12);\n"
                 "defaults HARD, HARDEST, a clock seed, 300 plies and no random opening plies\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    mill::selfplay::Options options;
    // Only a default, which --seed replaces; playMatch prints the seed in use, so it can be passed
    // in again.
    options.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::filesystem::path tableFile;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // Every flag takes a value, so a last argument standing alone is an error whatever it
        // says.
        if (i + 1 >= argc) return usage();
        const std::string_view value = argv[++i];
        bool ok = true;
        if (flag == "--white" || flag == "--black") {
            const auto parsed = contender(value);
            ok = parsed.has_value();
            // The conditional picks which option to assign to, so one branch serves both colours.
            if (ok) (flag == "--white" ? options.white : options.black) = *parsed;
        } else if (flag == "--seed") {
            const auto parsed = number<std::uint64_t>(value);
            ok = parsed.has_value();
            if (ok) options.seed = *parsed;
        } else if (flag == "--max-plies" || flag == "--openings") {
            const auto parsed = number<int>(value);
            // Zero opening plies means no random start, whereas a match needs a cap of at least 1.
            ok = parsed.has_value() && *parsed >= (flag == "--openings" ? 0 : 1);
            if (ok) (flag == "--openings" ? options.openingPlies : options.maxPlies) = *parsed;
        } else if (flag == "--table") {
            tableFile = value;
        } else {
            ok = false;
        }
        if (!ok) return usage();
    }
    // Declared outside the condition because the options only point to it, and it must live until
    // the match is over.
    std::optional<mill::ai::EndgameTable> table;
    // The same test by which brainFor chooses the master player, so the table is there whenever
    // that player is used; otherwise the time to load or build it is saved.
    const auto master = [](const Contender& c) { return c.depth == 0 && c.level == Difficulties::MASTER; };
    if (master(options.white) || master(options.black)) {
        if (tableFile.empty()) tableFile = mill::userCacheFolder() / mill::ai::EndgameTable::fileName();
        table = mill::ai::EndgameTable::loadOrBuild(tableFile);
        options.table = &*table;
    }
    mill::selfplay::playMatch(options, std::cout);
    return 0;
}
