/*
 * Checks the scene's board tables against the geometry of the rules engine, then the queries that
 * the manager answers from those tables. The two sides number points differently, so the
 * comparisons go through each point's x and y and are made as sets of scene indices. The query
 * tests put stones straight on points through standOn, with no turns played, and then ask about
 * mills, line gaps, removable stones and counts. Every test builds its own fixture, and cases that
 * need a clean board build a fresh one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "rules/geometry.h"
#include "scene/board/board_numbering.h"
#include "scene/board/board_setup.h"
#include "scene_board/game_scene_fixture.h"

namespace mill {
namespace {

using test::GameSceneFixture;

// Puts a stone of `side` on `point` directly, as an arrival would leave it.
void standOn(GameSceneFixture& game, int point, int side) { game.manager().StandStone(side, game.point(point)); }

TEST(BoardTopology, PointsAreNumberedInChildOrderWithTheirEngineCoordinates) {
    GameSceneFixture game;
    ASSERT_EQ(game.manager().Points().size(), 24U);
    const BoardSetup* board = BoardSetup::boardsetup.get();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->BoardSize, 24);
    namespace g = rules::geometry;
    for (int i = 0; i < 24; ++i) {
        const PointData& p = game.point(i);
        EXPECT_EQ(p.PointIndex, i);
        EXPECT_EQ(p.object().name, "Point" + std::to_string(i));
        // The engine's neighbours of (x, y) are the scene's movable neighbours.
        std::set<int> engine, scene;
        // Must be a real point before it is used, as it indexes kNeighborSets below.
        const auto here = g::indexAt(p.x, p.y);
        ASSERT_NE(here, g::kNoPoint) << i;
        for (int j = 0; j < 24; ++j) {
            const auto there = g::indexAt(game.point(j).x, game.point(j).y);
            if (g::kNeighborSets[here] & g::bit(there)) engine.insert(j);
        }
        // A missing row makes at() throw, so a point without an entry fails the test instead of
        // passing as one without neighbours.
        for (int j : game.manager().AdjecentMoveablePositions.at(i)) scene.insert(j);
        EXPECT_EQ(engine, scene) << "point " << i;
    }
    // The engine's lines are the scene's lines.
    std::set<std::set<int>> engineLines, sceneLines;
    // Each engine line is turned into scene indices by finding the point with the same
    // coordinates. An engine index that no scene point matches leaves a smaller set, which then
    // differs from the scene's line.
    for (const auto& line : g::kLines) {
        std::set<int> members;
        for (auto engineIndex : line)
            for (int j = 0; j < 24; ++j)
                if (g::indexAt(game.point(j).x, game.point(j).y) == engineIndex) members.insert(j);
        engineLines.insert(members);
    }
    // A row holds a point's partners in two pairs, one pair for each line through it. Point 9
    // yields {8, 9, 10} and {1, 9, 17}. 24 points with two lines each give 48 entries, and as each
    // line is met from its three points, the set keeps 16.
    for (const auto& [i, row] : game.manager().Adjcent) {
        sceneLines.insert({i, row[0], row[1]});
        sceneLines.insert({i, row[2], row[3]});
    }
    EXPECT_EQ(engineLines, sceneLines);
    EXPECT_EQ(sceneLines.size(), 16U) << "every line is listed in the rows of all three of its points";
}

TEST(BoardTopology, PointsByGridFindsEachPointOnItsCell) {
    GameSceneFixture game;
    PointsByGrid grid;
    for (int i = 0; i < 24; ++i) grid.Add(game.point(i));
    for (int i = 0; i < 24; ++i) EXPECT_EQ(grid.At(game.point(i).x, game.point(i).y), &game.point(i)) << i;
    // Covers cells between points as well as coordinates off the grid, including a negative one
    // that must not be used as an index.
    for (auto [x, y] : {std::pair{3, 3}, std::pair{1, 0}, std::pair{-1, 0}, std::pair{7, 6}})
        EXPECT_EQ(grid.At(x, y), nullptr) << "(" << x << "," << y << ") holds no point";
}

// A one-way entry would let a stone move from i to j but not back.
TEST(BoardTopology, MovableNeighboursAreSymmetric) {
    GameSceneFixture game;
    const auto& table = game.manager().AdjecentMoveablePositions;
    for (const auto& [i, row] : table)
        for (int j : row) {
            const auto& back = table.at(j);
            EXPECT_NE(std::find(back.begin(), back.end(), i), back.end()) << i << " -> " << j;
        }
}

// Point 9 stays empty in every case: the question is whether side 1 already holds both partners on
// one of its lines. With 8 and 17 red, the first line lacks 10 and the second lacks 1, so there is
// no mill.
TEST(BoardTopology, MillTestLooksAtBothLinesOfThePoint) {
    struct Case {
        std::vector<int> red, blue;
        bool mill;
    };
    const Case cases[] = {
        {{8, 10}, {}, true},   // horizontal line 8-9-10
        {{1, 17}, {}, true},   // cross line 1-9-17
        {{8, 17}, {}, false},  // one partner on each line
        {{8}, {}, false},      // a partner empty
        {{8}, {10}, false},    // a partner of the other side
    };
    for (const Case& c : cases) {
        GameSceneFixture game;
        for (int p : c.red) standOn(game, p, 1);
        for (int p : c.blue) standOn(game, p, 0);
        EXPECT_EQ(game.manager().NineManMilesformation(9, 1), c.mill) << ::testing::PrintToString(c.red);
    }
}

// Given two points of a line, the check returns the empty one when the other holds a stone of the
// asked side, and null otherwise. The second call passes the pair in reverse and still gets point
// 10.
TEST(BoardTopology, LineCompletionFindsTheEmptyThirdPoint) {
    GameSceneFixture game;
    Gamemanager& gm = game.manager();
    EXPECT_EQ(gm.CheckForHorizontalMile(1, 8, 10), nullptr) << "both empty";
    standOn(game, 8, 1);
    EXPECT_EQ(gm.CheckForHorizontalMile(1, 8, 10), &game.point(10));
    EXPECT_EQ(gm.CheckForVerticalmile(1, 10, 8), &game.point(10));
    EXPECT_EQ(gm.CheckForHorizontalMile(0, 8, 10), nullptr) << "the only stone is the other side's";
    standOn(game, 10, 0);
    EXPECT_EQ(gm.CheckForHorizontalMile(1, 8, 10), nullptr) << "both taken";
}

TEST(RemovalPrompt, StonesInMillsAreProtectedUnlessAllStandInMills) {
    auto removable = [](GameSceneFixture& game) {
        std::vector<int> out;
        for (int i = 0; i < 24; ++i)
            if (game.removableOn(i)) out.push_back(i);
        return out;
    };
    {
        GameSceneFixture game;
        // Points 0, 1 and 2 make a blue mill and 12 stands outside it, so only 12 may be offered.
        for (int p : {0, 1, 2, 12}) standOn(game, p, 0);
        game.manager().CheckkicakableStones(1);
        EXPECT_EQ(removable(game), std::vector<int>{12});
    }
    GameSceneFixture game;
    for (int p : {0, 1, 2}) standOn(game, p, 0);
    // A red stone on the board shows that only the other side's stones are marked, even when the
    // protection of mills is lifted.
    standOn(game, 9, 1);
    game.manager().CheckkicakableStones(1);
    EXPECT_EQ(removable(game), (std::vector<int>{0, 1, 2})) << "all blue stones stand in a mill";
}

TEST(BoardTopology, CountsAndEngagedPoints) {
    GameSceneFixture game;
    Gamemanager& gm = game.manager();
    EXPECT_EQ(gm.StoneCount(0), 0);
    EXPECT_TRUE(gm.CheckBoardIsEmpty(0));
    EXPECT_TRUE(gm.EngaedPointList().empty());
    // Placed with the higher index first, so the order check below cannot pass by order of
    // placing.
    standOn(game, 12, 0);
    standOn(game, 3, 0);
    EXPECT_EQ(gm.StoneCount(0), 2);
    EXPECT_FALSE(gm.CheckBoardIsEmpty(0));
    ASSERT_EQ(gm.EngaedPointList().size(), 2U);
    EXPECT_EQ(gm.EngaedPointList()[0]->PointIndex, 3) << "in point-index order";
    // Placing two blue stones through standOn has not passed the turn, so the opponent is still
    // side 0.
    EXPECT_EQ(gm.GetOpponentPlayerIndex(), 0) << "red to move";
    EXPECT_EQ(gm.StoneContainer().size(), 18U);
    // Nine stones a side make the 18, which puts the first blue one at index 9.
    EXPECT_EQ(gm.StoneContainer()[9], gm.BlueStonesList[0]) << "red stones first, then blue";
}

}  // namespace
}  // namespace mill
