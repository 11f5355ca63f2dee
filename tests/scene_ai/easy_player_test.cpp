// The scene's Easy computer player on the headless game scene: the weighted
// draw, the first stones, the fall-backs between strategies, a turn without a
// move, and the choice of the human stone to remove.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "scene/board/easy_player.h"
#include "stand_stones.h"

namespace mill::test {
namespace {

// An Easy game set up by hand, the computer (blue, side 0) to move.
struct EasyBoard {
    explicit EasyBoard(int moves = 18, std::uint32_t seed = 1) : game({{"GameVariation", 0}, {"Mode", 0}}, seed) {
        m.Arrange({.side = 0, .movesLeft = moves, .hasTurn = true});
    }
    // The computer's removal of one of `list`, offered as after its mill (the stones highlighted).
    void kick(const std::vector<PointData*>& list) {
        for (PointData* p : list) p->stone->SetSelector(true);
        player.CPUKickDecesion(list, 1);
    }
    // Stands the next reserve stone of `side` on each of `points`.
    void put(int side, std::initializer_list<int> points) { standStones(game, side, points); }
    // The side of the stone on (or travelling to) a point, -1 for none.
    int sideOn(int index) const {
        const Stone* s = game.stoneOn(index);
        return s != nullptr ? s->StoneCode : -1;
    }
    // Whether the stone on a point is being removed.
    bool removing(int index) const {
        const Stone* s = game.stoneOn(index);
        return s != nullptr && s->Isout;
    }
    bool anyStoneTravels() const {
        for (const auto& ref : m.StoneContainer())
            if (const Stone* s = ref.get(); s != nullptr && s->StartMove) return true;
        return false;
    }

