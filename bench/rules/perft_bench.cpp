// Move generation throughput: perft over a fixed table of positions. Each
// row's leaf count is checked, so the benchmark is also a regression check;
// "moves/s" counts every move listed or (at the last ply) counted at every
// node, play and take-back included. The "listed" rows list the last ply too,
// as the search does: they time move generation. perft_limit compares perft
// with an outside counter side by side.
#include <benchmark/benchmark.h>

#include <string>

#include "rules/perft.h"

namespace {

using namespace mill::rules;

// Registers one benchmark per table row while static objects are initialised, before the main
// function from BENCHMARK_MAIN runs, and adds one that copies a board. Each row names a position;
// perftRow finds it, sets up the board and both players once, and then runs perft on them in every
// iteration.
struct Row {
    const char* position;
    int depth;
    std::uint64_t leaves;
};

constexpr Row kRows[] = {
    {"start", 5, 5140800},  {"setting", 5, 2037318}, {"moving", 6, 5191598},
    {"jumping", 4, 460605}, {"ending", 4, 8556160},
};

// perft as the search walks its tree: the last ply is listed as well.
void listedPerft(GameBoard& board, Player& player, int depth, PerftCount& count) {
    MoveList moves;
    board.possibleMoves(player, moves);
    count.generated += moves.size();
    if (depth == 1) {
        count.leaves += moves.size();
        return;
    }
    for (const Move& move : moves) {
        board.executeCompleteTurn(move, player);
        listedPerft(board, *player.getOtherPlayer(), depth - 1, count);
        board.reverseCompleteTurn(move, player);
    }
}

template <bool Listed>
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
        PerftCount count;
        if (Listed)
            listedPerft(board, mover, row.depth, count);
        else
            count = perft(board, mover, row.depth);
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
        // Without this the compiler could drop the copy, as nothing else uses it.
        benchmark::DoNotOptimize(copy);
    }
}

const bool registered = [] {
    for (const Row& row : kRows) {
        const std::string name = std::string(row.position) + "/" + std::to_string(row.depth);
        benchmark::RegisterBenchmark(("perft/" + name).c_str(), [&row](benchmark::State& state) {
            perftRow<false>(state, row);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("listed/" + name).c_str(), [&row](benchmark::State& state) {
            perftRow<true>(state, row);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("board_copy", boardCopy);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
