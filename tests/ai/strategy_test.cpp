// The search: move scores at depth one, wins and losses found deeper, the
// reverse-move penalty, the depth narrowing, and repeatable results.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ai/strategy.h"
#include "ai/strategy_runnable.h"
#include "position.h"
#include "rules/notation.h"

namespace mill::ai::test {
namespace {

using rules::Difficulties;
using rules::Move;

constexpr double kMax = StrategyRunnable::MAX;
constexpr double kMin = StrategyRunnable::MIN;
constexpr std::uint64_t kSeed = 12345;

// The chosen move and its score.
struct Choice {
    std::optional<Move> move;
    double score;
};

Choice choose(Game& game, int threads = Strategy::kDefaultThreads, std::uint64_t seed = kSeed) {
    Strategy brain(game.board, game.black, threads, seed);
    auto move = brain.computeMove();
    return {move, brain.getResultEvaluation()};
}

std::string notation(const std::optional<Move>& move) { return move ? rules::toNotation(*move) : "none"; }

// Destination (and source, for a slide) in the usual notation, without the removal.
std::string path(const Move& move) {
    std::string text = rules::toNotation(*move.getDest());
    if (move.getSrc() != nullptr) text = rules::toNotation(*move.getSrc()) + "-" + text;
    return text;
}

// Points are given row by row (3 3 3 6 3 3 3 points), top row first.
struct DepthOneCase {
    const char* name;
    const char* points;
    int whiteSetCount;
    int blackSetCount;
    const char* expectedPath;
    bool expectedKill;
    double expectedScore;
};

TEST(Strategy, DepthOneScoresEachMoveByItself) {
    const DepthOneCase cases[] = {
        // Closing the mill a7-d7-g7 (9, plus one open neighbour) beats every plain move.
        {"removal", "BB. ... ... ...W.. .W. ... ...", 7, 7, "g7", true, 9.0000001},
        // Blocking white's a7-d7 (5, plus one open neighbour) is the best plain move.
        {"blocked mill", "WW. ... ... ...... ... ... ...", 7, 8, "g7", false, 5.0000001},
        // Sliding d1-a1 leaves white no move (MAX), which beats the removal by g7-g4.
        {"win beats removal", "WWB WB. ... WB.BB. ... ... .B.", 0, 0, "d1-a1", false, kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game game(c.points, c.whiteSetCount, c.blackSetCount, Difficulties::EASIER);
        const Choice choice = choose(game);
        ASSERT_TRUE(choice.move);
        EXPECT_EQ(path(*choice.move), c.expectedPath);
        EXPECT_EQ(choice.move->getKill() != nullptr, c.expectedKill);
        EXPECT_DOUBLE_EQ(choice.score, c.expectedScore);
    }
}

TEST(Strategy, FindsTheQuickestForcedWin) {
    // White jumps with three stones, none two on a line. Setting a7 makes two
    // threats (g7, a1); white blocks one, black closes the other and leaves
    // white two stones: a win in three plies, scored MAX x (3 - 2), less the
    // point the loser gets for its block.
    const char* fork = ".B. ..W ... B..W.. .W. ... ...";
    {
        Game game(fork, 0, 3, Difficulties::NORMAL);
        const Choice choice = choose(game);
        EXPECT_EQ(notation(choice.move), "a7");
        EXPECT_DOUBLE_EQ(choice.score, kMax - 1);
    }
    // With b2 and f2 black as well, setting d2 wins at once (MAX x 3).
    Game game(".B. ..W ... B..W.. .W. B.B ...", 0, 3, Difficulties::NORMAL);
    const Choice choice = choose(game);
    ASSERT_TRUE(choice.move);
    EXPECT_EQ(path(*choice.move), "d2");
    EXPECT_NE(choice.move->getKill(), nullptr);
    EXPECT_DOUBLE_EQ(choice.score, 3 * kMax);
}

TEST(Strategy, LostPositionPicksTheLatestLoss) {
    // Black jumps with three stones; white threatens g7 and, still setting, can
    // fork next (b2 or a4). Blocking g7 loses only at the fifth ply, with a
    // point back for the block on the third ply (MIN + 1); any other move
    // loses at the third ply (MIN x 3).
    Game game("WW. ... .B. .W..B. B.. .W. ...", 3, 0, Difficulties::ADVANCED);
    const Choice choice = choose(game);
    ASSERT_TRUE(choice.move);
    EXPECT_EQ(rules::toNotation(*choice.move->getDest()), "g7");
    EXPECT_DOUBLE_EQ(choice.score, kMin + 1);
}

TEST(Strategy, ReverseMovePenalty) {
    // Black's only move is b6-b4, and afterwards only b4-b6.
    Game game("... BW. ... W.W..W ... WW. BBB", 0, 0, Difficulties::EASIER);
    Strategy brain(game.board, game.black, Strategy::kDefaultThreads, kSeed);
    const auto first = brain.computeMove();
    ASSERT_EQ(notation(first), "b6-b4");
    game.board.executeCompleteTurn(*first, game.black);

    const auto back = brain.computeMove();
    EXPECT_EQ(notation(back), "b4-b6");
    const double penalised = brain.getResultEvaluation();
    const Choice fresh = choose(game);
    EXPECT_DOUBLE_EQ(fresh.score, 0.0000001);  // one open neighbour (b4)
    EXPECT_DOUBLE_EQ(penalised, fresh.score - 1);
}

TEST(Strategy, NoMoveReturnsNone) {
    // Black has two stones and nothing left to set.
    Game game("WW. ... ... ...... ... B.B ...", 5, 0, Difficulties::HARDEST);
    const Choice choice = choose(game);
    EXPECT_FALSE(choice.move);
    EXPECT_EQ(choice.score, std::numeric_limits<double>::lowest());
}

TEST(Strategy, LowerDepthNarrowsWideNodesFromTheFourthPly) {
    struct Case {
        int startDepth, depth, nPrev, nMoves, expected;
    };
    const Case cases[] = {
        {7, 5, 30, 30, 5},                     // the first three plies are never narrowed
        {7, 4, 21, 20, 1}, {7, 4, 20, 20, 2},  // 420 > 400, 400 is not
        {7, 4, 15, 14, 2}, {7, 4, 14, 14, 3},  // 210 > 196, 196 is not
        {7, 4, 9, 8, 3},   {7, 4, 8, 8, 4},    // 72 > 64, 64 is not
        {7, 1, 30, 30, 1}, {7, 2, 12, 12, 2},  // never deeper than given
        {5, 2, 21, 20, 1}, {5, 3, 21, 20, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrategyRunnable::lowerDepth(c.startDepth, c.depth, c.nPrev, c.nMoves), c.expected)
            << c.startDepth << " " << c.depth << " " << c.nPrev << "x" << c.nMoves;
}

TEST(Strategy, RootListPutsRemovalsFirst) {
    // Setting g7 closes a mill: one removal move per white stone.
    Game game("BB. ... ... ...W.. .W. ... ...", 7, 7, Difficulties::EASIER);
    Strategy brain(game.board, game.black, 1, kSeed);
    const auto moves = brain.shuffleListOfPossMoves();
    ASSERT_EQ(moves.size(), game.board.possibleMoves(game.black).size());
    ASSERT_EQ(moves.size(), 21u);  // 19 plain sets and two removals
    for (std::size_t i = 0; i < moves.size(); ++i) EXPECT_EQ(moves[i].getKill() != nullptr, i < 2) << i;
}

// Positions where many root moves tie: the opening, and a later setting position.
struct TiePosition {
    const char* points;
    int setCount;  // each side
};
const TiePosition kTiePositions[] = {
    {"... ... ... ...... ... ... ...", 9},
    {"W.B .W. B.. W.BB.W ..W B.. ...", 4},
};

TEST(Strategy, SameSeedSameMoveWhateverTheThreads) {
    for (const auto& [points, setCount] : kTiePositions) {
        SCOPED_TRACE(points);
        std::set<std::string> chosen;
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            Game game(points, setCount, setCount, Difficulties::HARD);
            const Choice alone = choose(game, 1, seed);
            for (int run = 0; run < 3; ++run) {
                const Choice shared = choose(game, 2, seed);
                EXPECT_EQ(notation(shared.move), notation(alone.move)) << "seed " << seed;
                EXPECT_EQ(shared.score, alone.score);
            }
            chosen.insert(notation(alone.move));
        }
        // The shuffle decides between the equal opening sets.
        if (setCount == 9) {
            EXPECT_GT(chosen.size(), 1u);
        }
    }
}

// Two results for equal scores, offered in either order: the one earlier in the
// root list is kept, whichever worker finished first.
TEST(Strategy, RootTiesGoToTheEarlierRootMove) {
    using Root = Strategy::RootScore;
    const struct {
        const char* name;
        Root offer;
        std::optional<Root> best;
        bool replaces;
    } cases[] = {
        {"the first result", {kMin, 7}, std::nullopt, true},
        {"a higher score from later in the list", {2.0, 9}, Root{1.0, 3}, true},
        {"a lower score from earlier in the list", {0.5, 1}, Root{1.0, 3}, false},
        {"a tie from earlier in the list, offered after the later one", {1.0, 1}, Root{1.0, 3}, true},
        {"a tie from later in the list, offered after the earlier one", {1.0, 5}, Root{1.0, 3}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Strategy::replaces(c.offer, c.best), c.replaces) << c.name;
}

TEST(Strategy, SearchLeavesBoardAndSideUnchanged) {
    Game game(kTiePositions[1].points, 4, 4, Difficulties::HARDEST);
    const auto colours = [&game] {
        std::vector<rules::GameColor> all;
        for (const auto& p : game.board.getAllValidPositions())
            all.push_back(game.board.getColorAt(p.getX(), p.getY()));
        return all;
    };
    const auto before = colours();
    choose(game);
    EXPECT_EQ(colours(), before);
    EXPECT_EQ(game.black.getSetCount(), 4);
    EXPECT_EQ(game.white.getSetCount(), 4);
}

}  // namespace
}  // namespace mill::ai::test