    GameSceneFixture game;
    Gamemanager& m = game.manager();
    EasyPlayer& player = m.easyPlayer;
};

TEST(EasyPlayerTest, WeightedDrawBoundaries) {
    EasyBoard board;
    EasyPlayer& p = board.player;
    EXPECT_EQ(p.Weight, (std::vector<std::int32_t>{60, 30, 10}));
    EXPECT_EQ(p.TotalWeight, 100);
    const struct {
        int r;
        EasyPlayer::StrategyFn strategy;
    } cases[] = {
        {0, &EasyPlayer::JustFindEmptyPlaceForStone},
        {60, &EasyPlayer::JustFindEmptyPlaceForStone},
        {61, &EasyPlayer::TryToMakeMile},
        {90, &EasyPlayer::TryToMakeMile},
        {91, &EasyPlayer::StopFromMakingMile},
        {99, &EasyPlayer::StopFromMakingMile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("r = " + std::to_string(c.r));
        EXPECT_TRUE(p.Easy.at(p.WeightFor(c.r)) == c.strategy);
    }
}

TEST(EasyPlayerTest, AnUnknownWeightIsLoggedAndMakesNoMove) {
    EasyBoard board;
    board.player.CheckMode(45);
    EXPECT_TRUE(board.game.app.log().contains("no strategy for weight 45"));
    EXPECT_FALSE(board.anyStoneTravels());
    EXPECT_TRUE(board.m.Hasturn());
}

// Whichever strategy is drawn, the first computer stone goes to the first
// inner midpoint whose golden points hold no human stone.
TEST(EasyPlayerTest, FirstStoneGoesToTheFirstOpenInnerMidpoint) {
    const struct {
        int human;
        int computer;
    } cases[] = {{0, 17}, {9, 19}, {17, 19}, {8, 19}, {10, 21}};
    for (const auto& c : cases) {
        for (int weight : {10, 30, 60}) {
            SCOPED_TRACE("human on " + std::to_string(c.human) + ", weight " + std::to_string(weight));
            EasyBoard board(17);
            board.put(1, {c.human});
            board.player.CheckMode(weight);
            EXPECT_EQ(board.sideOn(c.computer), 0);
            EXPECT_EQ(board.m.Moves(), 16);
            EXPECT_FALSE(board.m.Hasturn());
        }
    }
}

TEST(EasyPlayerTest, FirstStoneByTapsArrivesOn17) {
    GameSceneFixture game({{"GameVariation", 0}, {"Mode", 0}}, 7);
    game.place(0);  // the human's set, then the computer's turn in the same settle
    game.settle();
    ASSERT_NE(game.stoneOn(17), nullptr);
    EXPECT_EQ(game.stoneOn(17)->StoneCode, 0);
    EXPECT_TRUE(game.point(17).IsTaken);
    EXPECT_EQ(game.manager().ActivePlayer(), 1);
    EXPECT_EQ(game.manager().Moves(), 16);
}

TEST(EasyPlayerTest, OwnMillWithOneComputerStoneBlocks) {
    EasyBoard board(15);
    board.put(0, {17});
    board.put(1, {0, 1});
    board.player.TryToMakeMile();
    EXPECT_EQ(board.sideOn(2), 0);  // the block; the empty-place strategy would take 19
}

TEST(EasyPlayerTest, OwnMillCompletesALineOfTwo) {
    EasyBoard board(14);
    board.put(0, {17, 18});
    board.put(1, {0, 3});
    board.player.TryToMakeMile();
    EXPECT_EQ(board.sideOn(16), 0);
}

TEST(EasyPlayerTest, MovingPhaseWithoutAMovableStoneMakesNoMoveAndTheTimerEndsTheTurn) {
    EasyBoard board(0);
    board.put(0, {0, 2, 4, 16});
    board.put(1, {1, 3, 5, 7, 17, 23});
    for (int weight : {10, 30, 60}) {
        board.player.CheckMode(weight);
        EXPECT_FALSE(board.anyStoneTravels());
        EXPECT_TRUE(board.m.Hasturn());
    }
    board.m.Arrange({.clockRuns = true});
    board.game.app.stepSeconds(20.1);
    EXPECT_TRUE(board.m.Gameover());
    EXPECT_TRUE(board.game.app.showsText("You Win ...!!!"));
}

TEST(EasyPlayerTest, RemovalPrefersTheStoneOfAnOpenTwo) {
    const struct {
        const char* name;
        std::initializer_list<int> red;
        std::vector<int> removable;
        int removed;
    } cases[] = {
        {"open two 0-1, its partner removable", {0, 1, 12}, {0, 1, 12}, 1},
        {"open two 0-1, its partner protected by the mill 1-9-17", {0, 1, 9, 17, 12}, {0, 12}, 0},
        {"open two on a vertical line 6-7", {7, 6, 12}, {7, 6, 12}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EasyBoard board(0);
        board.put(1, c.red);
        std::vector<PointData*> list;
        for (int i : c.removable) list.push_back(&board.game.point(i));
        board.kick(list);
        for (int i : c.red) EXPECT_EQ(board.removing(i), i == c.removed) << "point " << i;
    }
}

// Every human stone stands in a mill: the computer's mill still removes one of them.
TEST(EasyPlayerTest, AMillRemovesAProtectedStoneWhenEveryHumanStoneStandsInOne) {
    EasyBoard board(12);
    board.put(1, {0, 1, 2});
    board.put(0, {16, 17});
    board.player.TryToMakeMile();  // closes 16-17-18
    board.game.settle();
    EXPECT_EQ(board.sideOn(18), 0);
    EXPECT_EQ(board.m.StoneCount(1), 2);
    EXPECT_EQ(board.m.RedStones().size(), 7U) << "the removed stone went back behind the six still to set";
    EXPECT_EQ(board.m.ActivePlayer(), 1) << "the removal handed the turn over";
}

TEST(EasyPlayerTest, RemovalWithoutAnOpenTwoTakesOneListedStone) {
    EasyBoard board(0);
    board.put(1, {0, 12, 20});
    std::vector<PointData*> list{&board.game.point(0), &board.game.point(12), &board.game.point(20)};
    board.kick(list);
    int removed = 0;
    for (int i : {0, 12, 20}) removed += board.removing(i) ? 1 : 0;
    EXPECT_EQ(removed, 1);
}

TEST(EasyPlayerTest, GoldenScanNeverOffersTheSecondOrFourthGoldenPoint) {
    const struct {
        std::initializer_list<int> taken;
        int expected;  // -1: none
    } cases[] = {{{}, 8}, {{8}, 9}, {{9}, 8}, {{8, 9}, -1}};
    for (const auto& c : cases) {
        EasyBoard board;
        board.put(0, c.taken);
        const PointData* got = board.player.GetAadjecentGoldenEmptyPoints(board.m.GoldenPointsDict.at(17));
        EXPECT_EQ(got != nullptr ? got->PointIndex : -1, c.expected);
    }
    EasyBoard own;
    own.put(0, {17});
    const PointData* next = own.player.CheckGoldenPoints();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->PointIndex, 8);  // an own inner midpoint leads to its middle-square corner
}

}  // namespace
}  // namespace mill::test
