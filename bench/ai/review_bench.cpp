// Times the review of a fixed 60-ply match (seeded self-play, HARD against
// HARDEST) on one core, without the endgame table.
//   review_bench [repetitions]   (default 3; prints each time and the slowest)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "review/review.h"

namespace {

// mill-selfplay --white HARD --black HARDEST --seed 4 --openings 2, its first 60 plies.
constexpr const char* kMatch =
    "b2 b4 d2 f2 d1 d3 g1 a1 a4 f6 f4 g4 d6 c3 e3 c5 c4 e5 a4-a7 g4-g7 a7-d7 e5-e4 d6-d5 b4-a4 b2-b4 "
    "f6-d6 g1-g4 d6-b6 d5-d6 c5-d5 d7-a7 d5-e5 c4-c5 c3-c4 f4-f6 f2-f4 d1-g1 a1-d1 d2-b2 d3-d2 d6-d5 "
    "g7-d7 g4-g7 d2-d3 b2-d2 d3-c3 g7-g4 d1-a1 f6-d6 c3-d3 g1-d1 c4-c3 c5-c4 f4-f6 g4-f4 d7-g7 a7-d7xg7 "
    "a4-a7 b4-b2 a1-a4";

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto moves = mill::review::splitMoves(kMatch);
    double slowest = 0;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const auto review = mill::review::reviewMatch(moves);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, seconds);
        std::printf("review of %zu plies: %.2f s (white accuracy %.1f %%, black %.1f %%)\n", review.moves.size(),
                    seconds, review.sides[0].accuracy, review.sides[1].accuracy);
    }
    std::printf("slowest %.2f s (goal: 5 s for 60 plies)\n", slowest);
    return 0;
}
