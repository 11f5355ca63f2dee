// Moves, sides, guarded execution and take-back.
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "log/log.h"

namespace mill::rules::test {
namespace {

TEST(Execution, SetAndTakeBack) {
    Game game(9, 9);
    // Arguments are destination, source and removed stone; null leaves a part out.
    const Move set(game.at(0, 0), nullptr, nullptr);
    game.board.executeCompleteTurn(set, game.white);
    EXPECT_EQ(game.board.getColorAt(0, 0), GameColor::WHITE);
    EXPECT_EQ(game.white.getSetCount(), 8);
    EXPECT_EQ(game.board.remisCount, 1);
    game.board.reverseCompleteTurn(set, game.white);
    EXPECT_EQ(game.board.getColorAt(0, 0), GameColor::NOTHING);
    EXPECT_EQ(game.white.getSetCount(), 9);
    EXPECT_EQ(game.board.remisCount, 0);
}

// As long as the player has stones to set, the source is ignored: (3,0) keeps its stone and the
// stones to set drop from 3 to 2.
TEST(Execution, WhileSettingAMoveWithSourceIsASet) {
    Game game(3, 0);
    game.put(GameColor::WHITE, {{3, 0}});
    game.board.executeSetOrMovePhase(Move(game.at(0, 0), game.at(3, 0), nullptr), game.white);
    EXPECT_EQ(game.board.getColorAt(0, 0), GameColor::WHITE);
    EXPECT_EQ(game.board.getColorAt(3, 0), GameColor::WHITE);
    EXPECT_EQ(game.white.getSetCount(), 2);
}

TEST(Execution, LastSetThenMovePhaseWithoutPathCheck) {
    // With one stone to set, the first call uses it up, and the second, on the same method, is
    // then a slide.
    Game game(1, 0);
    const Position corner(0, 0), far(6, 6);  // plain positions, as the match controller builds them
    game.board.executeSetOrMovePhase(Move(&corner, nullptr, nullptr), game.white);
    EXPECT_EQ(game.white.getSetCount(), 0);
    // (0,0) and (6,6) are opposite corners, so path checks are up to the caller of this method.
    game.board.executeSetOrMovePhase(Move(&far, &corner, nullptr), game.white);  // not adjacent: carried out
    EXPECT_EQ(game.board.getColorAt(0, 0), GameColor::NOTHING);
    EXPECT_EQ(game.board.getColorAt(6, 6), GameColor::WHITE);
    EXPECT_EQ(game.board.remisCount, 2);
}

TEST(Execution, KillPhaseWithoutKillChangesNothing) {
    Game game;
    game.board.remisCount = 7;
    game.board.remisCountBeforeKill = 3;
    log::Capture capture;
    // The last argument asks for the "Executing kill phase" line, which is logged at Error level;
    // the refusal cases below pass false and get their message alone.
    game.board.executeKillPhase(Move(game.at(0, 0), nullptr, nullptr), game.white, true);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, "Executing kill phase =>");
    EXPECT_EQ(capture.lines()[0].level, log::Level::Error);
    EXPECT_EQ(game.board.remisCount, 7);
    EXPECT_EQ(game.board.remisCountBeforeKill, 3);

