// mill-tune: tunes the Master level's evaluation weights by self-play
// (simultaneous-perturbation stochastic approximation). Each round perturbs
// every weight but the material ones by a random ±step, plays the weights
// plus the perturbation against the weights minus it in two matches from the
// same random opening (colours swapped), and moves the weights towards the
// side that scored better. Finally the tuned weights play the starting ones (those in use).
//   mill-tune [--from-guess] [--rounds N] [--depth D] [--threads T] [--seed S] [--final-games G]
// Tuning starts from the weights in use, or with --from-guess from a rough guess.
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "ai/board_state.h"
#include "ai/evaluation.h"
#include "ai/master_search.h"

namespace {

using mill::ai::BoardState;
using mill::ai::MasterSearch;
using mill::ai::Weights;

constexpr int kOpeningPlies = 6;
// Counts the random opening plies too; a match that gets this far is scored as a draw.
constexpr int kMaxPlies = 200;
constexpr int kPliesWithoutMill = 100;

// Points for white: 1 a win, 0.5 a draw, 0 a loss.
double playMatch(const Weights& white, const Weights& black, int depth, std::uint64_t openingSeed) {
    // Used for the opening plies alone, so two matches with the same seed start with the same
    // opening whichever weights play.
    std::mt19937_64 random(openingSeed);
    // Indexed by `state.side`: 0 is white, 1 is black. Each side keeps its own search for the
    // whole match.
    MasterSearch searches[2] = {MasterSearch(nullptr, white, 16), MasterSearch(nullptr, black, 16)};
    BoardState state = BoardState::make(0, 0, 9, 9, 0);
    // `seen` counts the positions reached by a ply, so the starting position is not in it; `keys`
    // lists the positions already left, in order, for the searches.
    std::map<std::uint64_t, int> seen;
    std::vector<std::uint64_t> keys;
    int quiet = 0;
    mill::ai::SearchLimits limits;
    limits.maxDepth = depth;
    // 100 seconds a turn, so that at small depths the depth ends a search and not the clock.
    limits.budget = std::chrono::milliseconds(100000);
    for (int ply = 0; ply < kMaxPlies; ++ply) {
        // The side to move loses when it has no turn. Checking this first also keeps `turns.size -
        // 1` below from wrapping round on an empty list.
        if (!mill::ai::hasTurn(state)) return state.side == 0 ? 0.0 : 1.0;
        mill::ai::Turn turn;
        if (ply < kOpeningPlies) {
            mill::ai::TurnList turns;
            mill::ai::generateTurns(state, turns);
            // Both bounds of the distribution are inclusive, hence the minus one.
            turn = turns[std::uniform_int_distribution<std::size_t>(0, turns.size - 1)(random)];
        } else {
            turn = *searches[state.side].search(state, limits, keys).best;
        }
        // Must come before the play: `keys` takes the position being left, `seen` the one reached.
        keys.push_back(state.key);
        state = mill::ai::play(state, turn);
        quiet = turn.isRemoval() ? 0 : quiet + 1;
        if (++seen[state.key] >= 3 || quiet >= kPliesWithoutMill) return 0.5;
    }
    return 0.5;
}

// The running weights are kept as fractions so that changes smaller than one add up over the
// rounds; the matches play with rounded copies. `lock` guards `weights` while the workers run.
struct Tuning {
    std::array<std::array<double, mill::ai::kFeatures>, mill::ai::kPhases> weights;
    std::mutex lock;

