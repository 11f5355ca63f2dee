// Times Strategy::computeMove at HARD (depth 5) and HARDEST (depth 7) over a
// fixed suite of positions with a fixed seed, and prints per level the median,
// 95th percentile and maximum time, the nodes and nodes per second, the heap
// allocations per search, and a signature: total nodes and a hash of the
// chosen moves of a one-worker pass, which only a change of behaviour changes.
// Then the Master level beside it: the endgame table's build time and size,
// Master's time per move over the suite and 200 middle-game positions (one
// core, its own budget), its nodes per second, and the time to each depth for
// Master and for the plain search.
//   ai_bench [repetitions] [--no-master]   (default 5; each position's time is its median)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ai/board_state.h"
#include "ai/endgame_table.h"
#include "ai/master_player.h"
#include "ai/master_search.h"
#include "ai/strategy.h"
#include "rules/game_board.h"
#include "rules/notation.h"
#include "rules/player.h"

namespace {

// Counts calls to the replaced operator new across the whole program. It is atomic because search
// workers on different threads may allocate at the same time, and it only grows, so a reader takes
// the difference of two readings.
std::atomic<std::uint64_t> allocations{0};

}  // namespace

// GCC 12 takes the free below for a mismatch once it inlines a container's
// new and delete into one function; the replacements are a matched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    // Relaxed order is enough: the counter is a plain tally, and no other data is published
    // through it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, while operator new has to
    // return a non-null pointer even for size zero. Asking for one byte avoids that.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The memory came from malloc, so both forms of delete must hand it to free. The library's default
// array forms forward to these single-object forms, so arrays are counted as well.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using mill::ai::Strategy;
using mill::rules::Difficulties;
using mill::rules::GameColor;
using mill::rules::Player;

// Feeds both Strategy and the generator in middleGames(), so results compare between runs only
// while this value stays the same.
constexpr std::uint64_t kSeed = 20261223;

// Points row by row (3 3 3 6 3 3 3), top row first; stones still to set; side to move.
struct Position {
    // Holds 24 points as '.', 'W' or 'B'; the blanks are for reading only and take up no index.
    const char* points;
    // Stones on the board plus stones still to set make nine a side until one is captured: the
    // second opening has two white stones and 7 to set, one black stone and 8 to set.
    int whiteSetCount;
    int blackSetCount;
    char toMove;
};

// Taken from seeded self-play at mixed levels.
const Position kSuite[] = {
    // Openings (stones still to set).
    {"... ... ... ...... ... ... ...", 9, 9, 'W'},
    {"... ... ... ....WW ... .B. ...", 7, 8, 'B'},
    {"... ..B ... .B..W. ... ..W ...", 7, 7, 'W'},
    {"..B ... ... ...BWW ... .B. ..W", 6, 6, 'W'},
    {"... ... ... WBB... BBW .W. BWW", 4, 4, 'W'},
    {"... W.B W.. WBB.W. BWB ..W ...", 3, 4, 'B'},
    {"W.. ... BBW WWB... W.. .B. BW.", 3, 4, 'B'},
    {"W.. ... BBW WWB... W.B WB. BW.", 2, 3, 'B'},
    {"BBW .B. WWB BWW... B.W ... W..", 2, 3, 'B'},
    {"BBW .B. WWB BWW... B.W ... W.B", 2, 2, 'W'},
    {"..W B.W BWB ...BWW ..W WBB .WB", 1, 2, 'B'},
    {".BW ..B BWB ...BWW WBW .BW .WB", 1, 1, 'W'},
    // Middle games (sliding, mills on the board).
    {"..W BWB WBB WB.BWW B.W .BW .WB", 0, 0, 'W'},
    {"BWW .BW WBB W.B.WW ..B WWB .BB", 0, 0, 'B'},
    {"WBB WWB .B. WB..WW BBB .W. .BW", 0, 0, 'W'},
    {".W. BBW B.W .WBB.. B.W BWW B.B", 0, 0, 'W'},
    {"WWB BWW .BB WWBWB. .B. B.. B..", 0, 0, 'W'},
    {"B.W WBB B.. .WBW.. B.B .BW W.B", 0, 0, 'B'},
    {".BW .BB .WW ...BWW BBB .W. B.B", 0, 0, 'B'},
    {".BB .BW ..B WWBWB. .B. .W. BBW", 0, 0, 'W'},
    {".WB .BB W.B B.B.B. ..B WW. WBW", 0, 0, 'W'},
    {".B. .B. WBW .WW.B. BBB B.. B.W", 0, 0, 'W'},
    {"WB. .B. BW. ..WBB. .W. B.W BBB", 0, 0, 'W'},
    {"B.. ..W BBB ....B. .W. ... WWW", 0, 0, 'W'},
    // Endings with a side of three stones jumping.
    {".W. .B. ... B...W. .B. ... .W.", 0, 0, 'W'},
    {"... .W. ... W.BB.W ... .B. ...", 0, 0, 'B'},
    {".W. ... .B. ..B.W. ... .W. .B.", 0, 0, 'W'},
    {"... ... ..B WWW... .B. .B. .B.", 0, 0, 'W'},
    {".W. ... .W. W...B. .BB .W. ...", 0, 0, 'W'},
    {".W. ... .W. .W..W. .BB BW. ...", 0, 0, 'B'},
    {".WW W.W .W. .BB... W.. .B. ...", 0, 0, 'B'},
    {".W. B.. .B. WB..B. W.B B.. .B.", 0, 0, 'B'},
    {"WW. BBW ..B .B..B. ..B B.. ..B", 0, 0, 'B'},
    {"W.B B.. ..B .B.B.W W.B BBB ...", 0, 0, 'W'},
};

