// mill-review: reviews a match read from standard input in the move list's
// notation (moves separated by white space, e.g. "a1 b2 d1 f4 g1xb2"): one
// line per move, "PLY MOVE MARK" and "better BESTMOVE" where the move was not
// the best, then a summary per side. Endings with few stones are judged by
// the endgame table in the game's cache folder (made there on first use).
//   mill-review [--depth N] [--table FILE | --no-table] < match.txt
// --depth judges each position at a fixed depth, without the time limit.
#include <charconv>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/store/data_folder.h"
#include "review/review.h"

int main(int argc, char** argv) {
    mill::review::ReviewOptions options;
    std::filesystem::path tableFile;
    bool useTable = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--no-table") {
            useTable = false;
        } else if (flag == "--table" && i + 1 < argc) {
            tableFile = argv[++i];
        } else if (flag == "--depth" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.depth);
            if (error != std::errc() || end != value.data() + value.size() || options.depth < 1 || options.depth > 20) {
                std::cerr << "--depth takes 1..20\n";
                return 2;
            }
            options.timePerSearch = std::chrono::hours(1);
        } else {
            std::cerr << "usage: mill-review [--depth N] [--table FILE | --no-table] < match.txt\n";
            return 2;
        }
    }
    std::optional<mill::ai::EndgameTable> table;
    if (useTable) {
        if (tableFile.empty()) tableFile = mill::userCacheFolder() / mill::ai::EndgameTable::fileName();
        table = mill::ai::EndgameTable::loadOrBuild(tableFile);
        options.table = &*table;
    }
    std::ostringstream text;
    text << std::cin.rdbuf();
    try {
        std::cout << mill::review::formatReview(
            mill::review::reviewMatch(mill::review::splitMoves(text.str()), options));
    } catch (const mill::review::IllegalMove& illegal) {
        std::cerr << illegal.what() << "\n";
        return 1;
    }
    return 0;
}