    // Takes no lock itself: call it with `lock` held or after the workers have joined. Locking
    // here would deadlock the progress print, which already holds the mutex.
    Weights rounded() const {
        Weights w{};
        for (std::size_t p = 0; p < w.size(); ++p)
            for (std::size_t f = 0; f < w[p].size(); ++f) w[p][f] = static_cast<int>(std::lround(weights[p][f]));
        return w;
    }
};

// Writes the rows in the brace form of the initializer in main, ready to paste into source.
void print(const char* title, const Weights& w) {
    std::printf("%s\n", title);
    for (const auto& phase : w) {
        std::printf("    {{");
        for (std::size_t f = 0; f < phase.size(); ++f) std::printf("%s%d", f ? ", " : "", phase[f]);
        std::printf("}},\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 200, depth = 3, threads = 4, finalGames = 100;
    std::uint64_t seed = 1;
    bool fromGuess = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--from-guess") {
            fromGuess = true;
            continue;
        }
        // Every flag from here on takes a value, so a flag in last place stops the program with
        // exit code 2.
        if (i + 1 >= argc) return std::fprintf(stderr, "%s needs a value\n", argv[i]), 2;
        const long value = std::atol(argv[i + 1]);
        if (flag == "--rounds")
            rounds = static_cast<int>(value);
        else if (flag == "--depth")
            depth = static_cast<int>(value);
        else if (flag == "--threads")
            threads = static_cast<int>(value);
        else if (flag == "--seed")
            seed = static_cast<std::uint64_t>(value);
        else if (flag == "--final-games")
            finalGames = static_cast<int>(value);
        else
            return std::fprintf(stderr, "unknown flag %s\n", argv[i]), 2;
        ++i;
    }
    // One stone is 100 throughout; the guess gives the rest rough values.
    constexpr Weights kGuess{{
        {{100, 2, -2, 10, 10, 10}},
        {{100, 5, -5, 10, 10, 30}},
        {{100, 0, 0, 15, 5, 0}},
    }};
    // Stays unchanged during tuning, as it is also the opponent in the final games.
    const Weights start = fromGuess ? kGuess : mill::ai::kTunedWeights;
    Tuning tuning;
    for (std::size_t p = 0; p < start.size(); ++p)
        for (std::size_t f = 0; f < start[p].size(); ++f) tuning.weights[p][f] = start[p][f];
    // The zero step keeps the first weight of each phase at its starting value, which fixes the
    // scale for the others.
    constexpr std::array<double, mill::ai::kFeatures> kStep{0, 2, 2, 4, 4, 6};

    std::vector<std::thread> workers;
    std::atomic<int> next{0};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // Each worker has its own random stream: seed 1 with four threads gives 1000 to 1003.
            // With several threads the results still depend on which worker takes which round and
            // when its update lands.
            std::mt19937_64 random(seed * 1000 + static_cast<std::uint64_t>(t));
            for (int round; (round = next++) < rounds;) {
                Weights plus{}, minus{};
                std::array<std::array<double, mill::ai::kFeatures>, mill::ai::kPhases> delta{};
                {
                    // Held only while the weights are copied, so the matches themselves run in
                    // parallel.
                    const std::lock_guard guard(tuning.lock);
                    for (std::size_t p = 0; p < plus.size(); ++p)
                        for (std::size_t f = 0; f < plus[p].size(); ++f) {
                            // One coin flip per weight. A weight of 10.3 with step 4 and a
                            // positive sign gives 14 for plus and 6 for minus.
                            delta[p][f] = (random() & 1 ? 1 : -1) * kStep[f];
                            plus[p][f] = static_cast<int>(std::lround(tuning.weights[p][f] + delta[p][f]));
                            minus[p][f] = static_cast<int>(std::lround(tuning.weights[p][f] - delta[p][f]));
                        }
                }
                const std::uint64_t opening = random();
                // The second match is scored for minus, as white, so it is turned round to give
                // plus's points. A win as white and a draw as black make 1.5, a gain of 0.5.
                const double score =
                    playMatch(plus, minus, depth, opening) + (1.0 - playMatch(minus, plus, depth, opening));
                const double gain = score - 1.0;  // -1 .. 1, for the plus side
                // The usual decaying SPSA gain: large steps first, then settling.
                const double rate = 10.0 / std::pow(round + 100.0, 0.602);
                // Other workers may have moved the weights since the copy was taken, so the change
                // is added to the current values and theirs is kept. In round 0 the rate is about
                // 0.625: winning both matches moves a weight of step 4 by 2.5 along its delta,
                // losing both moves it as far the other way, and an even score leaves it alone.
                const std::lock_guard guard(tuning.lock);
                for (std::size_t p = 0; p < plus.size(); ++p)
                    for (std::size_t f = 0; f < plus[p].size(); ++f) tuning.weights[p][f] += rate * gain * delta[p][f];
                // Printed under the lock so that reports don't mix. Rounds can finish out of
                // order, so earlier ones may still be playing.
                if (round % 50 == 49) {
                    std::printf("round %d\n", round + 1);
                    print("weights", tuning.rounded());
                    std::fflush(stdout);
                }
            }
        });
    // After this nothing else touches the weights, so they can be read without the lock.
    for (auto& w : workers) w.join();
    const Weights tuned = tuning.rounded();
    print("tuned weights:", tuned);

    std::atomic<int> game{0};
    double points = 0;
    std::mutex pointsLock;
    workers.clear();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int g; (g = game++) < finalGames;) {
                // Games 0 and 1 share an opening with colours swapped, then 2 and 3, and so on.
                // The seed depends on the game number alone, not on the thread that plays it.
                const std::uint64_t opening = seed * 7919 + static_cast<std::uint64_t>(g / 2);
                const double p = g % 2 == 0 ? playMatch(tuned, start, depth, opening)
                                            : 1.0 - playMatch(start, tuned, depth, opening);
                const std::lock_guard guard(pointsLock);
                points += p;
            }
        });
    for (auto& w : workers) w.join();
    // 50 % means the tuned weights did no better than the starting ones.
    std::printf("tuned against the starting weights at depth %d: %.1f of %d points (%.1f %%)\n", depth, points,
                finalGames, 100.0 * points / finalGames);
    return 0;
}
