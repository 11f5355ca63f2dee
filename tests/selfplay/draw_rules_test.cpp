// The self-play tool's draw rules: a position seen three times, or 100 plies
// without a mill.
#include <gtest/gtest.h>

#include <sstream>

#include "selfplay.h"

namespace mill::selfplay {
namespace {

TEST(DrawRules, AThirdVisitOfAPositionIsADraw) {
    DrawRules rules;
    // Keys 1 and 2 are each seen twice and 3 once, so nothing is a draw yet; the next call brings
    // key 1 for the third time.
    for (std::uint64_t key : {1u, 2u, 1u, 2u, 3u}) EXPECT_EQ(rules.after(key, false), "");
    EXPECT_EQ(rules.after(1, false), "a position repeated three times");
}

TEST(DrawRules, HundredPliesWithoutAMillIsADrawAndAMillStartsTheCountAgain) {
    DrawRules rules;
    std::uint64_t key = 0;
    for (int ply = 1; ply < 99; ++ply) EXPECT_EQ(rules.after(++key, false), "") << ply;
    // The mill comes at ply 99, just before the limit. The count starts again after it, so 99
    // quiet plies pass and the 100th is the draw. Every key is new, which keeps the repetition
    // rule out of the way.
    EXPECT_EQ(rules.after(++key, true), "");
    for (int ply = 1; ply < 100; ++ply) EXPECT_EQ(rules.after(++key, false), "") << ply;
    EXPECT_EQ(rules.after(++key, false), "100 plies without a mill");
}

TEST(SelfPlay, AMatchOfTheStrongLevelEndsWithAResultLine) {
    Options options;
    options.white = {rules::Difficulties::MASTER};
    options.black = {rules::Difficulties::HARD};
    options.seed = 4;
    // Four plies keep the match short; a result line has to be written even so.
    options.maxPlies = 4;
    std::ostringstream out;
    const Result result = playMatch(options, out);
    EXPECT_LE(result.plies, 4);
    EXPECT_NE(out.str().find("white MASTER, black HARD, seed 4\n"), std::string::npos);
    EXPECT_NE(out.str().find("\nResult: "), std::string::npos);
}

}  // namespace
}  // namespace mill::selfplay
