/*
 * Measures how much each move of a match gave away, using the search as judge. reviewMatch() walks
 * the moves in order: findTurn() turns the text into a legal turn, the search names its best turn,
 * and the positions after both are scored the same way, so that their difference is the loss.
 * markFor() grades the loss, and sums per side become accuracies at the end. replay() rebuilds the
 * positions without searching, and formatReview() prints a finished review.
 */
#include "review/review.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "ai/board_state.h"
#include "ai/master_search.h"

namespace mill::review {
namespace {

using ai::BoardState;
using ai::MasterSearch;

// Wins and losses count as 30 stones, so one lost win does not drown the rest.
constexpr int kCap = 3000;
// Upper bounds of the loss, in hundredths of a stone, for best, good, inaccuracy and mistake.
constexpr std::array<int, kMarks - 1> kLimits{10, 25, 50, 90};
// A move that lost this much keeps about a third of its accuracy.
constexpr double kAccuracyScale = 200.0;

int capped(int score) { return std::clamp(score, -kCap, kCap); }

std::string lowered(std::string text) {
    // The unsigned char parameter matters: std::tolower() is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::string_view toString(Mark mark) {
    static constexpr std::array<std::string_view, kMarks> names{"best", "good", "inaccuracy", "mistake", "blunder"};
    return names[static_cast<std::size_t>(mark)];
}

// The bounds are inclusive: 10 is still best, 11 is good, 90 a mistake and 91 a blunder. The index
// is cast straight to Mark, so kLimits must keep the order of the enum.
Mark markFor(int loss) {
    for (std::size_t i = 0; i < kLimits.size(); ++i)
        if (loss <= kLimits[i]) return static_cast<Mark>(i);
    return Mark::Blunder;
}

// The base class is initialised first, so the message reads the text before move_ takes it over.
IllegalMove::IllegalMove(int ply, std::string move)
    : std::runtime_error("illegal move at ply " + std::to_string(ply) + ": " + move),
      ply_(ply),
      move_(std::move(move)) {}

// Legality comes from the generator: the text is compared with the notation of each turn it lists.
// A position without turns leaves the list empty and so gives none.
std::optional<ai::Turn> findTurn(const BoardState& state, std::string_view text) {
    ai::TurnList turns;
    if (ai::hasTurn(state)) ai::generateTurns(state, turns);
    for (const ai::Turn& turn : turns)
        if (ai::toNotation(turn) == text) return turn;
    return std::nullopt;
}

std::vector<BoardState> replay(const std::vector<std::string>& moves) {
    std::vector<BoardState> positions{BoardState::make(0, 0, 9, 9, 0)};
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const auto turn = findTurn(positions.back(), moves[i]);
        if (!turn) throw IllegalMove(static_cast<int>(i) + 1, moves[i]);
        positions.push_back(ai::play(positions.back(), *turn));
    }
    return positions;
}

std::vector<std::string> splitMoves(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> moves;
    for (std::string move; in >> move;) moves.push_back(lowered(move));
    return moves;
}

MatchReview reviewMatch(const std::vector<std::string>& moves, const ReviewOptions& options,
                        const std::function<void(std::size_t, std::size_t)>& progress) {
    MasterSearch search(options.table);
    ai::SearchLimits limits;
    limits.budget = options.timePerSearch;
    limits.maxDepth = options.depth;
    limits.stop = options.stop;
    // The positions after the moves are judged one ply less deep than the
    // search that found the best move reached, with time to finish.
    ai::SearchLimits childLimits = limits;
    childLimits.budget = options.timePerSearch * 4;

    MatchReview review;
    BoardState state = BoardState::make(0, 0, 9, 9, 0);
    std::vector<std::uint64_t> earlier;
    std::array<double, 2> accuracySum{};
    const auto stopped = [&options] { return options.stop != nullptr && options.stop->load(); };
    for (std::size_t i = 0; i < moves.size() && !stopped(); ++i) {
        const int ply = static_cast<int>(i) + 1;
        const auto played = findTurn(state, moves[i]);
        // Thrown before the search, which therefore runs only where at least one legal turn
        // exists.
        if (!played) throw IllegalMove(ply, moves[i]);

        // Both moves are judged alike: the position after each, one ply less deep.
        const ai::SearchResult found = search.search(state, limits, earlier);
        const ai::Turn best = *found.best;
        childLimits.maxDepth = std::max(1, found.depth - 1);
        // For the positions after a move, the current one is already history, so its key is in the
        // list while they are scored.
        earlier.push_back(state.key);
        const auto scoreOf = [&](ai::Turn turn) {
            const BoardState next = ai::play(state, turn);
            // An opponent without a turn has lost, so no search is needed. Otherwise the score is
            // from the opponent's view and is negated for the mover.
            if (!ai::hasTurn(next)) return MasterSearch::kWin;
            return -search.search(next, childLimits, earlier).score;
        };
        const int playedScore = scoreOf(*played);
        // When the best move was played its score is reused, which saves the third search.
        const int bestScore = *played == best ? playedScore : scoreOf(best);
        earlier.pop_back();
        // A best score of 120 against 70 loses 50, an inaccuracy; 3500 against 2900 loses 100, as
        // the first is capped at 3000. A played move that scores higher than the search's choice
        // loses 0.
        const int loss = std::max(0, capped(bestScore) - capped(playedScore));
        const Mark mark = *played == best ? Mark::Best : markFor(loss);
        const int side = state.side;
        // Another move within the first limit is also marked best, so its small loss is stored as
        // 0 and no better move is named.
        review.moves.push_back({ply, moves[i], mark, mark == Mark::Best ? "" : ai::toNotation(best),
                                mark == Mark::Best ? 0 : loss, side == 0 ? playedScore : -playedScore});
        ++review.sides[static_cast<std::size_t>(side)].marks[static_cast<std::size_t>(mark)];
        // A loss of 0 adds 100, a loss of 50 about 77.9 and a loss of 200 about 36.8.
        accuracySum[static_cast<std::size_t>(side)] += 100.0 * std::exp(-review.moves.back().loss / kAccuracyScale);

        earlier.push_back(state.key);
        state = ai::play(state, *played);
        if (progress) progress(i + 1, moves.size());
    }
    for (std::size_t side = 0; side < 2; ++side) {
        // White has the odd plies: five moves give white (5 + 1) / 2 = 3 and black 5 / 2 = 2. A
        // side without moves keeps its default accuracy.
        const std::size_t count = (review.moves.size() + 1 - side) / 2;
        if (count > 0) review.sides[side].accuracy = accuracySum[side] / static_cast<double>(count);
    }
    // The earliest of equally costly moves wins. The comparison of marks below relies on the enum
    // running from best to worst.
    const auto costliest = std::max_element(review.moves.begin(), review.moves.end(),
                                            [](const MoveReview& a, const MoveReview& b) { return a.loss < b.loss; });
    if (costliest != review.moves.end() && costliest->mark >= Mark::Mistake)
        review.turningMove = static_cast<std::size_t>(costliest - review.moves.begin());
    return review;
}

std::string formatReview(const MatchReview& review) {
    std::ostringstream out;
    for (const MoveReview& move : review.moves) {
        out << move.ply << ' ' << move.move << ' ' << toString(move.mark);
        if (!move.better.empty()) out << " better " << move.better;
        out << '\n';
    }
    for (std::size_t side = 0; side < 2; ++side) {
        const SideSummary& summary = review.sides[side];
        char accuracy[16];
        std::snprintf(accuracy, sizeof accuracy, "%.1f", summary.accuracy);
        out << (side == 0 ? "white" : "black") << ": accuracy " << accuracy << " %";
        for (std::size_t m = 0; m < kMarks; ++m)
            out << ", " << toString(static_cast<Mark>(m)) << ' ' << summary.marks[m];
        out << '\n';
    }
    if (review.turningMove) {
        // A turning move is at least a mistake, so its better move is never empty here.
        const MoveReview& move = review.moves[*review.turningMove];
        char stones[16];
        std::snprintf(stones, sizeof stones, "%.1f", move.loss / 100.0);
        out << "turned: ply " << move.ply << ' ' << move.move << " (" << (move.ply % 2 == 1 ? "white" : "black")
            << ", lost " << stones << " stones; " << move.better << " was better)\n";
    } else {
        out << "turned: no single move decided the match\n";
    }
    return out.str();
}

}  // namespace mill::review
