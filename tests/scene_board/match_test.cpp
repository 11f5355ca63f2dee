#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_option.h"
#include "scene_ai/stand_stones.h"
#include "scene_board/recording_online.h"
#include "scene_board/game_scene_fixture.h"

namespace mill {
namespace {

using test::GameSceneFixture;
using test::RecordingOnline;
using test::standStones;

bool played(GameSceneFixture& game, const std::string& clip) {
    // Kept in a local so that begin and end come from one container, even if clips() returns a
    // fresh one on each call.
    const auto clips = game.app.audio().clips();
    return std::find(clips.begin(), clips.end(), clip) != clips.end();
}

TEST(LocalMatch, TwoPlayersPlayToAWinByRemovalAfterTheSettingPhase) {
    GameSceneFixture game({{"GameVariation", 1}, {"UserName", std::string("Ann")}});
    Gamemanager& gm = game.manager();
    ASSERT_EQ(gm.Gamemode(), Gamemanager::LocalPlayervsLocalPlayer);
    EXPECT_EQ(game.text(gm.SelfUserNameText), "Ann");
    EXPECT_EQ(game.text(gm.RemoteUserNameText), "Player 2");
    EXPECT_FALSE(game.app.isShown("RemotePanel/CoinPill")) << "no coins for the second player on this device";

    // Setting phase: red closes four mills on the outer square and removes four blue stones.
    game.place(0), game.place(8), game.place(1), game.place(12);
    game.place(2);
    ASSERT_TRUE(game.removableOn(8));
    game.remove(8);
    game.place(14), game.place(4), game.place(16);
    game.place(3);
    game.remove(12);
    EXPECT_EQ(gm.StoneCount(0), 2);
    EXPECT_FALSE(gm.Gameover()) << "two stones left while stones are still to be set";
    EXPECT_EQ(gm.ActivePlayer(), 0) << "the turn passed to blue";
    game.place(18), game.place(6), game.place(20);
    game.place(5);
    game.remove(14);
    game.place(22);
    game.place(7);
    game.remove(16);
    game.place(13), game.place(11), game.place(15);
    ASSERT_EQ(gm.Moves(), 0);
    EXPECT_EQ(gm.StoneCount(1), 9);
    EXPECT_EQ(gm.StoneCount(0), 5);

    // Moving phase. Selecting a stone highlights its empty movable neighbours only;
    // selecting another moves the ring and recomputes them.
    game.tapStoneOn(3);
    EXPECT_TRUE(game.ringOn(3));
    for (int i = 0; i < 24; ++i) EXPECT_FALSE(game.highlighted(i)) << i;
    game.tapStoneOn(1);
    EXPECT_FALSE(game.ringOn(3));
    EXPECT_TRUE(game.ringOn(1));
    for (int i = 0; i < 24; ++i) EXPECT_EQ(game.highlighted(i), i == 9) << i;
    game.tapPoint(9);
    game.settle();
    game.move(18, 19);
    game.move(9, 1);  // closes 0-1-2 again
    game.remove(13);
    game.move(19, 18);
    game.move(1, 9);
    game.move(18, 19);
    game.move(9, 1);
    game.remove(15);
    ASSERT_EQ(gm.StoneCount(0), 3);

    // Blue, down to three stones, may jump: every empty point is a destination.
    game.tapStoneOn(19);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(game.highlighted(i), game.point(i).Empty()) << i;
    game.tapPoint(16);
    game.settle();
    EXPECT_FALSE(game.point(19).IsTaken);
    game.move(1, 9);
    game.move(16, 19);
    game.app.audio().forget();
    game.move(9, 1);
    game.remove(20);

    EXPECT_TRUE(gm.Gameover());
    EXPECT_TRUE(game.app.isShown("InfoPanel"));
    EXPECT_FALSE(game.app.isShown("BG_2D")) << "the final position stays in view: only the card has its shadow";
    EXPECT_FALSE(game.app.isShown("InfoPanel/CrossButton"));
    EXPECT_EQ(game.text(gm.InfoText), "Ann Player Win");
    EXPECT_EQ(game.text(gm.ReasonText), "Red wins: Blue has two stones left");
    EXPECT_TRUE(played(game, gm.Victory));
    EXPECT_FALSE(game.settings.hasKey("WinCount")) << "two players on one device stay out of the owner's record";
    EXPECT_FALSE(game.settings.hasKey("LooseCount"));
}

// The stones are stepped before the turn state, so the hand-over an arrival
// asks for happens in the arrival's frame.
TEST(LocalMatch, TheTurnPassesInTheFrameInWhichTheStoneArrives) {
    GameSceneFixture game({{"GameVariation", 1}});
    Gamemanager& gm = game.manager();
    game.tapPoint(4);
    for (int frames = 0; !game.point(4).IsTaken && frames < 600; ++frames) game.app.step();
    ASSERT_TRUE(game.point(4).IsTaken);
    EXPECT_EQ(gm.ActivePlayer(), 0);
    EXPECT_EQ(gm.State(), Gamemanager::PLAY);
}

// Online, what this device's player taps goes to the other device as a
// live-match message, and a completed turn asks for the hand-over.
TEST(OnlineMatch, TappedActionsAreSentToTheOtherDevice) {
    RecordingOnline online;
    GameSceneFixture game({{"GameVariation", 2}});
    Gamemanager& gm = game.manager();
    ASSERT_TRUE(gm.Online());
    EXPECT_EQ(online.sent, (std::vector<std::string>{"97", "98"})) << "the start of play from position 1";
    const auto myTurn = [&gm](int side) { gm.Arrange({.side = side, .hasTurn = true}); };
    const auto sent = [&online](const std::string& what) {
        return std::find(online.sent.begin(), online.sent.end(), what) != online.sent.end();
    };
    myTurn(1);
    game.place(0);
    EXPECT_TRUE(sent("104")) << "red set";
    myTurn(0);
    game.place(8);
    EXPECT_TRUE(sent("103")) << "blue set";
    myTurn(1);
    game.place(1);
    EXPECT_TRUE(sent("102")) << "the hand-over";
    myTurn(1);
    game.place(2);
    ASSERT_TRUE(game.removableOn(8));
    game.remove(8);
    EXPECT_TRUE(sent("106")) << "removal";
    myTurn(1);
    gm.Arrange({.movesLeft = 0});
    game.move(0, 7);
    EXPECT_TRUE(sent("105")) << "move";
}

// Online the cards keep their sides: on the device that plays blue the top card is "You";
// while the other device moves, its side is marked and the line says so.
TEST(OnlineMatch, TheCardsAndTheStatusLineFollowThisDevicesSideAndTheTurn) {
    for (const int side : {0, 1}) {
        SCOPED_TRACE(side);
        RecordingOnline online;
        online.count = side;
        online.players = side == 1 ? std::vector<std::string>{"u0", ""} : std::vector<std::string>{"", "u0"};
        GameSceneFixture game({{"GameVariation", 2}});
        Gamemanager& gm = game.manager();
        const auto caption = [&](const char* panel) {
            return game.app.runtime().find(std::string(panel) + "/Caption")->visual.text;
        };
        EXPECT_EQ(caption("RemotePanel"), side == 0 ? "You" : "Opponent");
        EXPECT_EQ(caption("SelfPanel"), side == 1 ? "You" : "Opponent");
        game.app.stepSeconds(1.0);  // red's device grants its first turn a second after its "98"
        EXPECT_EQ(gm.SideToMove(), 1) << "red moves first";
        EXPECT_EQ(game.text(game.app.runtime().find("StatusLine")),
                  side == 1 ? "Set a stone on an empty point" : "Opponent's turn");
    }
}

TEST(OnlineMatch, APlayerListWithoutThisDeviceAndOneOpponentGoesBackToTheMenu) {
    struct Case {
        std::int32_t count;
        std::vector<std::string> players;
    };
    for (const Case& c : {Case{-1, {"u0", "u1"}}, Case{0, {""}}}) {
        RecordingOnline online;
        online.count = c.count;
        online.players = c.players;
        GameSceneFixture game({{"GameVariation", 2}});
        EXPECT_EQ(game.app.runtime().activeScene(), "Menu") << c.count;
        EXPECT_TRUE(online.sent.empty());
        EXPECT_TRUE(game.app.log().contains("Online match refused"));
    }
}

// A tap outside the own turn does nothing: no second set in one turn, no set
// while the own removal is owed, none on the computer's or the other device's turn.
TEST(Taps, OutsideTheOwnTurnDoNothing) {
    const struct Case {
        const char* what;
        int variation;
        std::function<void(GameSceneFixture&)> before;
        int tapped;
    } cases[] = {
        {"a second set while the first stone travels, against the computer", 0,
         [](GameSceneFixture& g) { g.tapPoint(0); }, 1},
        {"a set while the own removal is owed", 1,
         [](GameSceneFixture& g) {
             for (int p : {0, 8, 1, 9, 2}) g.place(p);  // red closes 0-1-2
             ASSERT_TRUE(g.removableOn(8));
         },
         3},
        {"a set on the computer's turn", 0,
         [](GameSceneFixture& g) { g.manager().Arrange({.side = 0, .hasTurn = true}); }, 1},
        {"a set on the other device's turn", 2,
         [](GameSceneFixture& g) { g.manager().Arrange({.hasTurn = true, .turnOf = "u0"}); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOnline online;
        GameSceneFixture game({{"GameVariation", c.variation}});
        c.before(game);
        const int moves = game.manager().Moves();
        const std::size_t sent = online.sent.size();
        game.tapPoint(c.tapped);
        EXPECT_EQ(game.sideOn(c.tapped), -1);
        EXPECT_EQ(game.manager().Moves(), moves);
        EXPECT_EQ(online.sent.size(), sent);
        game.settle();
        EXPECT_EQ(game.sideOn(c.tapped), -1);
    }
}

TEST(MatchEnd, AWinAgainstTheComputerAddsToTheStoredCount) {
    GameSceneFixture game({{"WinCount", 4}});
    game.manager().Arrange({.side = 1});
    game.manager().GameOver("");
    EXPECT_EQ(game.settings.getInt("WinCount"), 5);
    EXPECT_EQ(game.text(game.manager().InfoText), "You Win ..!!!");
}

// Every way a match ends is counted alike against the computer and never between two players on one device,
// and the result says who won and why.
TEST(MatchEnd, ATimeOutIsCountedAndExplainedLikeEveryOtherEnd) {
    struct Case {
        const char* what;
        int variation;
        int side;  // whose turn runs out
        const char* text;
        const char* line;
        bool victory;
        int wins, losses;
    };
    const Case cases[] = {
        {"the human's time", 0, 1, "You Lose ...!!!", "The computer wins on time", false, 0, 1},
        {"the computer's time", 0, 0, "You Win ...!!!", "Guest wins on time", true, 1, 0},
        {"red's time, two players", 1, 1, "Player 2 Win", "Blue wins on time", false, 0, 0},
        {"blue's time, two players", 1, 0, "Guest Player Win", "Red wins on time", true, 0, 0},
        {"the human's time against the bot", 3, 1, "Bot-7 Player Win", "Bot-7 wins on time", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSceneFixture game({{"GameVariation", c.variation}, {"Mode", 0}}, 1, 1.0F / 64.0F);  // exact frame lengths
        Gamemanager& gm = game.manager();
        if (c.variation == 3) gm.RemoteUserNameText->visual.text = "Bot-7";
        ASSERT_TRUE(gm.StartPlayStatus());
        gm.Arrange({.side = c.side});
        while (gm.CurrentTurnTime() < gm.MaxturnTime) game.app.step();
        ASSERT_EQ(gm.CurrentTurnTime(), 20.0F);
        EXPECT_FALSE(gm.Gameover()) << "not at exactly 20 seconds";
        game.app.step();
        EXPECT_TRUE(gm.Gameover());
        EXPECT_EQ(game.text(gm.InfoText), c.text);
        EXPECT_EQ(game.text(gm.ReasonText), c.line);
        EXPECT_TRUE(game.app.isShown("InfoPanel/OkButton"));
        EXPECT_FALSE(game.app.isShown("InfoPanel/CrossButton"));
        EXPECT_EQ(played(game, gm.Victory), c.victory);
        EXPECT_EQ(game.settings.getInt("WinCount", 0), c.wins);
        EXPECT_EQ(game.settings.getInt("LooseCount", 0), c.losses);
    }
}

// Two players on one device: the next side's taps made while the last stone still travels are applied,
// in order, once it has landed; a tap for the mover's removal waits for the removal prompt.
TEST(Taps, TwoPlayersTapsDuringTheTravelAreAppliedWhenTheStoneLands) {
    GameSceneFixture game({{"GameVariation", 1}});
    Gamemanager& gm = game.manager();
    game.tapPoint(0);  // red sets; blue taps at once
    ASSERT_TRUE(game.stonesBusy());
    game.tapPoint(8);
    EXPECT_EQ(gm.QueuedTaps(), 1U);
    game.settle();
    EXPECT_EQ(game.sideOn(0), 1);
    EXPECT_EQ(game.sideOn(8), 0) << "blue's quick tap is blue's set";
    EXPECT_EQ(gm.ActivePlayer(), 1);
    EXPECT_EQ(gm.Moves(), 16);

    for (int p : {1, 9}) game.place(p);
    game.tapPoint(2);  // red closes 0-1-2 and taps the stone to remove while its own stone travels
    game.tapStoneOn(8);
    game.settle();
    EXPECT_EQ(game.sideOn(8), -1) << "the removal tap waited for the prompt";
    EXPECT_EQ(gm.ActivePlayer(), 0);
    EXPECT_EQ(gm.QueuedTaps(), 0U);

    // Moving phase: blue selects and moves while red's stone still slides.
    standStones(game, 1, {4, 5});
    standStones(game, 0, {16, 18});
    gm.Arrange({.side = 1, .movesLeft = 0, .hasTurn = true});
    game.tapStoneOn(2);
    game.tapPoint(3);
    ASSERT_TRUE(game.stonesBusy());
    game.tapStoneOn(16);
    game.tapPoint(17);
    game.settle();
    EXPECT_EQ(game.sideOn(3), 1);
    EXPECT_EQ(game.sideOn(17), 0) << "blue's selection and move were both applied";
    EXPECT_EQ(game.sideOn(16), -1);
    EXPECT_EQ(gm.ActivePlayer(), 1);
}

TEST(Panels, TapsDoNotReachPointsAndStonesWhileAPanelIsOpen) {
    GameSceneFixture game;
    Gamemanager& gm = game.manager();
    game.place(0);
    ASSERT_EQ(game.sideOn(0), 1);
    const Vec2 stoneAt = game.point(0).object().worldPosition();

    // The leave confirmation (back key); the menu's exit entry with it open changes nothing.
    game.app.pressBack();
    ASSERT_TRUE(game.app.isShown("ExitPanel"));
    ASSERT_TRUE(game.app.isShown("BG_2D"));
    gm.OnClickBack();
    EXPECT_TRUE(game.app.isShown("ExitPanel"));
    EXPECT_EQ(game.app.runtime().hitTest(stoneAt), gm.BG_2D.get()) << "the backdrop catches the tap";
    const int moves = gm.Moves();
    game.tapPoint(3);
    game.app.stepSeconds(2.0);
    EXPECT_EQ(gm.Moves(), moves);
    EXPECT_FALSE(game.point(3).IsTaken);
    game.app.tap("ExitPanel/StayButton");
    EXPECT_FALSE(game.app.isShown("ExitPanel"));
    EXPECT_FALSE(game.app.isShown("BG_2D"));

    // The in-game menu; a second tap on its button closes it.
    game.app.tap("MenuButton");
    EXPECT_TRUE(game.app.isShown("MenuBGPanel"));
    EXPECT_TRUE(game.app.isShown("BG_2D"));
    game.tapPoint(3);
    game.app.stepSeconds(0.5);
    EXPECT_EQ(gm.Moves(), moves);
    game.app.tap("MenuButton");
    game.app.stepSeconds(0.3);
    EXPECT_FALSE(game.app.isShown("MenuBGPanel"));
    EXPECT_FALSE(game.app.isShown("BG_2D"));
    game.place(3);
    EXPECT_EQ(game.sideOn(3), 1) << "the board takes taps again";
}

}  // namespace
}  // namespace mill

namespace mill {
namespace {

TEST(MatchMode, StoredVariationAndLevelChooseTheOpponent) {
    struct Case {
        int variation, mode;
        int gamemode;
        bool bot;
        int level;
        std::optional<rules::Difficulties> engine;  // the rules engine's level, none for the scene's player
    };
    using D = rules::Difficulties;
    const Case cases[] = {
        {0, 0, Gamemanager::PlayervsCPU, false, Gamemanager::Easy, std::nullopt},
        {0, 1, Gamemanager::PlayervsCPU, false, Gamemanager::Medium, D::HARD},
        {0, 2, Gamemanager::PlayervsCPU, false, Gamemanager::Hard, D::HARDEST},
        {3, 0, Gamemanager::PlayervsCPU, true, Gamemanager::Easy, D::EASIER},
        {1, 0, Gamemanager::LocalPlayervsLocalPlayer, false, Gamemanager::Easy, std::nullopt},
        {4, 7, Gamemanager::PlayervsCPU, false, Gamemanager::Easy, std::nullopt},  // unknown: as configured
    };
    for (const Case& c : cases) {
        test::GameSceneFixture game({{"GameVariation", c.variation}, {"Mode", c.mode}});
        const Gamemanager& gm = game.manager();
        SCOPED_TRACE(::testing::Message() << "variation " << c.variation << ", mode " << c.mode);
        EXPECT_EQ(gm.Gamemode(), c.gamemode);
        EXPECT_EQ(gm.IsBoatPlayer(), c.bot);
        EXPECT_EQ(gm.Mode(), c.level);
        const ai::AIOption* options = gm.mAIOption.get();
        EXPECT_EQ(options != nullptr, c.engine.has_value());
        if (options && c.engine) {
            EXPECT_EQ(options->getDifficulties(), *c.engine);
        }
    }
}

}  // namespace
}  // namespace mill

namespace mill {
namespace {

TEST(ComputerMatch, AStoneLandsInTimeAndTheTurnComesBackWithAVibration) {
    test::GameSceneFixture game;
    Gamemanager& gm = game.manager();
    EXPECT_EQ(game.app.backend().vibrations(), 1) << "the start of play";
    game.tapPoint(4);  // the far corner from the red reserve's head
    Stone* red = game.stoneOn(4);
    ASSERT_NE(red, nullptr);
    EXPECT_FALSE(game.point(4).IsTaken) << "taken only on arrival";
    const float limit = red->journeyLength / red->Speed;
    int frames = 0;
    while (!game.point(4).IsTaken && frames < 600) game.app.step(), ++frames;
    EXPECT_LE(static_cast<float>(frames) / 60.0F, limit + 1.0F / 60.0F);
    EXPECT_LT(frames, 60) << "a natural travel lasts well under a second";
    RecordProperty("travel_frames", frames);
    EXPECT_EQ(red->object().worldPosition(), game.point(4).object().worldPosition());
    EXPECT_EQ(red->destX, 6);
    EXPECT_EQ(red->destY, 6);
    game.settle();
    EXPECT_EQ(gm.StoneCount(0), 1) << "the computer answered";
    EXPECT_EQ(gm.Moves(), 16);
    EXPECT_EQ(gm.ActivePlayer(), 1);
    EXPECT_TRUE(gm.Hasturn());
    EXPECT_EQ(game.app.backend().vibrations(), 2) << "the turn came back to the player";
}

}  // namespace
}  // namespace mill
