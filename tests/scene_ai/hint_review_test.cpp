// The hint and the review on the playing screen, played through taps: the
// hint's rings stand on the stone and points of the move it names and leave
// the match as it was; the review steps back and forth through the same
// positions with the library's marks, and closing it stops its computation.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ai/board_state.h"
#include "review/review.h"
#include "scene/board/hint.h"
#include "scene/board/match_record.h"
#include "scene/ui/review_screen.h"
#include "scene_board/game_scene_fixture.h"

namespace mill {
namespace {

using test::GameSceneFixture;
using test::partOf;

// Frames until `done`, each after a short pause so that a worker thread's
// search (timed by the clock) takes few frames of the turn's time.
template <class Done>
void stepUntil(GameSceneFixture& game, Done done) {
    // The condition is tested before each frame, so a wait that is already met costs no game time.
    // With 10 ms of sleep per frame, the limit of 3000 frames allows at least 30 seconds of real
    // time before the throw, which ends the test instead of letting it hang.
    for (int frames = 0; !done(); ++frames) {
        if (frames > 3000) throw std::runtime_error("it never happened");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        game.app.step();
    }
}

// Asks for a hint and waits for its rings.
std::string takeHint(GameSceneFixture& game) {
    // The button must start the search within the tap itself, which the check on Thinking() pins
    // down. Without it, a tap that did nothing would let the wait end at once and an old text from
    // Shown() would be returned as the new hint.
    Hint& hint = partOf<Hint>(game);
    game.app.tap("Hint/HintButton");
    EXPECT_TRUE(hint.Thinking());
    stepUntil(game, [&hint] { return !hint.Thinking(); });
    return hint.Shown();
}

// Looks the ring up by its path under MoveRings. A hidden ring must be found too, since callers
// check that activeSelf() is false; a missing one throws, so the returned reference is always
// valid.
const SceneObject& ring(GameSceneFixture& game, const std::string& name) {
    const SceneObject* o = game.app.runtime().find("MoveRings/" + name);
    if (!o) throw std::logic_error("no ring " + name);
    return *o;
}

// The scene point on the board point `at` (board index).
PointData& pointAt(GameSceneFixture& game, ai::PointIndex at) {
    // The board index is first turned into a grid cell and the scene point is matched by x and y.
    // Its PointIndex is not used, so the two numberings need not agree.
    const auto [x, y] = ai::geometry::kCoords[at];
    for (const auto& ref : game.manager().Points())
        if (PointData* p = ref.get(); p && p->x == x && p->y == y) return *p;
    throw std::logic_error("no scene point");
}

// Each ring is shown exactly where `hint` needs it: gold on the stone that moves, green on its
// destination, red on the stone its mill removes.
void expectRingsOf(GameSceneFixture& game, const std::string& hint, int side) {
    // Replaying the recorded notation gives one position per step, and the last is the one now on
    // screen. This must therefore run before the hinted move, or any other, is played.
    const auto positions = review::replay(partOf<MatchRecord>(game).Notation());
    const auto turn = review::findTurn(positions.back(), hint);
    // A failed ASSERT here leaves only this helper, not the calling test. The same holds inside
    // the lambda below, where it skips the rest of that one ring's checks.
    ASSERT_TRUE(turn) << hint << " is no legal move here";
    const auto expectOn = [&](const std::string& name, ai::PointIndex at, int stoneSide) {
        const SceneObject& r = ring(game, name);
        // kNoPoint means that the turn has no such part, so the ring has to be hidden: a set has
        // no origin, and a turn without a mill has no removal.
        ASSERT_EQ(r.activeSelf(), at != ai::kNoPoint) << name;
        if (at == ai::kNoPoint) return;
        PointData& point = pointAt(game, at);
        const Vec2 d = r.worldPosition() - point.object().worldPosition();
        EXPECT_LT(d.x * d.x + d.y * d.y, 1.0F) << name << " off its point";
        const Stone* stone = point.stone.get();
        // An empty point counts as -1, so one comparison covers both an occupied and a free point.
        EXPECT_EQ(stone ? stone->StoneCode : -1, stoneSide) << name;
    };
    expectOn("Mover", turn->from, side);
    expectOn("Destination", turn->to, -1);
    // The sides are 0 and 1, so 1 - side is the opponent: for red (1) the removed stone must be
    // blue (0).
    expectOn("Removal", turn->kill, 1 - side);
}

// What a hint must leave alone.
struct Snapshot {
    // snapshot() fills these fields by position, so their order must match the list there;
    // swapping red and blue would still compile.
    int active, moves, red, blue;
    bool hasTurn;
    std::size_t turns;
    // The defaulted comparison covers every field, so one added later is compared without further
    // work.
    bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(GameSceneFixture& game) {
    const Gamemanager& gm = game.manager();
    return {gm.ActivePlayer(), gm.Moves(),   gm.StoneCount(1),
            gm.StoneCount(0),  gm.Hasturn(), partOf<MatchRecord>(game).Turns().size()};
}

// The two-player match of the local match test, through the setting phase (red to move).
void setTheStones(GameSceneFixture& game) {
    // Red sets first and the sides alternate. Here red gets 0, 1 and 2, closes that line and
    // removes 8. Red's later mills are 2-3-4, 4-5-6 and 6-7-0. At the end red has nine stones on 0
    // to 7 and 11, and blue has five, on 11's neighbours 18 to 22 excepted: 13, 15, 18, 20 and 22.
    for (int p : {0, 8, 1, 12, 2}) game.place(p);
    game.remove(8);
    for (int p : {14, 4, 16, 3}) game.place(p);
    game.remove(12);
    for (int p : {18, 6, 20, 5}) game.place(p);
    game.remove(14);
    game.place(22), game.place(7);
    game.remove(16);
    for (int p : {13, 11, 15}) game.place(p);
}

// ... and on to red's win.
void playToTheEnd(GameSceneFixture& game) {
    // Red opens the mill 0-1-2 by stepping from 1 to 9 and closes it again on the way back, which
    // earns a removal each time.
    game.move(1, 9), game.move(18, 19), game.move(9, 1);
    game.remove(13);
    game.move(19, 18), game.move(1, 9), game.move(18, 19), game.move(9, 1);
    game.remove(15);
    // Blue is down to the three stones on 19, 20 and 22, so 19 to 16 and back are jumps, not
    // slides. Removing 20 leaves two stones and ends the match.
    game.move(19, 16), game.move(1, 9), game.move(16, 19), game.move(9, 1);
    game.remove(20);
}

TEST(Hint, ASetThatClosesAMillAndTheTapThatFollowsIt) {
    GameSceneFixture game({{"GameVariation", 1}});
    for (int p : {0, 8, 1, 9}) game.place(p);  // red a7 d7, blue b6 d6 (threatening f6)
    const Snapshot before = snapshot(game);
    const std::string hint = takeHint(game);
    // Both texts name the same set, which closes red's top line; they differ only in which of
    // blue's two stones goes, and either is accepted.
    EXPECT_TRUE(hint == "g7xb6" || hint == "g7xd6") << hint << ": the mill that breaks blue's threat";
    expectRingsOf(game, hint, 1);
    EXPECT_EQ(snapshot(game), before) << "a hint changes nothing";
    EXPECT_EQ(game.manager().CurrentNotice(), "Hint: " + hint);
    for (int i = 0; i < 24; ++i) EXPECT_FALSE(game.removableOn(i)) << "the red ring is a picture, not a removal offer";

    // Plays the hinted set itself. It closes 0-1-2, so this time the offer to remove the stone on
    // 8 is real.
    game.place(2);
    EXPECT_FALSE(ring(game, "Destination").activeSelf()) << "the rings go once the board changes";
    EXPECT_TRUE(game.removableOn(8));
    EXPECT_FALSE(partOf<Hint>(game).Possible()) << "not while a removal is to be made";
}

TEST(Hint, OnlyOnTheHumansTurnAgainstTheComputer) {
    GameSceneFixture game({{"GameVariation", 0}, {"Mode", 3}});
    Hint& hint = partOf<Hint>(game);
    EXPECT_TRUE(hint.Possible());
    game.tapPoint(0);
    // Waits for the turn to reach the computer first, so that the check on Possible() below looks
    // at the computer's turn and not at the end of the human's.
    stepUntil(game, [&game] { return game.manager().ActivePlayer() == 0; });
    EXPECT_FALSE(hint.Possible()) << "the computer's turn";
    stepUntil(game, [&game] { return game.manager().ActivePlayer() == 1 && game.manager().Hasturn(); });
    EXPECT_TRUE(hint.Possible());
    EXPECT_FALSE(takeHint(game).empty());
}

TEST(Hint, AMoveInATwoPlayerMatchThenTheResultCardSaysSo) {
    GameSceneFixture game({{"GameVariation", 1}});
    setTheStones(game);
    const Snapshot before = snapshot(game);
    const std::string hint = takeHint(game);
    ASSERT_FALSE(hint.empty());
    expectRingsOf(game, hint, 1);
    EXPECT_TRUE(ring(game, "Mover").activeSelf()) << "a move has its stone";
    EXPECT_EQ(snapshot(game), before);
    EXPECT_EQ(partOf<Hint>(game).Taken(), 1);

    // The script can follow the hint only because the hint left the match untouched; it plays its
    // own moves whatever the hint named.
    playToTheEnd(game);
    EXPECT_FALSE(ring(game, "Mover").activeSelf()) << "the rings go once the board changes";
    ASSERT_TRUE(game.manager().Gameover());
    EXPECT_TRUE(game.app.isShown("InfoPanel/HintNote"));
    EXPECT_EQ(game.text(game.app.runtime().find("InfoPanel/HintNote")), "1 hint taken");
}

TEST(Hint, NoNoteOnTheResultCardWithoutOne) {
    GameSceneFixture game({{"GameVariation", 1}});
    setTheStones(game);
    playToTheEnd(game);
    ASSERT_TRUE(game.manager().Gameover());
    EXPECT_FALSE(game.app.isShown("InfoPanel/HintNote"));
    EXPECT_FALSE(partOf<Hint>(game).Possible());
}

// A finished two-player match and its review, judged quickly.
struct Reviewed {
    // The game must be declared before the screen reference: members are initialised in this
    // order, and the reference is bound to a part of the game.
    GameSceneFixture game{{{"GameVariation", 1}}};
    ReviewScreen& screen;
    Reviewed() : screen(partOf<ReviewScreen>(game)) {
        setTheStones(game);
        playToTheEnd(game);
        // Small limits keep the judging of the whole match short. They are set before open() taps
        // the button, and a test that wants others changes them before that tap as well.
        screen.options.timePerSearch = std::chrono::milliseconds(2);
        screen.options.depth = 4;
    }
    void open() {
        game.app.tap("InfoPanel/ReviewButton");
        stepUntil(game, [this] { return !screen.Computing(); });
    }
    // Where the review's stones stand, as a position.
    std::array<ai::PointSet, 2> pictured() {
        // Index 0 is red and 1 is blue, the order of the replayed positions' `stones`, so the two
        // arrays can be compared directly.
        std::array<ai::PointSet, 2> stones{};
        const std::array<const char*, 2> prefixes{"Red", "Blue"};
        for (std::size_t side = 0; side < 2; ++side)
            for (int i = 0; i < 9; ++i) {
                const std::string name = "ReviewStones/" + std::string(prefixes[side]) + std::to_string(i);
                const SceneObject* o = game.app.runtime().find(name);
                if (!o || !o->activeSelf()) continue;
                for (ai::PointIndex p = 0; p < 24; ++p) {
                    const Vec2 d = o->worldPosition() - pointAt(game, p).object().worldPosition();
                    // A stone within one unit of a point sets that point's bit. A stone lying off
                    // every point sets none, so it shows up as a missing bit in the comparison.
                    if (d.x * d.x + d.y * d.y < 1.0F) stones[side] |= ai::geometry::bit(p);
                }
            }
        return stones;
    }
    std::string shownText(const std::string& path) { return game.text(game.app.runtime().find("ReviewPanel/" + path)); }
};

TEST(Review, StepsThroughTheMatchWithItsMarks) {
    Reviewed r;
    r.open();
    ReviewScreen& screen = r.screen;
    const review::MatchReview* result = screen.Result();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->moves.size(), partOf<MatchRecord>(r.game).Turns().size());
    EXPECT_FALSE(r.game.app.isShown("InfoPanel"));
    EXPECT_FALSE(r.game.app.isShown("Stones")) << "the match's own stones make way for the review's";
    EXPECT_EQ(r.pictured(), (std::array<ai::PointSet, 2>{})) << "the review starts on the empty board";

