// Board layout, links, lookups and mill geometry.
#include <gtest/gtest.h>

#include <random>

#include "fixture.h"
#include "log/log.h"

namespace mill::rules::test {
namespace {

// Points run row by row from y = 0 down and from left to right within a row. The row y = 3 has six
// entries, since the centre (3,3) is no point. Other tests rely on this order for their expected
// lists.
const std::vector<std::string> kBoardOrder{"(0,0)", "(3,0)", "(6,0)", "(1,1)", "(3,1)", "(5,1)", "(2,2)", "(3,2)",
                                           "(4,2)", "(0,3)", "(1,3)", "(2,3)", "(4,3)", "(5,3)", "(6,3)", "(2,4)",
                                           "(3,4)", "(4,4)", "(1,5)", "(3,5)", "(5,5)", "(0,6)", "(3,6)", "(6,6)"};

TEST(Geometry, PointsComeInBoardOrder) {
    Game game;
    std::vector<std::string> all;
    for (const GameBoardPosition& point : game.board.getAllValidPositions()) all.push_back(point.ToString());
    EXPECT_EQ(all, kBoardOrder);

    std::vector<std::string> empty;
    for (const GameBoardPosition* point : game.board.getPositions(GameColor::NOTHING))
        empty.push_back(point->ToString());
    // On an empty board the list of empty points has to match the list of all points, order
    // included.
    EXPECT_EQ(empty, kBoardOrder);
    EXPECT_TRUE(game.board.getPositions(GameColor::WHITE).empty());
}

TEST(Geometry, NeighboursOfEveryPoint) {
    // point: left right up down
    const std::vector<std::array<std::string, 5>> table{
        {"(0,0)", "-", "(3,0)", "-", "(0,3)"},         {"(3,0)", "(0,0)", "(6,0)", "-", "(3,1)"},
        {"(6,0)", "(3,0)", "-", "-", "(6,3)"},         {"(1,1)", "-", "(3,1)", "-", "(1,3)"},
        {"(3,1)", "(1,1)", "(5,1)", "(3,0)", "(3,2)"}, {"(5,1)", "(3,1)", "-", "-", "(5,3)"},
        {"(2,2)", "-", "(3,2)", "-", "(2,3)"},         {"(3,2)", "(2,2)", "(4,2)", "(3,1)", "-"},
        {"(4,2)", "(3,2)", "-", "-", "(4,3)"},         {"(0,3)", "-", "(1,3)", "(0,0)", "(0,6)"},
        {"(1,3)", "(0,3)", "(2,3)", "(1,1)", "(1,5)"}, {"(2,3)", "(1,3)", "-", "(2,2)", "(2,4)"},
        {"(4,3)", "-", "(5,3)", "(4,2)", "(4,4)"},     {"(5,3)", "(4,3)", "(6,3)", "(5,1)", "(5,5)"},
        {"(6,3)", "(5,3)", "-", "(6,0)", "(6,6)"},     {"(2,4)", "-", "(3,4)", "(2,3)", "-"},
        {"(3,4)", "(2,4)", "(4,4)", "-", "(3,5)"},     {"(4,4)", "(3,4)", "-", "(4,3)", "-"},
        {"(1,5)", "-", "(3,5)", "(1,3)", "-"},         {"(3,5)", "(1,5)", "(5,5)", "(3,4)", "(3,6)"},
        {"(5,5)", "(3,5)", "-", "(5,3)", "-"},         {"(0,6)", "-", "(3,6)", "(0,3)", "-"},
        {"(3,6)", "(0,6)", "(6,6)", "(3,5)", "-"},     {"(6,6)", "(3,6)", "-", "(6,3)", "-"},
    };
    // The table is matched to the points by index, so its rows must stay in board order; the text
    // of the point is checked first to show a row out of place.
    Game game;
    const auto points = game.board.getAllValidPositions();
    ASSERT_EQ(points.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const GameBoardPosition& p = points[i];
        SCOPED_TRACE(p.ToString());
        EXPECT_EQ(p.ToString(), table[i][0]);
        EXPECT_EQ(text(p.getLeft()), table[i][1]);
        EXPECT_EQ(text(p.getRight()), table[i][2]);
        EXPECT_EQ(text(p.getUp()), table[i][3]);
        EXPECT_EQ(text(p.getDown()), table[i][4]);
        // Slides on the empty board follow the same links.
        const auto dest = [](const std::optional<Move>& m) { return m ? text(m->getDest()) : std::string("-"); };
        // No stone stands on the point, so these calls depend on the links and on the target being
        // empty, not on a stone at the source.
        EXPECT_EQ(dest(game.board.moveLeft(&p)), table[i][1]);
        EXPECT_EQ(dest(game.board.moveRight(&p)), table[i][2]);
        EXPECT_EQ(dest(game.board.moveUp(&p)), table[i][3]);
        EXPECT_EQ(dest(game.board.moveDown(&p)), table[i][4]);
        // Links stay on this board.
        for (const GameBoardPosition* n : p.getNeighbors())
            if (n) {
                // Compares addresses, not coordinates: a link to an equal point of another board
                // would fail here.
                EXPECT_EQ(n, game.board.getGameBoardPosAt(n->getX(), n->getY()));
            }
    }
}

TEST(Geometry, CellsWithoutPoint) {
    Game game;
    // The centre (3,3), (1,0) and (0,1) lie inside the 7 by 7 grid without being points; the other
    // three lie outside it. Both kinds give the same answer, INVALID or null, whereas a null
    // position throws.
    for (auto [x, y] : {std::pair{3, 3}, {1, 0}, {0, 1}, {-1, 0}, {7, 2}, {2, 9}}) {
        EXPECT_EQ(game.board.getColorAt(x, y), GameColor::INVALID) << x << "," << y;
        EXPECT_EQ(game.board.getGameBoardPosAt(x, y), nullptr);
        const Position cell(x, y);
        EXPECT_EQ(game.board.getColorAt(&cell), GameColor::INVALID);
    }
}

TEST(Geometry, NeighborsAndOpposite) {
    Game game;
    // The four slots have a fixed order, left, right, up, down, and a missing neighbour leaves a
    // null in its slot rather than shortening the array. Callers must check for null.
    const auto n00 = game.at(0, 0)->getNeighbors();
    EXPECT_EQ(n00[0], nullptr);
    EXPECT_EQ(n00[1], game.at(3, 0));
    EXPECT_EQ(n00[2], nullptr);
    EXPECT_EQ(n00[3], game.at(0, 3));
    const auto n31 = game.at(3, 1)->getNeighbors();
    EXPECT_EQ(n31, (std::array<GameBoardPosition*, 4>{
                       game.board.getGameBoardPosAt(1, 1), game.board.getGameBoardPosAt(5, 1),
                       game.board.getGameBoardPosAt(3, 0), game.board.getGameBoardPosAt(3, 2)}));

    EXPECT_EQ(game.at(3, 0)->getOpposite(game.at(3, 1)), nullptr);  // nothing above (3,0)
    EXPECT_EQ(game.at(3, 1)->getOpposite(game.at(3, 0)), game.at(3, 2));
    EXPECT_EQ(game.at(3, 1)->getOpposite(game.at(5, 1)), game.at(1, 1));
    EXPECT_EQ(game.at(3, 1)->getOpposite(game.at(0, 0)), nullptr);  // not a neighbour
    const Position plain(1, 1);
    EXPECT_EQ(game.at(3, 1)->getOpposite(&plain), game.at(5, 1));  // compared by coordinates
}

TEST(Geometry, PositionTextAndEquality) {
    Game game;
    const Position plain(3, 0);
    // A board point that belongs to no board. It shows that equality goes by coordinates and not
    // by identity or by board.
    const GameBoardPosition loose(3, 0);
    EXPECT_EQ(plain.ToString(), "(3,0)");
    EXPECT_TRUE(plain.Equals(game.at(3, 0)));
    EXPECT_TRUE(plain.Equals(&loose));
    EXPECT_TRUE(game.at(3, 0)->Equals(&loose));
    // Equality is not symmetric: a plain position equals a board point with the same coordinates,
    // but the board point does not equal the plain position. The side on which the call is made
    // matters.
    EXPECT_FALSE(game.at(3, 0)->Equals(&plain));  // only board points count
    EXPECT_FALSE(plain.Equals(nullptr));
    EXPECT_FALSE(plain.Equals(game.at(6, 0)));
}

// Without a board, a point stores its own colour, starting as NOTHING. Connecting it to the right
// or down also sets the link back, so one call per pair is enough.
TEST(Geometry, StandalonePointKeepsItsColourAndLinks) {
    GameBoardPosition a(0, 0);
    GameBoardPosition b(3, 0);
    GameBoardPosition c(0, 3);
    EXPECT_EQ(a.getColor(), GameColor::NOTHING);
    a.setColor(GameColor::BLACK);
    EXPECT_EQ(a.getColor(), GameColor::BLACK);
    a.connectRight(&b);
    a.connectDown(&c);
    EXPECT_EQ(b.getLeft(), &a);
    EXPECT_EQ(c.getUp(), &a);
    EXPECT_EQ(a.getOpposite(&b), nullptr);
}

// Setting the colour through a point of a board must also move it between the board's colour
// lists: one white point, and 24 - 1 = 23 empty ones. Removing the stone through the board is then
// seen by the point.
TEST(Geometry, PointColourIsTheBoardsColour) {
    Game game;
    game.board.getGameBoardPosAt(1, 1)->setColor(GameColor::WHITE);
    EXPECT_EQ(game.board.getColorAt(1, 1), GameColor::WHITE);
    ASSERT_EQ(game.board.getPositions(GameColor::WHITE).size(), 1u);
    EXPECT_EQ(game.board.getPositions(GameColor::NOTHING).size(), 23u);
    game.board.makeKillMove(game.at(1, 1));
    EXPECT_EQ(game.at(1, 1)->getColor(), GameColor::NOTHING);
}

// Leaves one point of a line open, fills the other two and asks for a mill at the open one. This
// pins down that the query treats the point as if it had the given colour, which is how a move can
// be judged before it is played.
TEST(Geometry, EveryLineIsFoundFromEachOfItsPoints) {
    for (const auto& line : geometry::kLineCoords) {
        for (std::size_t open = 0; open < 3; ++open) {
            Game game;
            for (std::size_t k = 0; k < 3; ++k)
                if (k != open) game.put(GameColor::BLACK, {{line[k].x, line[k].y}});
            const GameBoardPosition* p = game.at(line[open].x, line[open].y);
            SCOPED_TRACE(p->ToString());
            const auto mill = game.board.getMill(p, GameColor::BLACK);
            ASSERT_TRUE(mill.has_value());
            std::vector<std::string> got, want;
            for (const GameBoardPosition* q : *mill) got.push_back(q->ToString());
            for (const auto& c : line) want.push_back(Position(c.x, c.y).ToString());
            // The order of the returned points depends on which of them was asked about, so both
            // sides are sorted and only membership is compared. The order itself has its own test.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
            EXPECT_TRUE(game.board.isInMill(p, GameColor::BLACK));
            EXPECT_FALSE(game.board.isInMill(p, GameColor::WHITE));
            // The full line does not count as a potential one, and the other line through the
            // point has no stone on it.
            EXPECT_FALSE(game.board.getPotentialMill(p, GameColor::BLACK).has_value());
        }
    }
}

// Keeps the order in which the line was returned. No line gives an empty list, so a case can
// expect {} for it.
std::vector<std::string> lineText(const std::optional<Line>& line) {
    std::vector<std::string> out;
    if (line)
        for (const GameBoardPosition* p : *line) out.push_back(p->ToString());
    return out;
}

// When two lines are complete, the first one found is returned, and these cases fix which. From
// the end of a line the points come far end first and the queried point last: (6,0), (3,0), (0,0).
// From the middle they come as left, middle, right, and that line is tried before one in which the
// point is an end.
TEST(Geometry, MillOrderOfSearch) {
    struct Case {
        const char* name;
        Coords white;
        std::pair<int, int> query;
        std::vector<std::string> line;
    };
    const std::vector<Case> cases{
        {"empty corner completes the row", {{3, 0}, {6, 0}}, {0, 0}, {"(6,0)", "(3,0)", "(0,0)"}},
        {"right before down", {{3, 0}, {6, 0}, {0, 3}, {0, 6}}, {0, 0}, {"(6,0)", "(3,0)", "(0,0)"}},
        {"corner line downwards", {{0, 3}, {0, 6}}, {0, 0}, {"(0,6)", "(0,3)", "(0,0)"}},
        {"middle before corner", {{0, 0}, {6, 0}, {3, 1}, {3, 2}}, {3, 0}, {"(0,0)", "(3,0)", "(6,0)"}},
        {"corner when no middle line", {{3, 1}, {3, 2}}, {3, 0}, {"(3,2)", "(3,1)", "(3,0)"}},
        {"no line", {{3, 0}, {0, 3}}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        game.put(GameColor::WHITE, c.white);
        EXPECT_EQ(lineText(game.board.getMill(game.at(c.query.first, c.query.second), GameColor::WHITE)), c.line);
    }
}

// A line counts when, besides the queried point, it has one own stone and one empty point. For
// (0,0) with stones on (3,0) and (0,6), the row lacks (6,0) and the column lacks (0,3), so the
// count is 2. A black stone on (6,0) spoils the row, and a column with no stone adds nothing.
TEST(Geometry, PotentialMillsThroughAPoint) {
    struct Case {
        const char* name;
        Coords white;
        Coords black;
        std::pair<int, int> query;
        int count;
    };
    const std::vector<Case> cases{
        {"two open lines", {{3, 0}, {0, 6}}, {}, {0, 0}, 2},
        {"one open line", {{3, 0}}, {}, {0, 0}, 1},
        {"row blocked, column empty", {{3, 0}}, {{6, 0}}, {0, 0}, 0},
        {"row complete is no potential mill", {{3, 0}, {6, 0}}, {}, {0, 0}, 0},
        {"middle point of two lines", {{3, 0}, {1, 1}}, {}, {3, 1}, 2},
        {"colour on the point itself is ignored", {{0, 0}, {3, 0}}, {}, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        game.put(GameColor::WHITE, c.white);
        game.put(GameColor::BLACK, c.black);
        const GameBoardPosition* p = game.at(c.query.first, c.query.second);
        EXPECT_EQ(game.board.isInNPotentialMills(p, GameColor::WHITE), c.count);
        // Both queries must agree on whether there is such a line at all.
        EXPECT_EQ(game.board.getPotentialMill(p, GameColor::WHITE).has_value(), c.count > 0);
    }
}

TEST(Geometry, EmptyNeighbours) {
    Game game;
    EXPECT_EQ(game.board.nEmptyNeighbors(game.at(3, 1)), 4);
    // A corner has two neighbours, and its missing links are not counted as empty.
    EXPECT_EQ(game.board.nEmptyNeighbors(game.at(0, 0)), 2);
    game.put(GameColor::BLACK, {{3, 0}, {5, 1}});
    EXPECT_EQ(game.board.nEmptyNeighbors(game.at(3, 1)), 2);
}

// Checks the queries that work on a whole set of points at once against a loop over single points.
// The seed is fixed, so a failing set comes up again on the next run.
TEST(Geometry, WholeSetQueriesAgreeWithThePointQueries) {
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        // The mask drops the bits that stand for no point. The sets may hold more stones than a
        // side can have in a game, which tests the bit operations more widely than real positions
        // would.
        const geometry::PointSet stones = static_cast<geometry::PointSet>(random()) & geometry::kAllPoints;
        geometry::PointSet closing = 0;
        geometry::PointSet mirror = 0;
        for (geometry::PointIndex p = 0; p < geometry::kPointCount; ++p) {
            if (geometry::closesMill(p, stones)) closing |= geometry::bit(p);
            const geometry::Coord c = geometry::kCoords[p];
            // Swapping x and y mirrors along the diagonal through (0,0) and (6,6): a stone on
            // (3,0) lands on (0,3).
            if ((stones & geometry::bit(p)) != 0) mirror |= geometry::bit(geometry::indexAt(c.y, c.x));
        }
        ASSERT_EQ(geometry::closingPoints(stones), closing) << stones;
        ASSERT_EQ(geometry::mirrored(stones), mirror) << stones;
    }
}

TEST(Geometry, CopyIsIndependent) {
    Game game;
    game.put(GameColor::WHITE, {{0, 0}, {3, 1}});
    game.put(GameColor::BLACK, {{6, 6}});
    game.board.remisCount = 5;
    const std::unique_ptr<GameBoard> copy = game.board.getCopy();
    // The copy is asked with points of the original, which works because the lookup goes by
    // coordinates.
    for (const GameBoardPosition& p : game.board.getAllValidPositions())
        EXPECT_EQ(copy->getColorAt(&p), p.getColor()) << p.ToString();
    // The copy takes over the stones but starts its own count at 0 instead of 5.
    EXPECT_EQ(copy->remisCount, 0);

    copy->makeSetMove(copy->getGameBoardPosAt(1, 1), GameColor::BLACK);
    EXPECT_EQ(game.board.getColorAt(1, 1), GameColor::NOTHING);
    // The stone copied from (6,6) and the new one on (1,1).
    EXPECT_EQ(copy->getPositions(GameColor::BLACK).size(), 2u);

    const GameBoardPosition* corner = copy->getGameBoardPosAt(0, 0);
    // The copy needs points of its own, with links among themselves. Links carried over as they
    // were would lead back into the original board and read its colours.
    EXPECT_NE(corner, game.at(0, 0));
    EXPECT_EQ(corner->getRight(), copy->getGameBoardPosAt(3, 0));
    EXPECT_EQ(corner->getColor(), GameColor::WHITE);

    const Mill9 value(game.board);  // the same without the heap
    EXPECT_EQ(value.getColorAt(6, 6), GameColor::BLACK);
    EXPECT_EQ(value.getGameBoardPosAt(0, 0)->getDown(), value.getGameBoardPosAt(0, 3));
}

TEST(Geometry, MissingPositionIsAnErrorNotACrash) {
    Game game;
    // Created before the calls so that their messages are recorded. The two lookups report at
    // different levels, Error and Info.
    log::Capture capture;
    EXPECT_THROW(game.board.getGameBoardPosAt(nullptr), NullPositionError);
    EXPECT_TRUE(capture.contains("Error: getGameBoardPositionAt: Position was null!", log::Level::Error));
    EXPECT_THROW(game.board.getColorAt(nullptr), NullPositionError);
    EXPECT_TRUE(capture.contains("Error: getColorAt: Position was null!", log::Level::Info));
    EXPECT_THROW(game.board.makeSetMove(nullptr, GameColor::WHITE), NullPositionError);
    EXPECT_THROW(game.board.getMill(nullptr, GameColor::WHITE), NullPositionError);
}

}  // namespace
}  // namespace mill::rules::test
