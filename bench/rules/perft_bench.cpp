// Move generation throughput: perft over a fixed table of positions. Each
// row's leaf count is checked, so the benchmark is also a regression check;
// "moves/s" counts every move listed or (at the last ply) counted at every
// node, play and take-back included. perft_limit compares perft with an
// outside counter side by side.
#include <benchmark/benchmark.h>

#include <string>

#include "rules/perft.h"

namespace {

using namespace mill::rules;

struct Row {
    const char* position;
    int depth;
    std::uint64_t leaves;
};

constexpr Row kRows[] = {
    {"start", 5, 5140800},
    {"setting", 5, 2037318},
    {"moving", 6, 5191598},
    {"jumping", 4, 460605},
};

void perftRow(benchmark::State& state, const Row& row) {
    const PerftPosition* position = nullptr;
    for (const PerftPosition& p : kPerftPositions)
        if (std::string(p.name) == row.position) position = &p;
    Mill9 board;
    loadPosition(board, position->points);
    Player white(GameColor::WHITE);
    Player black(GameColor::BLACK);
    white.setOtherPlayer(&black);
    black.setOtherPlayer(&white);
    white.setSetCount(position->whiteToSet);
    black.setSetCount(position->blackToSet);
    Player& mover = position->toMove == GameColor::WHITE ? white : black;

    std::uint64_t generated = 0;
    for (auto _ : state) {
        const PerftCount count = perft(board, mover, row.depth);
        if (count.leaves != row.leaves) {
            state.SkipWithError(("leaf count " + std::to_string(count.leaves)).c_str());
            break;
        }
        generated += count.generated;
    }
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(generated), benchmark::Counter::kIsRate);
    state.counters["leaves"] = static_cast<double>(row.leaves);
}

void boardCopy(benchmark::State& state) {
    Mill9 board;
    loadPosition(board, kPerftPositions[2].points);
    for (auto _ : state) {
        Mill9 copy(board);
        benchmark::DoNotOptimize(copy);
    }
}

const bool registered = [] {
    for (const Row& row : kRows)
        benchmark::RegisterBenchmark((std::string("perft/") + row.position + "/" + std::to_string(row.depth)).c_str(),
                                     [&row](benchmark::State& state) { perftRow(state, row); })
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("board_copy", boardCopy);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