    const auto positions = review::replay(partOf<MatchRecord>(r.game).Notation());
    // Step n shows the position after n moves, so it pairs with positions[n] but with moves[n -
    // 1]. The step must be at least 1, as 0 has no move and the unsigned index would wrap.
    const auto expectStep = [&](std::size_t step) {
        ASSERT_EQ(screen.Step(), step);
        EXPECT_EQ(r.pictured(), positions[step].stones) << "after move " << step;
        const review::MoveReview& move = result->moves[step - 1];
        std::string mark(review::toString(move.mark));
        // Raises the first letter to upper case by its offset, for example 'b' to 'B'. This relies
        // on the mark's name starting with a lower-case ASCII letter.
        mark[0] = static_cast<char>(mark[0] - 'a' + 'A');
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means that the text begins with the mark.
        EXPECT_EQ(r.shownText("Stepping/Mark").rfind(mark, 0), 0U) << "the line starts with the mark";
        EXPECT_NE(r.shownText("Stepping/Move").find(move.move), std::string::npos);
    };
    for (std::size_t step = 1; step <= 5; ++step) {
        r.game.app.tap("ReviewPanel/Stepping/NextButton");
        expectStep(step);
    }
    // Steps back from 5 through 4 and 3 to 2, showing that the earlier positions are restored
    // exactly, removed stones included.
    for (std::size_t step = 4; step >= 2; --step) {
        r.game.app.tap("ReviewPanel/Stepping/PreviousButton");
        expectStep(step);
    }
    // The last move, and the summary.
    while (screen.Step() < result->moves.size()) r.game.app.tap("ReviewPanel/Stepping/NextButton");
    expectStep(result->moves.size());
    // The panel shows whole per cents, so the accuracy is rounded the same way here: 87.6 becomes
    // "88 %".
    EXPECT_EQ(r.shownText("Stepping/RedAccuracy"),
              std::to_string(static_cast<int>(std::lround(result->sides[0].accuracy))) + " %");
    EXPECT_EQ(r.shownText("Stepping/BlueBlunder"), std::to_string(result->sides[1].marks[4]));
}

TEST(Review, TheBetterMoveOnThePositionItWasMissedIn) {
    Reviewed r;
    r.open();
    const review::MatchReview* result = r.screen.Result();
    ASSERT_NE(result, nullptr);
    // Finds the zero-based index of the first move with a better alternative. If it is 3, the move
    // was played from positions[3], and the review shows its result at step 4.
    std::size_t missed = 0;
    while (missed < result->moves.size() && result->moves[missed].better.empty()) ++missed;
    ASSERT_LT(missed, result->moves.size()) << "a scripted match without a single better move";
    while (r.screen.Step() < missed + 1) r.game.app.tap("ReviewPanel/Stepping/NextButton");
    r.game.app.tap("ReviewPanel/Stepping/BetterButton");
    ASSERT_TRUE(r.screen.ShowingBetter());
    const auto positions = review::replay(partOf<MatchRecord>(r.game).Notation());
    EXPECT_EQ(r.pictured(), positions[missed].stones);
    const auto better = review::findTurn(positions[missed], result->moves[missed].better);
    ASSERT_TRUE(better);
    // The review marks the better move with the same MoveRings object that the hint uses.
    const SceneObject& destination = ring(r.game, "Destination");
    ASSERT_TRUE(destination.activeSelf());
    const Vec2 d = destination.worldPosition() - pointAt(r.game, better->to).object().worldPosition();
    EXPECT_LT(d.x * d.x + d.y * d.y, 1.0F);
    // A second tap switches back, hiding the ring and returning to the position after the move
    // that was really played.
    r.game.app.tap("ReviewPanel/Stepping/BetterButton");
    EXPECT_FALSE(destination.activeSelf());
    EXPECT_EQ(r.pictured(), positions[missed + 1].stones);
}

TEST(Review, ClosingStopsTheComputationAndBringsTheResultBack) {
    Reviewed r;
    r.screen.options.timePerSearch = std::chrono::milliseconds(200);  // long enough to be cut short
    r.screen.options.depth = 64;
    r.game.app.tap("InfoPanel/ReviewButton");
    ASSERT_TRUE(r.screen.Computing());
    EXPECT_TRUE(r.game.app.isShown("ReviewPanel/Computing"));
    r.game.app.tap("ReviewPanel/CrossButton");
    EXPECT_FALSE(r.screen.Computing());
    // An interrupted review leaves no partial result behind.
    EXPECT_EQ(r.screen.Result(), nullptr);
    EXPECT_FALSE(r.game.app.isShown("ReviewPanel"));
    EXPECT_TRUE(r.game.app.isShown("InfoPanel"));
    EXPECT_TRUE(r.game.app.isShown("Stones"));

    // Leaving the scene in the middle of a review stops it too.
    r.game.app.tap("InfoPanel/ReviewButton");
    ASSERT_TRUE(r.screen.Computing());
    // Nothing is checked after the load: this part passes when the scene change and two more
    // frames get through without an error or a hang.
    r.game.app.runtime().loadScene("GameScene");
    r.game.app.step(2);
}

}  // namespace
}  // namespace mill
