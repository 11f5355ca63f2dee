// Move generation order, removals, jumps, mobility and blocked mills.
#include <gtest/gtest.h>

#include "fixture.h"

namespace mill::rules::test {
namespace {

// A set has no source, so nothing stands between "src: " and " dest:", which is why two spaces
// follow the first colon. An empty `kill` likewise gives the text of a move without a removal.
std::string setText(const std::string& dest, const std::string& kill = "") {
    return "src:  dest: " + dest + " kill: " + kill;
}

// Plain sets on every empty point in board order, leaving out `skip`.
std::vector<std::string> plainSets(const GameBoard& board, const std::string& skip) {
    std::vector<std::string> out;
    // The order is the board's own; the geometry tests check it against a written-out table, so it
    // can serve as the expected order here.
    for (const GameBoardPosition* p : board.getPositions(GameColor::NOTHING))
        if (p->ToString() != skip) out.push_back(setText(p->ToString()));
    return out;
}

TEST(Generation, EmptyBoardHas24Sets) {
    Game game(9, 9);
    const MoveList moves = game.board.possibleMoves(game.white);
    ASSERT_EQ(moves.size(), 24u);
    EXPECT_EQ(moves[0].ToString(), setText("(0,0)"));
    EXPECT_EQ(moves[23].ToString(), setText("(6,6)"));
    for (const Move& m : moves) EXPECT_EQ(m.getKill(), nullptr);
}

// White holds (0,0) and (3,0), so a set on (6,0) closes the top row and is listed once per
// removable stone. With two free black stones, 20 points are empty: 2 removals and then 19 plain
// sets make 21 moves. With no black stone, the set on (6,0) drops out and 21 of the 22 empty
// points remain.
TEST(Generation, RemovalsComeFirstLatestStoneFirst) {
    struct Case {
        const char* name;
        Coords black;
        std::vector<std::string> removals;  // kills of the set on (6,0), in list order
    };
    const std::vector<Case> cases{
        {"free stones", {{1, 1}, {6, 6}}, {"(6,6)", "(1,1)"}},
        {"all in a mill: all removable", {{0, 6}, {3, 6}, {6, 6}}, {"(6,6)", "(3,6)", "(0,6)"}},
        {"stones in a mill are protected", {{0, 6}, {3, 6}, {6, 6}, {4, 4}}, {"(4,4)"}},
        {"no opposing stone: no move at all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game(7, 7);
        game.put(GameColor::WHITE, {{0, 0}, {3, 0}});
        game.put(GameColor::BLACK, c.black);
        std::vector<std::string> want;
        for (const std::string& kill : c.removals) want.push_back(setText("(6,0)", kill));
        for (const std::string& set : plainSets(game.board, "(6,0)")) want.push_back(set);
        EXPECT_EQ(texts(game.board.possibleMoves(game.white)), want);
        EXPECT_EQ(game.board.countPossibleMoves(game.white), want.size());
    }
}

// (6,0) precedes (0,3) in board order, yet its removal is listed second: the removals of a later
// candidate go ahead of those found before, while plain sets follow in board order.
TEST(Generation, RemovalsOfLaterCandidatesComeFirst) {
    Game game(7, 7);
    game.put(GameColor::WHITE, {{0, 0}, {3, 0}, {0, 6}});  // sets on (6,0) and (0,3) close mills
    game.put(GameColor::BLACK, {{6, 6}});
    const MoveList moves = game.board.possibleMoves(game.white);
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[0].ToString(), setText("(0,3)", "(6,6)"));
    EXPECT_EQ(moves[1].ToString(), setText("(6,0)", "(6,6)"));
    EXPECT_EQ(moves[2].ToString(), setText("(1,1)"));
}

// With nothing left to set and three stones on the board, White may jump. Nine stones leave 15
// empty points, and three possible sources for each give the 45 moves. The outer loop runs over
// targets because the list is grouped by target.
TEST(Generation, JumpsByEmptyPointThenStone) {
    Game game;
    const Coords white{{0, 0}, {1, 1}, {2, 2}};  // no two on a line: no jump closes a mill
    game.put(GameColor::WHITE, white);
    game.put(GameColor::BLACK, {{4, 3}, {5, 3}, {6, 3}, {2, 4}, {3, 4}, {4, 4}});
    std::vector<std::string> want;
    for (const GameBoardPosition* empty : game.board.getPositions(GameColor::NOTHING))
        for (auto [x, y] : white)
            want.push_back("src: " + Position(x, y).ToString() + " dest: " + empty->ToString() + " kill: ");
    ASSERT_EQ(want.size(), 45u);
    EXPECT_EQ(texts(game.board.possibleMoves(game.white)), want);
    EXPECT_TRUE(game.board.movesPossible(game.white));
}

TEST(Generation, SlidesUpDownRightLeft) {
    Game game;
    // A fourth stone keeps White from jumping. The stones on (6,6), (0,6) and (4,4) have black
    // stones on both neighbours, so only (3,1) can slide.
    game.put(GameColor::WHITE, {{3, 1}, {6, 6}, {0, 6}, {4, 4}});
    game.put(GameColor::BLACK, {{5, 1}, {3, 6}, {6, 3}, {0, 3}, {3, 4}, {4, 3}});
    std::vector<std::string> fromCentre;
    for (const Move& m : game.board.possibleMoves(game.white))
        if (m.getSrc()->ToString() == "(3,1)") fromCentre.push_back(m.getDest()->ToString());
    EXPECT_EQ(fromCentre, (std::vector<std::string>{"(3,0)", "(3,2)", "(1,1)"}));

    const GameBoardPosition* centre = game.at(3, 1);
    EXPECT_EQ(game.board.moveUp(centre)->getDest(), game.at(3, 0));
    EXPECT_EQ(game.board.moveUp(centre)->getSrc(), centre);
    EXPECT_EQ(game.board.moveDown(centre)->getDest(), game.at(3, 2));
    EXPECT_FALSE(game.board.moveRight(centre).has_value());  // occupied
    EXPECT_EQ(game.board.moveLeft(centre)->getDest(), game.at(1, 1));
    EXPECT_FALSE(game.board.moveUp(game.at(3, 0)).has_value());  // no neighbour
}

TEST(Generation, SlideThatClosesAMill) {
    Game game;
    game.put(GameColor::WHITE, {{0, 0}, {3, 0}, {6, 3}, {1, 1}});
    game.put(GameColor::BLACK, {{4, 4}, {2, 2}});
    const MoveList moves = game.board.possibleMoves(game.white);
    // Up from (6,3) to (6,0) closes the top row; the stone leaving (6,3) does not count.
    ASSERT_GE(moves.size(), 2u);
    // (4,4) comes after (2,2) in board order, so its removal is listed first, as with sets.
    EXPECT_EQ(moves[0].ToString(), "src: (6,3) dest: (6,0) kill: (4,4)");
    EXPECT_EQ(moves[1].ToString(), "src: (6,3) dest: (6,0) kill: (2,2)");
    EXPECT_EQ(moves[2].getKill(), nullptr);
}

TEST(Generation, NoMovesWithTwoStonesOrAllBlocked) {
    {
        // Two stones and none to set give no move, even with free neighbours. One stone to set is
        // enough to change that: 24 - 2 = 22 empty points, none of which closes a mill.
        Game game;
        game.put(GameColor::WHITE, {{0, 0}, {3, 1}});
        EXPECT_TRUE(game.board.possibleMoves(game.white).empty());
        EXPECT_FALSE(game.board.movesPossible(game.white));
        game.white.setSetCount(1);
        EXPECT_EQ(game.board.possibleMoves(game.white).size(), 22u);
        EXPECT_TRUE(game.board.movesPossible(game.white));
    }
    {
        // White has four stones, so it must slide, and each neighbour of (0,0), (3,0), (6,0) and
        // (3,1) is taken, by Black or by White itself. A fifth black stone is not needed
        // elsewhere: Black can still slide, for example from (0,3) to (1,3).
        Game game;
        game.put(GameColor::WHITE, {{0, 0}, {3, 0}, {6, 0}, {3, 1}});
        game.put(GameColor::BLACK, {{0, 3}, {6, 3}, {1, 1}, {5, 1}, {3, 2}});
        EXPECT_TRUE(game.board.possibleMoves(game.white).empty());
        EXPECT_FALSE(game.board.movesPossible(game.white));
        EXPECT_TRUE(game.board.movesPossible(game.black));
    }
}

TEST(Generation, PreventedMill) {
    struct Case {
        const char* name;
        Coords black;
        int blackToSet;
        bool prevented;
    };
    // White has just arrived on (6,0); Black holds (0,0) and (3,0) in most cases.
    const std::vector<Case> cases{
        {"opponent still setting", {{0, 0}, {3, 0}}, 3, true},
        {"opponent may jump", {{0, 0}, {3, 0}, {2, 4}}, 0, true},
        {"no opposing stone could have arrived", {{0, 0}, {3, 0}, {2, 4}, {4, 4}}, 0, false},
        {"neighbour off the line could have arrived", {{0, 0}, {3, 0}, {6, 3}, {4, 4}}, 0, true},
        {"no line", {{0, 0}, {1, 1}, {6, 3}}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game(5, c.blackToSet);
        game.put(GameColor::WHITE, {{6, 0}});
        game.put(GameColor::BLACK, c.black);
        // The queried point already carries the white stone, so the method asks what Black could
        // have done had it been empty. A black neighbour counts only if it is not part of the
        // line: (3,0) touches (6,0) but is needed for the row, whereas (6,3) could have slid up.
        EXPECT_EQ(game.board.preventedMill(game.at(6, 0), game.white), c.prevented);
    }
}

TEST(Generation, CandidateKeepsItsOwnPositions) {
    Game game(5, 5);
    game.put(GameColor::WHITE, {{0, 0}, {3, 0}});
    game.put(GameColor::BLACK, {{6, 6}});
    const Position plain(6, 0);
    MoveList moves;
    // The target is not a point of the board, so the mill must be found by its coordinates. The
    // resulting move still holds the caller's pointer, which therefore has to outlive the list;
    // the removed stone is the board's own point.
    game.board.addpossibleKillstoMove(moves, Move(&plain, nullptr, nullptr), game.white);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].getDest(), &plain);
    EXPECT_EQ(moves[0].getKill(), game.at(6, 6));
    // The second call adds to the same list. (1,1) closes no mill, so the candidate goes in
    // unchanged, behind the removal.
    game.board.addpossibleKillstoMove(moves, Move(game.at(1, 1), nullptr, nullptr), game.white);
    EXPECT_EQ(texts(moves), (std::vector<std::string>{setText("(6,0)", "(6,6)"), setText("(1,1)")}));
}

}  // namespace
}  // namespace mill::rules::test
