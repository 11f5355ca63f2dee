/*
 * Pins the text form of points and moves: x counts columns from a and y counts rows down from 7,
 * so (3, 1) gives d and 7 - 1 = 6, "d6".
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "rules/notation.h"

namespace mill::rules::test {
namespace {

TEST(Notation, PointsAndMoves) {
    Game game;
    EXPECT_EQ(toNotation(*game.at(0, 0)), "a7");
    EXPECT_EQ(toNotation(*game.at(6, 6)), "g1");
    EXPECT_EQ(toNotation(Position(3, 1)), "d6");
    EXPECT_EQ(toNotation(*game.at(6, 3)), "g4");

    // Move takes destination, source and removed stone in that order, while the text puts the
    // source first: destination (3, 0) with source (3, 1) reads "d6-d7".
    const struct {
        Move move;
        const char* text;
    } cases[] = {
        {Move(game.at(3, 1), nullptr, nullptr), "d6"},
        {Move(game.at(3, 0), game.at(3, 1), nullptr), "d6-d7"},
        {Move(game.at(3, 0), game.at(3, 1), game.at(6, 0)), "d6-d7xg7"},
        {Move(game.at(0, 6), nullptr, game.at(2, 4)), "a1xc3"},
        {Move(game.at(6, 6), game.at(0, 0), nullptr), "a7-g1"},  // a jump
        {Move(nullptr, nullptr, game.at(4, 2)), "xe5"},
    };
    for (const auto& c : cases) EXPECT_EQ(toNotation(c.move), c.text);
}

}  // namespace
}  // namespace mill::rules::test
