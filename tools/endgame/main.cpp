// mill-endgame: makes the endgame table of the Master level and writes it to
// the game's cache folder (or FILE), printing its build time and size;
// --verify then checks every position against its moves.
//   mill-endgame [--stones 3|4] [--verify] [FILE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "ai/endgame_table.h"
#include "platform/store/data_folder.h"

// Parses the options, builds the table in memory, saves it, reports its size and then, if asked,
// checks it. The file is written before the check, so a table found unsound stays on disk and only
// the exit code tells. The code is 2 for bad arguments, 1 for a failed save or unsound positions,
// and 0 otherwise.
int main(int argc, char** argv) {
    int stones = mill::ai::EndgameTable::kMaxStones;
    std::filesystem::path file;
    bool verify = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Without a value after it, --stones matches no branch that accepts it and ends in the
        // usage message.
        if (arg == "--stones" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            if (value != "3" && value != "4") {
                std::fprintf(stderr, "--stones takes 3 or 4\n");
                return 2;
            }
            // The value is known to be one digit here, so '4' - '0' gives 4.
            stones = value[0] - '0';
        } else if (arg == "--verify") {
            verify = true;
        } else if (!arg.starts_with("-") && file.empty()) {
            // Taken once only: a second plain argument finds the path already set and is refused.
            file = arg;
        } else {
            std::fprintf(stderr, "usage: mill-endgame [--stones 3|4] [--verify] [FILE]\n");
            return 2;
        }
    }
    if (file.empty()) file = mill::userCacheFolder() / mill::ai::EndgameTable::fileName(stones);
    const auto start = std::chrono::steady_clock::now();
    const auto table = mill::ai::EndgameTable::build(stones);
    // Measured before saving, so the printed time covers the build alone.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!table.save(file)) {
        std::fprintf(stderr, "could not write %s\n", file.string().c_str());
        return 1;
    }
    std::printf("endgame table, up to %d stones a side: %zu positions, built in %.1f s, %s (%ju bytes)\n", stones,
                table.size(), seconds, file.string().c_str(),
                static_cast<std::uintmax_t>(std::filesystem::file_size(file)));
    if (verify) {
        const auto checkStart = std::chrono::steady_clock::now();
        // Half the hardware threads, 4 of 8 for example; the count may be reported as 0, and the
        // lower bound then still gives one thread.
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency() / 2);
        const std::size_t unsound = table.countUnsound(static_cast<int>(threads));
        std::printf("verified every position against its moves in %.1f s (%u threads): %zu unsound\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - checkStart).count(), threads,
                    unsound);
        if (unsound != 0) return 1;
    }
    return 0;
}
