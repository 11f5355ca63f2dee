// The review of a match: marks on hand-checked matches, the summary, the
// text of the console tool, and moves the rules refuse.
#include <gtest/gtest.h>

#include <atomic>

#include "review/review.h"

namespace mill::review {
namespace {

// A fixed depth, so that the marks do not depend on the machine's speed.
ReviewOptions fixedDepth() { return {std::chrono::hours(1), 7, nullptr}; }

struct Case {
    const char* match;
    int blunderPly;
    const char* better;
};

TEST(Review, AMoveThatLeavesAMillOpenIsABlunderAndTheBlockIsShown) {
    // White threatens a7-d7-g7 after d7. Black does not block g7: white's d6
    // then threatens d5 as well, and one of the two mills closes.
    const Case cases[] = {
        {"a7 b6 d7 f6 d6", 4, "g7"},
        {"a7 b6 d7 f6 d6 g7 d5xb6", 4, "g7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.match);
        const MatchReview review = reviewMatch(splitMoves(c.match), fixedDepth());
        const MoveReview& blunder = review.moves[static_cast<std::size_t>(c.blunderPly - 1)];
        EXPECT_EQ(blunder.mark, Mark::Blunder);
        EXPECT_EQ(blunder.better, c.better);
        EXPECT_GT(blunder.loss, 90);
        ASSERT_TRUE(review.turningMove.has_value());
        EXPECT_EQ(*review.turningMove, static_cast<std::size_t>(c.blunderPly - 1));
        EXPECT_EQ(review.sides[1].marks[static_cast<std::size_t>(Mark::Blunder)], 1);
        EXPECT_LT(review.sides[1].accuracy, review.sides[0].accuracy);
    }
}

TEST(Review, TheDoubleThreatThatPunishesTheBlunderIsBestAndEveryMoveIsCounted) {
    std::vector<std::size_t> progress;
    const MatchReview review =
        reviewMatch(splitMoves(" a7\tb6\nd7  F6 D6 "), fixedDepth(), [&](std::size_t done, std::size_t total) {
            EXPECT_EQ(total, 5u);
            progress.push_back(done);
        });
    EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    ASSERT_EQ(review.moves.size(), 5u);
    EXPECT_EQ(review.moves[4].move, "d6");
    EXPECT_EQ(review.moves[4].mark, Mark::Best);
    EXPECT_TRUE(review.moves[4].better.empty());
    int white = 0, black = 0;
    for (int n : review.sides[0].marks) white += n;
    for (int n : review.sides[1].marks) black += n;
    EXPECT_EQ(white, 3);
    EXPECT_EQ(black, 2);
    EXPECT_GT(review.moves[4].scoreAfter, 50) << "white wins a stone";
}

TEST(Review, AStopRaisedDuringTheReviewEndsItAfterTheMoveInHand) {
    std::atomic<bool> stop{false};
    ReviewOptions options = fixedDepth();
    options.stop = &stop;
    const auto stopAfterTwo = [&stop](std::size_t done, std::size_t) {
        if (done == 2) stop.store(true);
    };
    const MatchReview review = reviewMatch(splitMoves("a7 b6 d7 f6 d6"), options, stopAfterTwo);
    EXPECT_EQ(review.moves.size(), 2u);
}

TEST(Review, TheReplayHasThePositionBeforeEachMoveAndTheLast) {
    const auto positions = replay(splitMoves("a7 b6 d7 f6 g7xb6"));
    ASSERT_EQ(positions.size(), 6u);
    EXPECT_EQ(positions[0].count(0) + positions[0].count(1), 0);
    EXPECT_EQ(positions[5].count(0), 3);
    EXPECT_EQ(positions[5].count(1), 1) << "b6 removed";
    EXPECT_EQ(positions[5].side, 1);
    EXPECT_TRUE(findTurn(positions[4], "g7xb6"));
    EXPECT_FALSE(findTurn(positions[4], "g7"));
}

TEST(Review, TheTextHasALineAMoveAndTheSummary) {
    const std::string text = formatReview(reviewMatch(splitMoves("a7 b6 d7 f6 d6"), fixedDepth()));
    EXPECT_NE(text.find("\n4 f6 blunder better g7\n5 d6 best\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nblack: accuracy "), std::string::npos) << text;
    EXPECT_NE(text.find(", blunder 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("turned: ply 4 f6 (black"), std::string::npos) << text;
}

TEST(Review, AnIllegalMoveIsRefusedWithItsPly) {
    const struct {
        const char* match;
        int ply;
        const char* move;
    } cases[] = {
        {"a7 a7", 2, "a7"},                 // an occupied point
        {"a7 b6 d7 d6 g7xd7", 5, "g7xd7"},  // removing one's own stone
        {"a7 b6 d7 d6 g7", 5, "g7"},        // a mill without its removal
        {"a7 b6 h9", 3, "h9"},              // no such point
        {"a7 b6 a7-a4", 3, "a7-a4"},        // a slide while stones remain to set
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match);
        try {
            reviewMatch(splitMoves(c.match), fixedDepth());
            ADD_FAILURE() << "accepted";
        } catch (const IllegalMove& illegal) {
            EXPECT_EQ(illegal.ply(), c.ply);
            EXPECT_EQ(illegal.move(), c.move);
            EXPECT_STREQ(illegal.what(), ("illegal move at ply " + std::to_string(c.ply) + ": " + c.move).c_str());
        }
        EXPECT_THROW(replay(splitMoves(c.match)), IllegalMove);
    }
}

}  // namespace
}  // namespace mill::review
