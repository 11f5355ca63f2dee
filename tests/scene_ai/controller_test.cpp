// The rules-engine match controller on its own: set-up, the human's moves and
// removals on its board, switching sides, and the variants without a board.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "ai/ai_option.h"
#include "log/log.h"
#include "scene/board/rules_engine_controller.h"

namespace mill {
namespace {

using rules::Difficulties;
using rules::GameColor;
using rules::MillVariant;

// One match, by default with nine stones each and a HARD computer. black and at go through
// ai.field, so they need a variant with a board; for MILL7 and MILL5 that pointer is null.
struct Controller {
    explicit Controller(MillVariant variant = MillVariant::MILL9, Difficulties level = Difficulties::HARD) {
        ai.AIConst(std::make_shared<ai::AIOption>(variant, level), {});
    }
    // Puts a black stone at (x, y) without a turn.
    void black(int x, int y) { ai.field->makeSetMove(ai.field->getGameBoardPosAt(x, y), GameColor::BLACK); }
    GameColor at(int x, int y) const { return ai.field->getColorAt(x, y); }

    AI ai;
};

// The human is white and moves first, hence difficulty NONE and no brain on that side; the
// requested level goes to black alone.
TEST(AIControllerTest, AIConstPreparesBoardSidesAndOneBrain) {
    Controller c;
    AI& ai = c.ai;
    EXPECT_EQ(ai.state, AI::State::WAITING);
    ASSERT_NE(ai.field, nullptr);
    EXPECT_EQ(ai.playerWhite->getSetCount(), 9);
    EXPECT_EQ(ai.playerBlack->getSetCount(), 9);
    EXPECT_EQ(ai.playerWhite->getOtherPlayer(), ai.playerBlack);
    EXPECT_EQ(ai.playerBlack->getOtherPlayer(), ai.playerWhite);
    EXPECT_EQ(ai.currPlayer, ai.playerWhite);
    EXPECT_EQ(ai.playerWhite->getDifficulty(), Difficulties::NONE);
    EXPECT_EQ(ai.playerBlack->getDifficulty(), Difficulties::HARD);
    EXPECT_EQ(ai.playerWhiteBrain, nullptr);
    EXPECT_NE(ai.playerBlackBrain, nullptr);
    EXPECT_FALSE(ai.isNextTurnIsOfBot());
    ai.playNextTurn();  // the human is to move: returns at once
    EXPECT_FALSE(ai.isComputing());
}

TEST(AIControllerTest, HumanSetAndMoveReachTheBoard) {
    Controller c;
    AI& ai = c.ai;
    ai.SetStoneForHuman(0, 0);
    EXPECT_EQ(c.at(0, 0), GameColor::WHITE);
    EXPECT_EQ(ai.playerWhite->getSetCount(), 8);
    // Setting a stone lowers white's count from 9 to 8 but leaves the turn with white; passing it
    // on is this separate call.
    ai.switchPlayer();
    EXPECT_EQ(ai.currPlayer, ai.playerBlack);
    // Despite its name, this asks about the player who is current now: it is true as soon as black
    // has become currPlayer.
    EXPECT_TRUE(ai.isNextTurnIsOfBot());
    ai.switchPlayer();
    EXPECT_EQ(ai.currPlayer, ai.playerWhite);

    // Emptying the reserve puts white in the moving phase without setting the other eight stones.
    ai.playerWhite->setSetCount(0);
    ai.MoveStoneForHuman(0, 0, 3, 0);
    EXPECT_EQ(c.at(0, 0), GameColor::NOTHING);
    EXPECT_EQ(c.at(3, 0), GameColor::WHITE);
    // The human's move is kept as the current move too; the assertion stops the test before an
    // empty one is dereferenced.
    ASSERT_TRUE(ai.getCurrMove());
    EXPECT_EQ(ai.getCurrMove()->getSrc()->getX(), 0);
    EXPECT_EQ(ai.getCurrMove()->getDest()->getX(), 3);
}

TEST(AIControllerTest, HumanSetOnAnOccupiedPointRaisesTheBoardsError) {
    Controller c;
    c.black(0, 0);
    log::Capture capture;
    EXPECT_THROW(c.ai.SetStoneForHuman(0, 0), std::invalid_argument);
    // The exception alone is not enough: the refused set must also leave the black stone where it
    // was.
    EXPECT_EQ(c.at(0, 0), GameColor::BLACK);
}

// Black mill on the top row; (1,1) is a black stone outside any mill unless noted.
TEST(AIControllerTest, HumanRemovalOfAProtectedStoneIsRefusedSilently) {
    // removed drives both checks below: the colour left on the point and whether the kill phase
    // was logged with its coordinates.
    struct Case {
        const char* name;
        bool looseBlackStone;
        int kickX, kickY;
        bool removed;
    };
    const Case cases[] = {
        {"protected while a loose stone exists", true, 0, 0, false},
        {"loose stone", true, 1, 1, true},
        {"every stone in a mill", false, 3, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case needs a fresh match, since a removal changes the board.
        Controller c;
        c.black(0, 0);
        c.black(3, 0);
        c.black(6, 0);
        if (k.looseBlackStone) c.black(1, 1);
        log::Capture capture;
        // With (1, 1) occupied, the mill protects (0, 0) and only the loose stone can go. Without
        // it, all three black stones stand in the mill, so (3, 0) may be taken.
        c.ai.kickTheBotStoneByHuman(k.kickX, k.kickY);
        EXPECT_EQ(c.at(k.kickX, k.kickY), k.removed ? GameColor::NOTHING : GameColor::BLACK);
        EXPECT_EQ(capture.contains("Executing kill phase =>(" + std::to_string(k.kickX) + "," +
                                   std::to_string(k.kickY) + ")"),
                  k.removed);
        EXPECT_FALSE(capture.contains("AI:"));
    }
}

// Seven or five stones are still dealt to white, yet there is neither a board nor a brain. A set
// must then leave the count as it was, for example 7 before and 7 after.
TEST(AIControllerTest, VariantsWithoutABoardSetTheirCountsAndRefuseMovesWithALogLine) {
    for (auto [variant, count] : {std::pair{MillVariant::MILL7, 7}, std::pair{MillVariant::MILL5, 5}}) {
        Controller c(variant);
        EXPECT_EQ(c.ai.field, nullptr);
        EXPECT_EQ(c.ai.playerWhite->getSetCount(), count);
        EXPECT_EQ(c.ai.playerBlackBrain, nullptr);
        log::Capture capture;
        c.ai.SetStoneForHuman(0, 0);
        c.ai.switchPlayer();
        c.ai.playNextTurn();
        EXPECT_EQ(c.ai.playerWhite->getSetCount(), count);
        // No search may start, even after the switch and the request to play, as black has no
        // brain to run one.
        EXPECT_FALSE(c.ai.isComputing());
        EXPECT_TRUE(capture.contains("without a board"));
    }
}

}  // namespace
}  // namespace mill
