// Properties over many seeded random games: generation agrees with the plain
// reference and with the count of moves, play and take-back restore
// everything, the board's symmetries keep the number of moves; and the perft
// table at small depth.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "fixture.h"
#include "reference.h"
#include "log/log.h"
#include "rules/perft.h"

namespace mill::rules::test {
namespace {

// Plays `games` random games from the empty board (9 stones each) and calls
// `visit` on every position reached, with the side to move.
void forRandomPositions(std::uint32_t seed, int games, const std::function<void(Game&, Player&)>& visit) {
    // The generator's sequence is fixed by the C++ standard, and the move is picked with a plain
    // remainder rather than a distribution, whose results may differ between libraries. A seed
    // thus stands for the same games everywhere, as long as the order of the move list stays the
    // same.
    std::mt19937 random(seed);
    for (int g = 0; g < games; ++g) {
        Game game(9, 9);
        Player* toMove = &game.white;
        // A limit is needed because sliding and jumping can go on without end.
        for (int ply = 0; ply < 160; ++ply) {
            // The visitor runs before the move is chosen, so it also sees the last position, in
            // which the side has no move. It gets the live game and must leave it as it was, or
            // play goes on from a changed position.
            visit(game, *toMove);
            const MoveList moves = game.board.possibleMoves(*toMove);
            // Ends the game and also keeps the remainder below from dividing by zero.
            if (moves.empty()) break;
            game.board.executeCompleteTurn(moves[random() % moves.size()], *toMove);
            toMove = toMove->getOtherPlayer();
        }
    }
}

// What a move may change and taking it back must restore. The defaulted comparison covers each
// field, so a new field is compared without further work.
struct Snapshot {
    std::vector<GameColor> colors;
    std::int32_t whiteToSet, blackToSet, remisCount, remisCountBeforeKill;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const Game& game) {
    Snapshot s{
        {}, game.white.getSetCount(), game.black.getSetCount(), game.board.remisCount, game.board.remisCountBeforeKill};
    for (const GameBoardPosition& p : game.board.getAllValidPositions()) s.colors.push_back(p.getColor());
    return s;
}

TEST(Invariants, GenerationAgreesWithThePlainReference) {
    int positions = 0;
    forRandomPositions(1234, 60, [&](Game& game, Player& toMove) {
        ++positions;
        // The side not to move is checked as well, which reaches positions where the next player
        // has just been left without a move.
        for (Player* side : {&toMove, toMove.getOtherPlayer()}) {
            const MoveList moves = game.board.possibleMoves(*side);
            // A failed ASSERT leaves only this visit; the walk goes on to the next position.
            ASSERT_EQ(texts(moves), referenceMoves(game.board, *side)) << side->ToString();
            EXPECT_EQ(game.board.countPossibleMoves(*side), moves.size()) << side->ToString();
            EXPECT_EQ(game.board.movesPossible(*side), !moves.empty());
        }
        for (const GameBoardPosition& p : game.board.getAllValidPositions()) {
            for (GameColor color : {GameColor::WHITE, GameColor::BLACK})
                ASSERT_EQ(game.board.isInNPotentialMills(&p, color), referencePotentialMills(game.board, &p, color));
            ASSERT_EQ(game.board.preventedMill(&p, toMove), referencePreventedMill(game.board, &p, toMove));
        }
    });
    // Guards against games that end early and leave the properties hardly tested: 60 games have to
    // average more than 50 positions.
    EXPECT_GT(positions, 3000);
}

TEST(Invariants, PlayAndTakeBackRestoreEverything) {
    int removals = 0;
    forRandomPositions(99, 100, [&](Game& game, Player& toMove) {
        const Snapshot before = snapshot(game);
        for (const Move& move : game.board.possibleMoves(toMove)) {
            game.board.executeCompleteTurn(move, toMove);
            removals += move.getKill() != nullptr;
            // A reply with a removal as well, nested inside.
            const MoveList replies = game.board.possibleMoves(*toMove.getOtherPlayer());
            // Looking at the first reply is enough, since removals lead the list. The reply is
            // taken back before the outer move, in reverse order of play, and the final comparison
            // shows whether the nested removal disturbed remisCountBeforeKill.
            if (!replies.empty() && replies[0].getKill()) {
                game.board.executeCompleteTurn(replies[0], *toMove.getOtherPlayer());
                game.board.reverseCompleteTurn(replies[0], *toMove.getOtherPlayer());
            }
            game.board.reverseCompleteTurn(move, toMove);
            ASSERT_EQ(snapshot(game), before) << move.ToString();
        }
    });
    EXPECT_GT(removals, 1000);
}

TEST(Invariants, ArbitraryCoordinatesAreRefusedOrPlayed) {
    // Moves built from any coordinates, as a controller might from outside
    // input, either fail with an error or leave a consistent board.
    std::mt19937 random(5);
    // The grid runs from 0 to 6, so this range reaches two cells beyond it on either side.
    std::uniform_int_distribution<int> coordinate(-2, 8);
    log::Capture quiet;
    Game game(4, 4);
    std::vector<Position> positions;
    // 1000 rounds with three positions each fill exactly this space, so the vector does not move
    // its elements and pointers from earlier rounds stay valid.
    positions.reserve(3000);
    for (int i = 0; i < 1000; ++i) {
        for (int k = 0; k < 3; ++k) positions.emplace_back(coordinate(random), coordinate(random));
        const Position* p = &positions[positions.size() - 3];
        // The target is given every time, while the other two positions are each left out about
        // half the time, which mixes sets, slides and removals.
        const Move move(&p[0], random() % 2 ? &p[1] : nullptr, random() % 2 ? &p[2] : nullptr);
        Player& mover = i % 2 ? game.black : game.white;
        try {
            game.board.executeCompleteTurn(move, mover);
        } catch (const std::invalid_argument&) {
        } catch (const NullPositionError&) {
        }
        // The three colour lists must share out the 24 points: a stone lost or listed twice
        // changes the total. This is checked after refused moves too, so a refusal may not leave a
        // move half done.
        std::size_t total = 0;
        for (GameColor color : {GameColor::WHITE, GameColor::BLACK, GameColor::NOTHING}) {
            for (const GameBoardPosition* q : game.board.getPositions(color)) ASSERT_EQ(q->getColor(), color);
            total += game.board.getPositions(color).size();
        }
        ASSERT_EQ(total, 24u);
        ASSERT_GE(mover.getSetCount(), 0);
    }
}

using Transform = std::function<geometry::Coord(geometry::Coord)>;

geometry::Coord swapRings(geometry::Coord c) {
    // Ring 0 is the outer square, 2 the inner one; the distance from the centre scales 3 <-> 1.
    const int ring = std::min({c.x, c.y, 6 - c.x, 6 - c.y});
    // The product comes before the division so that the integer result is exact. For (6,0) on ring
    // 0, x = 3 + 3 * 1 / 3 = 4 and y = 3 - 3 * 1 / 3 = 2, giving (4,2). On ring 1 the factor is 2
    // / 2, so the middle square stays in place.
    return {3 + (c.x - 3) * (1 + ring) / (3 - ring), 3 + (c.y - 3) * (1 + ring) / (3 - ring)};
}

TEST(Invariants, SymmetriesKeepTheNumberOfMoves) {
    const std::vector<std::pair<const char*, Transform>> transforms{
        {"rotate 90",
         [](geometry::Coord c) {
             return geometry::Coord{6 - c.y, c.x};
         }},
        {"rotate 180",
         [](geometry::Coord c) {
             return geometry::Coord{6 - c.x, 6 - c.y};
         }},
        {"mirror left-right",
         [](geometry::Coord c) {
             return geometry::Coord{6 - c.x, c.y};
         }},
        {"mirror diagonal",
         [](geometry::Coord c) {
             return geometry::Coord{c.y, c.x};
         }},
        {"swap inner and outer", swapRings},
        {"swap and rotate",
         [](geometry::Coord c) {
             // Rotates first and then swaps: (0,0) goes to (6,0) and from there to (4,2).
             return swapRings({6 - c.y, c.x});
         }},
    };
    forRandomPositions(7, 40, [&](Game& game, Player& toMove) {
        for (const auto& [name, transform] : transforms) {
            // The set counts decide whether a side sets, slides or jumps, so the image needs the
            // same ones. Placing stones with put involves no player and does not use them up.
            Game image(game.white.getSetCount(), game.black.getSetCount());
            for (const GameBoardPosition& p : game.board.getAllValidPositions()) {
                const geometry::Coord to = transform({p.getX(), p.getY()});
                ASSERT_NE(geometry::indexAt(to.x, to.y), geometry::kNoPoint) << name;
                if (p.getColor() != GameColor::NOTHING) image.put(p.getColor(), {{to.x, to.y}});
            }
            Player& mover = toMove.getColor() == GameColor::WHITE ? image.white : image.black;
            // Only the sizes are compared, because the image lists its moves in a different order.
            ASSERT_EQ(image.board.possibleMoves(mover).size(), game.board.possibleMoves(toMove).size()) << name;
        }
    });
}

struct PerftRow {
    const char* position;
    int depth;
    // Number of move sequences of exactly this depth. From the start, four plies give 24 * 23 * 22
    // * 21 = 255024, as no side has three stones yet and so no mill adds removals.
    std::uint64_t leaves;
};

// The regression table at small depth (the benchmark runs deeper rows).
const std::vector<PerftRow> kSmallPerft{
    {"start", 1, 24},    {"start", 2, 552},    {"start", 3, 12144},    {"start", 4, 255024}, {"setting", 1, 19},
    {"setting", 2, 347}, {"setting", 3, 6486}, {"setting", 4, 113784}, {"moving", 1, 22},    {"moving", 2, 374},
    {"moving", 3, 4265}, {"moving", 4, 51364}, {"jumping", 1, 48},     {"jumping", 2, 707},  {"jumping", 3, 34904},
    {"ending", 1, 54},   {"ending", 2, 2916},  {"ending", 3, 159912},
};

// Builds the game in place, because Game cannot be copied. The set counts go in first, then the
// stones are loaded onto the board.
struct Loaded {
    explicit Loaded(const PerftPosition& position) : game(position.whiteToSet, position.blackToSet) {
        loadPosition(game.board, position.points);
    }
    Player& toMove(const PerftPosition& position) {
        return position.toMove == GameColor::WHITE ? game.white : game.black;
    }
    Game game;
};

const PerftPosition& perftPosition(const std::string& name) {
    for (const PerftPosition& p : kPerftPositions)
        if (name == p.name) return p;
    // A misspelt name in the table fails the test with that name instead of skipping the row.
    throw std::out_of_range(name);
}

TEST(Perft, SmallDepthCounts) {
    for (const PerftRow& row : kSmallPerft) {
        const PerftPosition& position = perftPosition(row.position);
        Loaded loaded(position);
        const Snapshot before = snapshot(loaded.game);
        EXPECT_EQ(perft(loaded.game.board, loaded.toMove(position), row.depth).leaves, row.leaves)
            << row.position << " depth " << row.depth;
        // The count walks the tree on this one board, so each move must have been taken back by
        // the end.
        EXPECT_EQ(snapshot(loaded.game), before);
    }
}

// The same tree walked with the reference generator, two plies deep.
std::uint64_t referencePerft(GameBoard& board, Player& player, int depth) {
    // A reached position counts as one leaf. A side without moves before that depth adds nothing,
    // as its loop does not run.
    if (depth == 0) return 1;
    std::uint64_t leaves = 0;
    const MoveList moves = board.possibleMoves(player);
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and the
    // walk continues. The moves walked are the board's own; the reference only checks the list at
    // each inner position.
    if (texts(moves) != referenceMoves(board, player)) ADD_FAILURE() << "lists differ";
    for (const Move& move : moves) {
        board.executeCompleteTurn(move, player);
        leaves += referencePerft(board, *player.getOtherPlayer(), depth - 1);
        // The board is shared by the whole recursion, so the move has to be undone before the next
        // one is tried.
        board.reverseCompleteTurn(move, player);
    }
    return leaves;
}

TEST(Perft, TreeAgreesWithTheReference) {
    for (const PerftPosition& position : kPerftPositions) {
        Loaded loaded(position);
        Player& mover = loaded.toMove(position);
        // Depth 3 compares the lists at three levels; from the start that is 1 + 24 + 552 = 577
        // positions. Both walks restore the board, so it does not matter which argument is
        // evaluated first.
        EXPECT_EQ(referencePerft(loaded.game.board, mover, 3), perft(loaded.game.board, mover, 3).leaves)
            << position.name;
    }
}

}  // namespace
}  // namespace mill::rules::test