// Owns the board and both players for one search. The players hold each other's address and mover
// points at one of them, so a copied or moved Game would still refer to the old object; build it
// in place and keep it alive as long as its Strategy.
struct Game {
    mill::rules::Mill9 board;
    Player white{GameColor::WHITE};
    Player black{GameColor::BLACK};
    Player* mover;

    Game(const Position& position, Difficulties level) : mover(position.toMove == 'W' ? &white : &black) {
        white.setOtherPlayer(&black);
        black.setOtherPlayer(&white);
        white.setSetCount(position.whiteSetCount);
        black.setSetCount(position.blackSetCount);
        // Only the side to move becomes a computer player with the tested level; the opponent
        // keeps its default settings.
        mover->setHuman(false, level);
        std::size_t point = 0;
        for (char c : std::string_view(position.points)) {
            if (c == ' ') continue;
            // The index advances for empty points too but not for blanks, so the n-th point
            // character lands on the n-th entry of getAllValidPositions(). The order of that list
            // therefore fixes what the suite's strings mean.
            const auto* pos = &board.getAllValidPositions()[point++];
            if (c != '.') board.makeSetMove(pos, c == 'W' ? GameColor::WHITE : GameColor::BLACK);
        }
    }
};

// The outcome of one computeMove() call; move holds its notation, or "none" when no move came
// back.
struct Search {
    double ms;
    std::uint64_t nodes;
    std::uint64_t allocations;
    std::string move;
};

// Builds a new Game and Strategy for each call, before the counter and the clock are read, so the
// cost of setting up is in neither figure.
Search search(const Position& position, Difficulties level, int threads) {
    Game game(position, level);
    Strategy brain(game.board, *game.mover, threads, kSeed);
    const std::uint64_t allocationsBefore = allocations.load();
    const auto start = std::chrono::steady_clock::now();
    const auto move = brain.computeMove();
    const auto stop = std::chrono::steady_clock::now();
    // The values in a braced list are evaluated from left to right, so the allocation count is
    // read before toNotation() builds its string. Moving the notation ahead of it would charge
    // that string to the search.
    return {std::chrono::duration<double, std::milli>(stop - start).count(), brain.getNodes(),
            allocations.load() - allocationsBefore, move ? mill::rules::toNotation(*move) : "none"};
}

// Takes the vector by value because it sorts it, leaving the caller's order alone. The values must
// not be empty, as size() - 1 would wrap round.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank without interpolating. For the suite's 34 times, p = 0.95 gives
    // 31.35 + 0.5, cut to index 31, the 32nd smallest; p = 0.5 gives index 17, the upper of the
    // two middle values.
    const auto rank = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[rank];
}

// FNV-1a over the chosen moves.
std::uint64_t hashMoves(const std::vector<std::string>& moves) {
    // A ';' closes each move before it is mixed in, so the moves "a1" and "b2" give other input
    // than a single "a1b2". The order of the moves counts too, which ties the hash to the order of
    // kSuite.
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& move : moves)
        for (char c : move + ";") h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

