// A side to move that has no legal move loses at once, counted like a loss by
// removal; a side still setting stones or down to three (it jumps) is never
// blocked.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "scene_ai/stand_stones.h"
#include "scene_board/game_scene_fixture.h"
#include "scene_board/recording_online.h"

namespace mill {
namespace {

using test::GameSceneFixture;
using test::standStones;

struct Position {
    int toMove;     // the side whose turn it is now
    int movesLeft;  // placements still to make
    std::initializer_list<int> red, blue;
};

void setUp(GameSceneFixture& game, const Position& at) {
    Gamemanager& gm = game.manager();
    standStones(game, 1, at.red);
    standStones(game, 0, at.blue);
    gm.Arrange({.side = at.toMove, .movesLeft = at.movesLeft});
}

// Blue on the outer corners 0, 2, 4, 6; red on the midpoints 1, 3, 5 and on 15, from where it closes the blockade on 7.
constexpr std::initializer_list<int> kBlueCorners{0, 2, 4, 6};

TEST(Blockade, TheBlockedSideLosesAtOnceAndTheResultIsCounted) {
    struct Case {
        const char* what;
        int variation;
        Position at;
        bool setsLast;  // the mover sets its last stone on 7 instead of moving 15 to 7
        const char* text;
        const char* line;
        int wins, losses;
    };
    const Case cases[] = {
        {"blue blocked in the moving phase, two players",
         1,
         {1, 0, {1, 3, 5, 15}, kBlueCorners},
         false,
         "Guest Player Win",
         "Red wins: Blue cannot move",
         0,
         0},
        {"blue blocked in the moving phase, against the computer",
         0,
         {1, 0, {1, 3, 5, 15}, kBlueCorners},
         false,
         "You Win ..!!!",
         "Guest wins: The computer cannot move",
         1,
         0},
        {"red blocked by blue's last set, two players",
         1,
         {0, 1, {0, 2, 4, 6}, {1, 3, 5}},
         true,
         "Player 2 Win",
         "Blue wins: Red cannot move",
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSceneFixture game({{"GameVariation", c.variation}});
        Gamemanager& gm = game.manager();
        setUp(game, c.at);
        if (c.setsLast)
            game.place(7);
        else
            game.move(15, 7);
        ASSERT_EQ(gm.Moves(), 0);
        EXPECT_TRUE(gm.Gameover()) << "no waiting for the turn timer";
        EXPECT_LT(gm.CurrentTurnTime(), 1.0F);
        EXPECT_TRUE(game.app.isShown("InfoPanel/OkButton"));
        EXPECT_EQ(game.text(gm.InfoText), c.text);
        EXPECT_EQ(game.text(gm.ReasonText), c.line);
        EXPECT_EQ(game.settings.getInt("WinCount", 0), c.wins);
        EXPECT_EQ(game.settings.getInt("LooseCount", 0), c.losses);
    }
}

// Online both devices apply the rule when the hand-over arrives; only the winner's device claims the win.
TEST(Blockade, OnlineTheDeviceThatCanStillMoveClaimsTheWin) {
    struct Case {
        const char* what;
        const char* nextTurn;  // "" is this device (no session: its player id is "")
        Position at;
        bool claims;
        const char* line;
    };
    const Case cases[] = {
        {"the opponent is blocked", "them", {1, 0, {1, 3, 5, 7}, kBlueCorners}, true, "Red wins: Blue cannot move"},
        {"this device is blocked", "", {1, 0, {0, 2, 4, 6}, {1, 3, 5, 7}}, false, "Blue wins: Red cannot move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingOnline online;
        GameSceneFixture game({{"GameVariation", 2}});
        Gamemanager& gm = game.manager();
        setUp(game, c.at);
        gm.Arrange({.clockRuns = true, .turnOf = c.nextTurn});
        gm.ReceiveSwitchRequest();
        EXPECT_TRUE(gm.Gameover());
        EXPECT_FALSE(gm.StartPlayStatus()) << "the timer stops on both devices";
        EXPECT_EQ(online.wins.size(), c.claims ? 1U : 0U);
        EXPECT_EQ(game.app.audio().clips().empty(), !c.claims) << "the victory sound on the winner's device only";
        gm.ShowOnlineResult(c.claims);  // the server's announcement
        EXPECT_EQ(game.text(gm.ReasonText), c.line);
    }
}

// Online, a result no rule ended on this device was won by the other player's leaving.
TEST(Blockade, OnlineAWinByTheOpponentsLeavingSaysSo) {
    test::RecordingOnline online;
    GameSceneFixture game({{"GameVariation", 2}});
    Gamemanager& gm = game.manager();
    gm.ShowOnlinePlayer(false, "Bea", 100);
    gm.StopMatch();
    gm.ShowResult("Bea Player Leave The Match, You Win ...!!!");
    EXPECT_EQ(game.text(gm.ReasonText).substr(game.text(gm.ReasonText).find(':')), ": Bea left the match");
}

TEST(Blockade, ASideStillSettingOrDownToThreeStonesIsNotBlocked) {
    struct Case {
        const char* what;
        Position at;
    };
    const Case cases[] = {
        {"blue surrounded while stones are still to set", {1, 8, {1, 3, 5}, kBlueCorners}},
        {"blue with three stones jumps", {1, 0, {1, 3, 5, 15}, {0, 2, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSceneFixture game({{"GameVariation", 1}});
        Gamemanager& gm = game.manager();
        setUp(game, c.at);
        if (gm.Moves() > 0)
            game.place(7);
        else
            game.move(15, 7);
        EXPECT_FALSE(gm.Gameover());
        EXPECT_EQ(gm.ActivePlayer(), 0);
        EXPECT_TRUE(gm.Hasturn());
    }
}

}  // namespace
}  // namespace mill