    capture.clear();
    game.put(GameColor::BLACK, {{3, 0}});
    game.board.executeKillPhase(Move(nullptr, nullptr, game.at(3, 0)), game.white, true);
    EXPECT_EQ(capture.lines().at(0).text, "Executing kill phase =>(3,0)");
    EXPECT_EQ(game.board.getColorAt(3, 0), GameColor::NOTHING);
    // A removal saves the old count, 7, in remisCountBeforeKill and starts again from 0.
    EXPECT_EQ(game.board.remisCount, 0);
    EXPECT_EQ(game.board.remisCountBeforeKill, 7);
}

TEST(Execution, RemovalTakenBackRestoresEverything) {
    Game game;
    game.put(GameColor::WHITE, {{0, 0}, {3, 0}, {6, 3}, {1, 1}});
    game.put(GameColor::BLACK, {{4, 4}, {5, 5}, {2, 2}, {1, 3}});
    game.board.remisCount = 4;
    game.board.remisCountBeforeKill = 2;
    const Move slide(game.at(6, 0), game.at(6, 3), game.at(4, 4));
    // The slide first raises remisCount from 4 to 5; the removal then saves that 5 and sets the
    // count to 0.
    game.board.executeCompleteTurn(slide, game.white);
    EXPECT_EQ(game.board.getColorAt(6, 0), GameColor::WHITE);
    EXPECT_EQ(game.board.getColorAt(4, 4), GameColor::NOTHING);
    EXPECT_EQ(game.board.remisCount, 0);
    EXPECT_EQ(game.board.remisCountBeforeKill, 5);

    // A second removal before the first is taken back.
    const Move reply(game.at(3, 6), game.at(5, 5), game.at(1, 1));
    // This turn counts from 0 up to 1 and saves that over the 5. Getting the 5 back shows that the
    // board remembers more than the latest saved count. Execution does not ask whether black
    // closed a mill: (3,6) completes none here.
    game.board.executeCompleteTurn(reply, game.black);
    game.board.reverseCompleteTurn(reply, game.black);
    EXPECT_EQ(game.board.remisCount, 0);
    EXPECT_EQ(game.board.remisCountBeforeKill, 5);

    // Turns are taken back in reverse order. The saved 5 returns, less the one for the slide,
    // which gives 4, and remisCountBeforeKill goes back to its earlier 2.
    game.board.reverseCompleteTurn(slide, game.white);
    EXPECT_EQ(game.board.getColorAt(6, 3), GameColor::WHITE);
    EXPECT_EQ(game.board.getColorAt(6, 0), GameColor::NOTHING);
    EXPECT_EQ(game.board.getColorAt(4, 4), GameColor::BLACK);
    EXPECT_EQ(game.board.getColorAt(1, 1), GameColor::WHITE);
    EXPECT_EQ(game.board.getPositions(GameColor::WHITE).size(), 4u);
    EXPECT_EQ(game.board.getPositions(GameColor::BLACK).size(), 4u);
    EXPECT_EQ(game.board.remisCount, 4);
    EXPECT_EQ(game.board.remisCountBeforeKill, 2);
}

TEST(Execution, RefusalsLogAndThrowTheirMessage) {
    struct Case {
        const char* message;
        // Runs on a new Game with white on (0,0) and black on (6,6), so a case can change the game
        // without affecting the next.
        std::function<void(Game&)> act;
        bool movePrefix;  // the move's text is logged before the message
    };
    const std::vector<Case> cases{
        {"Player WHITE is trying to set to an occupied field by: BLACK",
         [](Game& g) {
             // One stone left to set selects the setting phase; without this the move would be
             // read as a slide.
             g.white.setSetCount(1);
             g.board.executeSetOrMovePhase(Move(g.at(6, 6), nullptr, nullptr), g.white);
         },
         true},
        {"Player WHITE is trying to set to an occupied field by: INVALID",
         [](Game& g) {
             // (3,3) is no point of the board and has the colour INVALID. The check asks for an
             // empty point, so this too is refused as occupied.
             const Position centre(3, 3);
             g.white.setSetCount(1);
             g.board.executeSetOrMovePhase(Move(&centre, nullptr, nullptr), g.white);
         },
         true},
        {"Player WHITE is trying to move to an occupied field by: BLACK",
         [](Game& g) { g.board.executeSetOrMovePhase(Move(g.at(6, 6), g.at(0, 0), nullptr), g.white); }, true},
        {"Player WHITE is trying to move from an empty field, which is: NOTHING",
         [](Game& g) { g.board.executeSetOrMovePhase(Move(g.at(3, 0), g.at(1, 1), nullptr), g.white); }, true},
        {"Player BLACK is trying to move from an empty field, which is: INVALID",
         [](Game& g) {
             const Position centre(3, 3);
             g.board.executeSetOrMovePhase(Move(g.at(3, 0), &centre, nullptr), g.black);
         },
         true},
        {"Trying to kill own piece of color: WHITE",
         [](Game& g) { g.board.executeKillPhase(Move(nullptr, nullptr, g.at(0, 0)), g.white, false); }, false},
        {"Player WHITE is trying to kill an empty field",
         [](Game& g) { g.board.executeKillPhase(Move(nullptr, nullptr, g.at(3, 0)), g.white, false); }, false},
        {"setSetCount: setCount of player: BLACK may not be set below 0", [](Game& g) { g.black.setSetCount(-1); },
         false},
        {"setOtherPlayer: other player may not reference the same player",
         [](Game& g) { g.white.setOtherPlayer(&g.white); }, false},
        {"setOtherPlayer: other player may not have the same color",
         [](Game& g) {
             // Lives until the end of this lambda, so the refusal must come before the link is
             // stored; the last check below finds white still linked to black.
             Player twin(GameColor::WHITE);
             g.white.setOtherPlayer(&twin);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Game game;
        game.put(GameColor::WHITE, {{0, 0}});
        game.put(GameColor::BLACK, {{6, 6}});
        log::Capture capture;
        try {
            c.act(game);
            ADD_FAILURE() << "no refusal";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        const auto lines = capture.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().text, c.message);
        EXPECT_EQ(lines.back().level, log::Level::Error);
        EXPECT_EQ(lines.size(), c.movePrefix ? 2u : 1u);
        if (c.movePrefix) {
            EXPECT_EQ(lines.front().text.rfind("src: ", 0), 0u);
        }
        // Nothing but the counters changed.
        EXPECT_EQ(game.board.getColorAt(0, 0), GameColor::WHITE);
        EXPECT_EQ(game.board.getColorAt(6, 6), GameColor::BLACK);
        EXPECT_EQ(game.white.getOtherPlayer(), &game.black);
    }
}

TEST(Execution, RefusedSetCountKeepsTheOldValue) {
    log::Capture quiet;
    Player white(GameColor::WHITE);
    white.setSetCount(4);
    EXPECT_THROW(white.setSetCount(-1), std::invalid_argument);
    EXPECT_EQ(white.getSetCount(), 4);
}

TEST(Execution, RefusalsKeepTheirCounterChanges) {
    log::Capture quiet;
    Game game;
    game.put(GameColor::WHITE, {{0, 0}});
    game.board.remisCount = 3;
    // The count rises from 3 to 4 before the move is checked, and the refused removal still saves
    // that 4 and resets the count. A caller that catches the exception cannot take the counters as
    // unchanged.
    EXPECT_THROW(game.board.executeSetOrMovePhase(Move(game.at(0, 0), game.at(6, 6), nullptr), game.white),
                 std::invalid_argument);
    EXPECT_EQ(game.board.remisCount, 4);
    EXPECT_THROW(game.board.executeKillPhase(Move(nullptr, nullptr, game.at(3, 0)), game.white, false),
                 std::invalid_argument);
    EXPECT_EQ(game.board.remisCount, 0);
    EXPECT_EQ(game.board.remisCountBeforeKill, 4);
}

TEST(Execution, MovePhaseWithoutSourceIsAMissingPosition) {
    Game game;
    log::Capture capture;
    // White has nothing left to set, so a source is required. The null position is reported at
    // Info level, unlike the refusals, and the turn has been counted by then.
    EXPECT_THROW(game.board.executeSetOrMovePhase(Move(game.at(3, 0), nullptr, nullptr), game.white),
                 NullPositionError);
    EXPECT_TRUE(capture.contains("Error: getColorAt: Position was null!", log::Level::Info));
    EXPECT_EQ(game.board.remisCount, 1);
}

TEST(Execution, ViewAllPositionListsOccupiedPoints) {
    Game game;
    game.put(GameColor::BLACK, {{6, 3}});
    game.put(GameColor::WHITE, {{3, 0}});
    log::Capture capture;
    game.board.viewAllPosition();
    std::vector<std::string> lines;
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(line.level, log::Level::Info);
        lines.push_back(line.text);
    }
    // White is listed first though black was placed first, so the order comes from the scan of the
    // board. In each heading j is the first coordinate and i the second.
    EXPECT_EQ(lines, (std::vector<std::string>{"i=> 0----- j=> 3", "(3,0) Color=>WHITE", "i=> 3----- j=> 6",
                                               "(6,3) Color=>BLACK"}));
}

TEST(Execution, GameState) {
    using State = GameBoard::GameState;
    struct Case {
        const char* name;
        Coords white;
        Coords black;
        int whiteToSet;
        int remisCount;
        State state;
    };
    // The state is judged for white, the player passed in. 39 is still below the draw limit and 45
    // has reached it. The blocked case has 50 and yet gives WON_NO_MOVES, so lack of moves is
    // decided before the draw: (0,0) has the neighbours (3,0) and (0,3), (6,0) has (3,0) and
    // (6,3), and (3,1) has (3,0), (1,1), (5,1) and (3,2), all occupied. One white stone on the
    // board does not lose while two are still to be set.
    const std::vector<Case> cases{
        {"running", {{0, 0}, {3, 1}, {6, 6}}, {{0, 6}, {3, 6}, {5, 5}}, 0, 39, State::RUNNING},
        {"draw limit reached", {{0, 0}, {3, 1}, {6, 6}}, {{0, 6}}, 0, GameBoard::REMISMAX, State::REMIS},
        {"two stones left", {{0, 0}, {3, 1}}, {{0, 6}}, 0, 0, State::WON_KILLED_ALL},
        {"two stones but still setting", {{0, 0}}, {{0, 6}}, 2, 45, State::REMIS},
        {"all blocked",
         {{0, 0}, {3, 0}, {6, 0}, {3, 1}},
         {{0, 3}, {6, 3}, {1, 1}, {5, 1}, {3, 2}},
         0,
         50,
         State::WON_NO_MOVES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game(c.whiteToSet, 0);
        game.put(GameColor::WHITE, c.white);
        game.put(GameColor::BLACK, c.black);
        game.board.remisCount = c.remisCount;
        EXPECT_EQ(game.board.getGameState(game.white), c.state);
    }
}

TEST(Players, CopyLinksAndText) {
    Player white(GameColor::WHITE);
    Player black(GameColor::BLACK);
    white.setOtherPlayer(&black);
    white.setSetCount(5);
    white.setHuman(true, Difficulties::HARD);
    EXPECT_TRUE(white.isHuman());
    EXPECT_EQ(white.getDifficulty(), Difficulties::NONE);
    black.setHuman(false, Difficulties::HARDEST);
    EXPECT_EQ(black.ToString(), "Player BLACK on HARDEST");

    // A copy takes over colour, stones to set and the pointer to the opponent, but not the human
    // flag. Equals and the hash leave that flag out, since copy and original still match.
    const Player copy(white);
    EXPECT_FALSE(copy.isHuman());
    EXPECT_EQ(copy.getSetCount(), 5);
    EXPECT_EQ(copy.getOtherPlayer(), &black);
    EXPECT_EQ(copy.getColor(), GameColor::WHITE);
    EXPECT_TRUE(copy.Equals(&white));
    EXPECT_FALSE(copy.Equals(&black));
    EXPECT_FALSE(copy.Equals(nullptr));
    EXPECT_EQ(copy.GetHashCode(), white.GetHashCode());
    EXPECT_EQ(Player(GameColor::RED).ToString(), "Player RED on NONE");
}

TEST(Moves, TextEqualityAndHash) {
    Game game;
    const Move set(game.at(0, 0), nullptr, nullptr);
    // A missing part prints as nothing, which leaves two spaces after "src:".
    EXPECT_EQ(set.ToString(), "src:  dest: (0,0) kill: ");
    const Move slide(game.at(3, 0), game.at(0, 0), game.at(6, 6));
    EXPECT_EQ(slide.ToString(), "src: (0,0) dest: (3,0) kill: (6,6)");

    const std::unique_ptr<GameBoard> copy = game.board.getCopy();
    // These positions belong to another board, so equality has to go by coordinates and not by
    // pointers.
    const Move sameOnCopy(copy->getGameBoardPosAt(3, 0), copy->getGameBoardPosAt(0, 0), copy->getGameBoardPosAt(6, 6));
    EXPECT_TRUE(slide.Equals(&sameOnCopy));
    EXPECT_FALSE(slide.Equals(&set));
    EXPECT_FALSE(slide.Equals(nullptr));
    EXPECT_FALSE(set.Equals(&slide));

    Move copied(slide);
    copied.setEvaluation(2.5);
    const Move again(copied);
    EXPECT_EQ(again.getEvaluation(), 2.5);
    EXPECT_EQ(again.getDest(), slide.getDest());  // the same position objects
    // The copy carries the evaluation 2.5 and slide does not, so the hash leaves it out.
    EXPECT_EQ(again.GetHashCode(), slide.GetHashCode());
    EXPECT_EQ(Move().GetHashCode(), 0);
    EXPECT_EQ(Move().getEvaluation(), 0.0);
}

}  // namespace
}  // namespace mill::rules::test