void runLevel(Difficulties level, int repetitions) {
    std::vector<double> times;
    std::uint64_t nodes = 0;
    std::uint64_t mostAllocations = 0;
    std::uint64_t signatureNodes = 0;
    std::vector<std::string> moves;
    bool agree = true;
    for (const Position& position : kSuite) {
        // This one-worker run supplies the signature and the move that the repeats are checked
        // against; its time and allocations are left out of the statistics.
        const Search alone = search(position, level, 1);
        signatureNodes += alone.nodes;
        moves.push_back(alone.move);
        std::vector<Search> runs;
        for (int r = 0; r < repetitions; ++r) runs.push_back(search(position, level, Strategy::kDefaultThreads));
        std::sort(runs.begin(), runs.end(), [](const Search& a, const Search& b) { return a.ms < b.ms; });
        // With 5 repetitions this is index 2, the true middle; with 4 it is also index 2, the
        // third fastest. main() ensures at least one run.
        const Search& median = runs[runs.size() / 2];
        times.push_back(median.ms);
        // Nodes come from the same run as the time, so the rate printed below divides matching
        // figures.
        nodes += median.nodes;
        for (const Search& run : runs) {
            agree = agree && run.move == alone.move;
            // Taken over all the repeats, not just the median run, so the printed figure is an
            // upper bound for what was seen.
            mostAllocations = std::max(mostAllocations, run.allocations);
        }
    }
    // Nodes per millisecond divided by 1000 are millions per second: 3,000,000 nodes in 1,500 ms
    // make 2,000 per ms, or 2.0 Mnodes/s.
    double total = 0;
    for (double t : times) total += t;
    std::printf(
        "%-8s median %7.3f ms  p95 %7.3f ms  max %7.3f ms  nodes %10llu  %6.2f Mnodes/s  allocs/search <= %llu\n",
        std::string(mill::rules::toString(level)).c_str(), percentile(times, 0.5), percentile(times, 0.95),
        percentile(times, 1.0), static_cast<unsigned long long>(nodes), static_cast<double>(nodes) / total / 1000.0,
        static_cast<unsigned long long>(mostAllocations));
    std::printf("         signature %llu nodes, moves %016llx; two workers choose as one: %s\n",
                static_cast<unsigned long long>(signatureNodes), static_cast<unsigned long long>(hashMoves(moves)),
                agree ? "yes" : "NO");
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// 200 middle-game positions: random setting, then random slides, both sides
// holding five stones or more and the side to move able to move.
std::vector<mill::ai::BoardState> middleGames() {
    // The standard fixes this generator's sequence, and the code takes plain remainders instead of
    // a library distribution, whose results may differ between implementations.
    std::mt19937_64 random(kSeed);
    std::vector<mill::ai::BoardState> states;
    while (states.size() < 200) {
        mill::ai::BoardState state = mill::ai::BoardState::make(0, 0, 9, 9, 0);
        // Gives 18 to 41 plies; the first 18 cover nine stones for each side.
        const int plies = 18 + static_cast<int>(random() % 24);
        bool ok = true;
        for (int ply = 0; ply < plies && ok; ++ply) {
            mill::ai::TurnList turns;
            mill::ai::generateTurns(state, turns);
            // A side without a turn ends the try, and the position is thrown away. The check also
            // keeps the remainder below from dividing by zero.
            ok = turns.size > 0;
            if (ok) state = mill::ai::play(state, turns[random() % turns.size]);
        }
        // A rejected try adds nothing, and the outer loop goes on with the generator where it
        // stands, so the next try plays differently.
        if (ok && state.settingDone() && state.count(0) >= 5 && state.count(1) >= 5 && mill::ai::hasTurn(state))
            states.push_back(state);
    }
    return states;
}

void runMaster() {
    const auto buildStart = std::chrono::steady_clock::now();
    // Built once and lent by pointer to each MasterSearch below, so it has to outlive them all.
    const auto table = mill::ai::EndgameTable::build();
    const double buildSeconds = msSince(buildStart) / 1000.0;
    std::printf("\nendgame table (3 and 4 stones a side): %zu positions, %zu bytes, built in %.1f s\n", table.size(),
                table.size() + 9, buildSeconds);

    std::vector<mill::ai::BoardState> positions;
    for (const Position& position : kSuite) {
        Game game(position, Difficulties::MASTER);
        positions.push_back(mill::ai::BoardState::fromBoard(game.board, *game.mover));
    }
    // The suite's positions come first in the vector and the middle games after them; the
    // time-to-depth loop relies on this when it stops at suiteSize.
    const std::size_t suiteSize = positions.size();
    for (const auto& state : middleGames()) positions.push_back(state);

    std::vector<double> times;
    std::vector<double> depths;
    std::uint64_t nodes = 0;
    double searching = 0;
    for (const auto& state : positions) {
        mill::ai::MasterSearch search(&table);
        mill::ai::SearchLimits limits;
        // Uses the player's own constant, so a change to Master's budget carries over to this
        // measurement.
        limits.budget = mill::ai::MasterPlayer::kBudget;
        const auto start = std::chrono::steady_clock::now();
        const auto result = search.search(state, limits);
        const double ms = msSince(start);
        times.push_back(ms);
        depths.push_back(result.depth);
        nodes += result.nodes;
        searching += ms;
    }
    double depthSum = 0;
    for (double d : depths) depthSum += d;
    std::printf("MASTER   %zu positions (%zu of the suite, %zu middle games), budget %lld ms, one core\n",
                positions.size(), suiteSize, positions.size() - suiteSize,
                static_cast<long long>(mill::ai::MasterPlayer::kBudget.count()));
    std::printf("         median %7.1f ms  p95 %7.1f ms  p99 %7.1f ms  max %7.1f ms  mean depth %.1f  %6.2f Mnodes/s\n",
                percentile(times, 0.5), percentile(times, 0.95), percentile(times, 0.99), percentile(times, 1.0),
                depthSum / static_cast<double>(depths.size()), static_cast<double>(nodes) / searching / 1000.0);

    std::printf("\ntime to depth (median ms over the suite's %zu positions; Master: positions that reached it)\n",
                suiteSize);
    std::printf("depth   plain search (one worker)   Master\n");
    // Serves as the number of rows, the size of suiteToDepth and the search's maxDepth. These must
    // agree, because msToDepth is used to index suiteToDepth.
    constexpr int kDepths = 9;
    // Index depth - 1: the times at which the suite's positions finished that depth.
    std::vector<std::vector<double>> suiteToDepth(kDepths);
    for (std::size_t i = 0; i < suiteSize; ++i) {
        mill::ai::MasterSearch search(&table);
        mill::ai::SearchLimits limits;
        limits.budget = std::chrono::milliseconds(5000);
        limits.maxDepth = kDepths;
        const auto result = search.search(positions[i], limits);
        // A search adds samples only for the depths it reports, so deeper rows may rest on fewer
        // positions; the count is printed beside the median for that reason.
        for (std::size_t d = 0; d < result.msToDepth.size(); ++d) suiteToDepth[d].push_back(result.msToDepth[d]);
    }
    for (int depth = 1; depth <= kDepths; ++depth) {
        std::vector<double> plain;
        std::uint64_t plainNodes = 0;
        double plainMs = 0;
        // The plain search is timed up to depth 8 only, so row 9 shows "-" in its column.
        if (depth <= 8) {
            for (const Position& position : kSuite) {
                Game game(position, Difficulties::HARDEST);
                Strategy brain(game.board, *game.mover, 1, kSeed);
                // Replaces the depth that comes with HARDEST, so it must precede computeMove().
                // Each row is a separate search from the start, whereas Master's times for a
                // position all come from a single search.
                brain.setDepth(depth);
                const auto start = std::chrono::steady_clock::now();
                brain.computeMove();
                plain.push_back(msSince(start));
                plainMs += plain.back();
                plainNodes += brain.getNodes();
            }
        }
        const auto& master = suiteToDepth[static_cast<std::size_t>(depth) - 1];
        char plainText[64] = "-";
        // Without samples the "-" stays, and percentile() is not called with an empty vector.
        if (!plain.empty())
            std::snprintf(plainText, sizeof plainText, "%9.3f (%5.2f Mnodes/s)", percentile(plain, 0.5),
                          static_cast<double>(plainNodes) / plainMs / 1000.0);
        char masterText[64] = "-";
        if (!master.empty())
            std::snprintf(masterText, sizeof masterText, "%9.3f (%zu)", percentile(master, 0.5), master.size());
        std::printf("%5d   %-27s %s\n", depth, plainText, masterText);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // atoi() yields 0 for text that is not a number, and max() lifts zero and negative values to
    // 1, so each position has at least one run to take a median from.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The flag is recognised only as the second argument, so a repetition count has to come before
    // it, as in "ai_bench 5 --no-master".
    const bool master = !(argc > 2 && std::strcmp(argv[2], "--no-master") == 0);
    std::printf("%zu positions, seed %llu, two search workers, median of %d runs per position\n", std::size(kSuite),
                static_cast<unsigned long long>(kSeed), repetitions);
    runLevel(Difficulties::HARD, repetitions);
    runLevel(Difficulties::HARDEST, repetitions);
    if (master) runMaster();
    return 0;
}
