// The strong level: its move generation against the rules engine's, the
// endgame table against an independent search on the rules engine, and the
// search's choices in small positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <atomic>
#include <random>
#include <set>
#include <tuple>

#include "ai/board_state.h"
#include "ai/endgame_table.h"
#include "ai/master_search.h"
#include "position.h"
#include "rules/game_board.h"
#include "rules/notation.h"

namespace mill::ai {
namespace {

using rules::GameColor;
using rules::Player;

using TurnKey = std::tuple<int, int, int>;

// Reduces the engine's moves to plain (from, to, kill) triples, with kNoPoint standing in for a
// missing source or removal. A set is used because the two generators may list their moves in
// different orders.
std::set<TurnKey> engineTurns(const rules::GameBoard& board, const Player& player) {
    const auto index = [](const rules::Position* p) { return p ? int{p->pointIndex()} : int{kNoPoint}; };
    std::set<TurnKey> turns;
    for (const rules::Move& move : board.possibleMoves(player))
        turns.insert({index(move.getSrc()), index(move.getDest()), index(move.getKill())});
    return turns;
}

std::set<TurnKey> compactTurns(const BoardState& state) {
    TurnList list;
    generateTurns(state, list);
    std::set<TurnKey> turns;
    for (const Turn& t : list) turns.insert({t.from, t.to, t.kill});
    return turns;
}

// Plays each random match on both representations in lockstep: the engine's board and the compact
// state start equal, take the same turn at every ply and are compared before the next one. The
// fixed generator seed makes a failing match and ply repeatable.
TEST(BoardState, TurnsAndPlayMatchTheRulesEngineOverRandomMatches) {
    std::mt19937 random(5);
    for (int match = 0; match < 60; ++match) {
        rules::Mill9 board;
        Player white(GameColor::WHITE);
        Player black(GameColor::BLACK);
        white.setOtherPlayer(&black);
        black.setOtherPlayer(&white);
        white.setSetCount(9);
        black.setSetCount(9);
        Player* side = &white;
        BoardState state = BoardState::fromBoard(board, white);
        // Sliding stones can go back and forth for as long as the match lasts, so the ply count is
        // capped.
        for (int ply = 0; ply < 150; ++ply) {
            // The key carried along by play must equal the key of a state built afresh from the
            // board, so an error in the last turn shows up here, before the move lists are
            // compared.
            ASSERT_EQ(state.key, BoardState::fromBoard(board, *side).key);
            const auto expected = engineTurns(board, *side);
            ASSERT_EQ(compactTurns(state), expected) << "match " << match << " ply " << ply;
            // hasTurn asks for more than a non-empty engine list: a side with nothing in hand also
            // needs three stones. With two stones left it must return false even where the engine
            // still lists moves.
            ASSERT_EQ(hasTurn(state), !expected.empty() && (side->getSetCount() > 0 || state.count(state.side) >= 3));
            // Leaving here also protects the draw below: with an empty list, list.size - 1 would
            // not be a valid upper bound.
            if (expected.empty() || (side->getSetCount() == 0 && state.count(state.side) < 3)) break;
            TurnList list;
            generateTurns(state, list);
            const Turn turn = list[std::uniform_int_distribution<std::size_t>(0, list.size - 1)(random)];
            // The turn is translated while the board still shows the position it was generated
            // for, so this must come before executeCompleteTurn.
            const auto move = toMove(board, *side, turn);
            ASSERT_TRUE(move.has_value());
            EXPECT_EQ(toNotation(turn), rules::toNotation(*move));
            board.executeCompleteTurn(*move, *side);
            state = play(state, turn);
            side = side->getOtherPlayer();
        }
    }
}

// An independent look ahead on the rules engine: whether `mover` can make its
// opponent lose (two stones, or no move) within `plies` plies.
bool forcesWin(rules::GameBoard& board, Player& mover, int plies);

// A side has lost when it has no stone on the board, when the engine reports it as killed, or when
// it cannot move. The searches below use this as their only test for the end of a game.
bool hasLost(const rules::GameBoard& board, const Player& side) {
    return board.stonesOf(side.getColor()) == 0 ||
           board.getGameState(side) == rules::GameBoard::GameState::WON_KILLED_ALL || !board.movesPossible(side);
}

// Whether every move of `mover` lets the opponent force a win within plies - 1.
bool forcedLoss(rules::GameBoard& board, Player& mover, int plies) {
    // The loss is tested before the depth, so a game that ended on the last allowed ply still
    // counts. forcesWin with 1 ply makes a move and calls forcedLoss with 0, which can then return
    // true only from this line.
    if (hasLost(board, mover)) return true;
    // Out of depth means not proven, so the answer is false rather than a guess.
    if (plies <= 0) return false;
    Player& other = *mover.getOtherPlayer();
    for (const rules::Move& move : board.possibleMoves(mover)) {
        board.executeCompleteTurn(move, mover);
        const bool refuted = forcesWin(board, other, plies - 1);
        // The board is shared by the whole recursion, so the move is taken back before the result
        // is looked at. An early return would otherwise leave the caller with a changed position.
        board.reverseCompleteTurn(move, mover);
        if (!refuted) return false;
    }
    return true;
}

bool forcesWin(rules::GameBoard& board, Player& mover, int plies) {
    if (plies <= 0 || hasLost(board, mover)) return false;
    Player& other = *mover.getOtherPlayer();
    for (const rules::Move& move : board.possibleMoves(mover)) {
        board.executeCompleteTurn(move, mover);
        const bool wins = forcedLoss(board, other, plies - 1);
        board.reverseCompleteTurn(move, mover);
        // One winning move is enough here, while forcedLoss needs every move to fail. The two
        // functions alternate, each handing the other one ply less.
        if (wins) return true;
    }
    return false;
}

// Random positions of three stones a side, white to move.
std::vector<BoardState> threeAgainstThree(int count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<BoardState> states;
    while (static_cast<int>(states.size()) < count) {
        std::vector<int> points(geometry::kPointCount);
        for (int i = 0; i < geometry::kPointCount; ++i) points[static_cast<std::size_t>(i)] = i;
        // Taking entries 0 to 2 of one shuffled list for white and 3 to 5 for black gives six
        // different points, so the two sides never overlap.
        std::shuffle(points.begin(), points.end(), random);
        PointSet white = 0;
        PointSet black = 0;
        for (int i = 0; i < 3; ++i)
            white |= geometry::bit(static_cast<PointIndex>(points[static_cast<std::size_t>(i)]));
        for (int i = 3; i < 6; ++i)
            black |= geometry::bit(static_cast<PointIndex>(points[static_cast<std::size_t>(i)]));
        states.push_back(BoardState::make(white, black, 0, 0, 0));
    }
    return states;
}

// Builds the table once for the suite and shares it through a static pointer, because the tests
// only read it. A test that changed it would affect the ones that run after it.
class EndgameTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { table = new EndgameTable(EndgameTable::build(3)); }
    static void TearDownTestSuite() { delete table; }
    static inline EndgameTable* table = nullptr;
};

// A sample of `perValue` positions of each value (draws are rare: about one in 700).
std::vector<BoardState> sampleByValue(const EndgameTable& table, int perValue) {
    // The value's number is the index, so this relies on the enumerators lying in the range 0 to
    // 2.
    std::array<int, 3> taken{};
    std::vector<BoardState> sample;
    // At about one draw in 700, 100000 candidates hold some 140 draws. That covers a request for
    // 40 of each value, but a request for 2000 comes back with fewer draws than asked.
    for (const BoardState& state : threeAgainstThree(100000, 11)) {
        int& count = taken[static_cast<std::size_t>(table.probe(state).value)];
        if (count < perValue) {
            ++count;
            sample.push_back(state);
        }
    }
    return sample;
}

TEST_F(EndgameTableTest, AgreesWithAnIndependentSearchOnSampledPositions) {
    int wins = 0, losses = 0, draws = 0;
    for (const BoardState& state : sampleByValue(*table, 40)) {
        test::Game game("........................", 0, 0, rules::Difficulties::HARD);
        // Each pass places the lowest stone of the set and then clears its bit: for binary 1010 it
        // places points 1 and 3, then stops at zero. Bit numbers must follow the order of
        // getAllValidPositions.
        for (PointSet s = state.stones[0]; s != 0; s &= s - 1)
            game.board.makeSetMove(&game.board.getAllValidPositions()[static_cast<std::size_t>(std::countr_zero(s))],
                                   GameColor::WHITE);
        for (PointSet s = state.stones[1]; s != 0; s &= s - 1)
            game.board.makeSetMove(&game.board.getAllValidPositions()[static_cast<std::size_t>(std::countr_zero(s))],
                                   GameColor::BLACK);
        const EndgameTable::Entry entry = table->probe(state);
        // All three searches run on the same board, which works because each one restores it.
        // White is to move in every sampled position, so white is the mover throughout.
        const bool winIn1 = forcesWin(game.board, game.white, 1);
        const bool winIn3 = forcesWin(game.board, game.white, 3);
        const bool lossIn2 = forcedLoss(game.board, game.white, 2);
        SCOPED_TRACE(testing::Message() << "white " << state.stones[0] << " black " << state.stones[1]);
        // A win's level is the plies to the end here: every removal ends a game of three stones.
        EXPECT_EQ(winIn1, entry.value == EndgameTable::Value::Win && entry.level == 1);
        // The table may hold much longer wins, and for those the search must answer no. A win at
        // level 5, for example, has to give false on both sides of this comparison.
        EXPECT_EQ(winIn3, entry.value == EndgameTable::Value::Win && entry.level <= 3);
        EXPECT_EQ(lossIn2, entry.value == EndgameTable::Value::Loss && entry.level <= 2);
        if (entry.value == EndgameTable::Value::Draw) {
            EXPECT_FALSE(winIn3 || lossIn2);
        }
        wins += entry.value == EndgameTable::Value::Win;
        losses += entry.value == EndgameTable::Value::Loss;
        draws += entry.value == EndgameTable::Value::Draw;
    }
    // Makes sure the sample was filled. Without these counts the loop would pass just as well on a
    // sample with no draws in it.
    EXPECT_EQ(wins, 40);
    EXPECT_EQ(losses, 40);
    EXPECT_EQ(draws, 40);
}

TEST_F(EndgameTableTest, FollowingTheTableWinsEveryWonPosition) {
    for (const BoardState& start : threeAgainstThree(300, 23)) {
        if (table->probe(start).value != EndgameTable::Value::Win) continue;
        BoardState state = start;
        int plies = 0;
        // Both sides play the table's turn until the side to move is down to two stones. The cap
        // of 200 plies catches a table whose turns go round in circles, which the check after the
        // loop then reports.
        for (; state.count(state.side) >= 3 && plies < 200; ++plies) {
            const EndgameTable::Entry here = table->probe(state);
            ASSERT_NE(here.value, EndgameTable::Value::Draw);
            state = play(state, table->bestTurn(state));
        }
        EXPECT_LT(plies, 200);
        // Side 0 starts and the sides alternate, so a win on the first ply ends with plies 1 and
        // side 1 to move. An even count would mean that white had lost its stones.
        EXPECT_EQ(state.side, plies % 2);
        EXPECT_EQ(plies % 2, 1) << "the side that was to move won";
    }
}

// Every position is checked by mill-endgame --verify; here a sample of each value.
TEST_F(EndgameTableTest, ValuesFollowFromTheMoves) {
    for (const BoardState& state : sampleByValue(*table, 2000)) EXPECT_TRUE(table->sound(state));
}

TEST_F(EndgameTableTest, SavedTableReadsBackAndADamagedOneIsRefused) {
    const auto file = std::filesystem::path(::testing::TempDir()) / "endgame-test.bin";
    ASSERT_TRUE(table->save(file));
    const auto loaded = EndgameTable::load(file);
    ASSERT_TRUE(loaded.has_value());
    for (const BoardState& state : threeAgainstThree(50, 3))
        EXPECT_EQ(loaded->probe(state).value, table->probe(state).value);
    // Cutting off a single byte is enough: load must return no table instead of one with its end
    // missing.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
    EXPECT_FALSE(EndgameTable::load(file).has_value());
    std::filesystem::remove(file);
}

// Reads the same picture as test::Game: blanks are skipped and each other character, including a
// dot, moves on one point. "WW." therefore sets bits 0 and 1 for white. Side 0 is white and side 1
// is black.
BoardState stateOf(std::string_view points, int whiteInHand, int blackInHand, int side) {
    PointSet white = 0, black = 0;
    PointIndex point = 0;
    for (char c : points) {
        if (c == ' ') continue;
        if (c == 'W') white |= geometry::bit(point);
        if (c == 'B') black |= geometry::bit(point);
        ++point;
    }
    return BoardState::make(white, black, whiteInHand, blackInHand, side);
}

TEST(MasterSearch, BlocksTheOpponentsMill) {
    MasterSearch search;
    SearchLimits limits;
    limits.maxDepth = 4;
    // Black to set, white threatens a7-d7-g7: black takes g7.
    const auto blocks = search.search(stateOf("WW. ... ... ...... ... ... B..", 7, 8, 1), limits);
    ASSERT_TRUE(blocks.best.has_value());
    // Point 2 is the third one in the top row, which is g7.
    EXPECT_EQ(blocks.best->to, 2);
}

TEST(MasterSearch, FindsTheWinningSlideAndStopsOnRequest) {
    MasterSearch search;
    SearchLimits limits;
    limits.maxDepth = 6;
    // Black has three stones; g4-g7 or d7-g7 closes a mill and leaves black two.
    const auto result = search.search(stateOf("WW. ... ... .....W .B. BB. ..W", 0, 0, 0), limits);
    ASSERT_TRUE(result.best.has_value());
    EXPECT_EQ(result.best->to, 2);
    EXPECT_TRUE(result.best->isRemoval());
    EXPECT_GT(result.score, MasterSearch::kWinThreshold);
    // The flag is already set when the search begins, so even with 64 plies allowed it must report
    // depth 0. It still has to return a move, since the caller needs something to play.
    std::atomic<bool> stop{true};
    limits.stop = &stop;
    limits.maxDepth = 64;
    const auto stopped = search.search(stateOf("W.. .B. ..W B.WB.W .B. W.B ...", 0, 0, 0), limits);
    ASSERT_TRUE(stopped.best.has_value());
    EXPECT_EQ(stopped.depth, 0);
}

}  // namespace
}  // namespace mill::ai
