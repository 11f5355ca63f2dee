// Undo against the computer over random seeded matches: at each of the
// human's turns the whole screen and the rules engine's board are noted; an
// undo pressed now and then must bring back exactly what was noted two turns
// earlier, and the match must play on soundly from there.
#include <gtest/gtest.h>

#include <cstdio>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game_driver.h"
#include "log_faults.h"
#include "scene/board/match_record.h"
#include "scene/board/undo.h"

namespace mill::test {
namespace {

// An empty reference is written as "-", so a stone missing from a point or a selection shows up as
// a difference in the notes instead of a null access.
std::string nameOf(const Ref<Stone>& ref) {
    const Stone* s = ref.get();
    return s ? s->object().name : std::string("-");
}

// Only the object's own active flag counts, not its parents'; a null object counts as not shown.
bool shown(const SceneObject* o) { return o && o->activeSelf(); }

// Everything of the match that a take-back must restore, one line a part (the turn time aside).
std::vector<std::string> noteMatch(const Gamemanager& m) {
    std::vector<std::string> lines;
    for (const auto& ref : m.Points()) {
        const PointData* p = ref.get();
        // A null entry adds no line. If it is null in only one of two notes, their lengths differ
        // and the comparison still fails.
        if (!p) continue;
        std::ostringstream line;
        line << "point " << p->PointIndex << " taken " << p->IsTaken << " stone " << nameOf(p->stone) << " tap "
             << p->Coll().enabled << " highlight " << shown(p->Selector.get());
        lines.push_back(line.str());
    }
    for (const auto& ref : m.StoneContainer()) {
        const Stone* s = ref.get();
        if (!s) continue;
        const Vec2 at = s->object().worldPosition();
        const PointData* on = s->Destination.get();
        const SceneObject* picture = s->spriterendere.get();
        std::ostringstream line;
        // Two fixed decimals absorb tiny float differences left by a stone's travel: 1.001 and 1.0
        // both read 1.00. A stone without a destination is written as on -1, apart from point
        // index 0.
        line << std::fixed << std::setprecision(2) << "stone " << s->object().name << " on "
             << (on ? on->PointIndex : -1) << " at (" << at.x << "," << at.y << ") src (" << s->srcX << "," << s->srcY
             << ") dest (" << s->destX << "," << s->destY << ") human " << s->isHumanStone << " tap "
             << s->Coll().enabled << " picture " << shown(picture) << " alpha " << (picture ? picture->alpha : 0.0F)
             << " removal " << shown(s->Selector.get()) << " ring " << shown(s->SelectedStoneSelector.get())
             << " moving " << s->StartMove << " out " << s->Isout;
        lines.push_back(line.str());
    }
    // The names are listed in container order, so an undo has to put a stone back at its old place
    // in the reserve; the right number of stones is not enough.
    for (const auto* reserve : {&m.RedStones(), &m.BlueStones()}) {
        std::string line = "reserve";
        for (const auto& ref : *reserve) line += " " + nameOf(ref);
        lines.push_back(line);
    }
    const Slider* redTimer = m.SliderTimerBlue.get();
    const Slider* blueTimer = m.SliderTimerRed.get();
    std::ostringstream match;
    match << "moves " << m.Moves() << " opponent moves " << m.OpponentMovsCount() << " active " << m.ActivePlayer()
          << " turn " << m.Hasturn() << " state " << m.State() << " selected " << nameOf(m.CurrentSelectedStone())
          << " red timer " << (redTimer && redTimer->object().activeSelf()) << " blue timer "
          << (blueTimer && blueTimer->object().activeSelf());
    lines.push_back(match.str());
    // The engine's board is noted only in matches the rules engine plays; otherwise the note ends
    // with the match line above.
    const AI* ai = m.RulesEnginePlays() ? m.mAI.get() : nullptr;
    if (!ai || !ai->field) return lines;
    std::ostringstream board;
    board << "board";
    for (const auto& ref : m.Points())
        if (const PointData* p = ref.get()) board << " " << static_cast<int>(ai->field->getColorAt(p->x, p->y));
    // These counters cannot be read from the stones on the screen. An undo that restored the board
    // but not them would let the engine go on from a different state.
    board << " to set white " << ai->playerWhite->getSetCount() << " black " << ai->playerBlack->getSetCount()
          << " remis " << ai->field->remisCount << " before kill " << ai->field->remisCountBeforeKill
          << " white to move " << (ai->currPlayer == ai->playerWhite);
    lines.push_back(board.str());
    return lines;
}

// A removed stone's picture fades out after the removal. An undo may come during the fade; a move
// waits for its end, so the screen noted before each move is one an undo can bring back.
bool fading(const Gamemanager& m) {
    for (const auto& ref : m.StoneContainer()) {
        const Stone* s = ref.get();
        const SceneObject* picture = s ? s->spriterendere.get() : nullptr;
        // A hidden picture does not count whatever its alpha, so a fully removed stone holds
        // nothing up; one still shown at alpha 0.4 does.
        if (picture && picture->activeSelf() && picture->alpha < 1.0F) return true;
    }
    return false;
}

class UndoOverMatches : public ::testing::TestWithParam<int> {};

TEST_P(UndoOverMatches, RestoresTheScreenAndTheEngineExactly) {
    int undos = 0, undoneRemovals = 0, undoneSlides = 0;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameSceneFixture game({{"GameVariation", 0}, {"Mode", GetParam()}}, seed);
        GameDriver driver(game, seed);
        Gamemanager& m = game.manager();
        Undo& undo = *m.object().get<Undo>();
        const MatchRecord& record = *m.object().get<MatchRecord>();
        // Seeded like the match, so a failing seed repeats the same undo decisions.
        std::mt19937 coin(seed);
        std::map<std::size_t, std::vector<std::string>> noted;  // by the number of turns on record
        GameRecord actions;
        int undosThisGame = 0;
        // Starting at 0 means the opening position, with no turns on record, is never considered
        // for an undo.
        std::size_t decidedAt = 0;  // the turn count at which undo was last considered (once a turn)
        // Both limits end a match that reaches no result. Nothing here lowers the action count
        // after an undo, so turns played again use it up too.
        for (int frame = 0; frame < 200000 && !m.Gameover() && actions.humanActions < 200; ++frame) {
            ASSERT_EQ(actions.faults, std::vector<std::string>{});
            if (driver.computing() || game.stonesBusy() || !driver.removableBlueStones().empty()) {
                ASSERT_FALSE(undo.Possible()) << "a move is under way";
            }
            const bool humansTurn = !game.stonesBusy() && !driver.computing() && !undo.Busy() && m.ActivePlayer() == 1;
            if (humansTurn && m.Hasturn() && m.State() == Gamemanager::IDLE) {
                ASSERT_EQ(driver.boardDifference(), "");
                const std::size_t turns = record.Turns().size();
                // The first note for a turn count is kept. The human does not act during a fade
                // either, so the note exists before the turn is played.
                if (!noted.count(turns) && !fading(m)) noted.emplace(turns, noteMatch(m));
                // The exchange runs on each pass here, before the conditions below can cut it
                // short. After an undo from 6 turns to 4 the stored 6 differs from 4, so another
                // undo may follow directly.
                const bool decide = std::exchange(decidedAt, turns) != turns;
                // The coin is drawn last, only when an undo could really be pressed; reordering
                // these conditions would change which turns each seed takes back.
                if (decide && undo.Possible() && undosThisGame < 8 && coin() % 5 == 0) {
                    // The last two turns are the human's and the computer's answer. They must be
                    // read before the tap, because the undo drops them from the record and the
                    // reference would dangle.
                    const TurnRecord& human = record.Turns()[turns - 2];
                    undoneRemovals += (human.removed ? 1 : 0) + (record.Turns().back().removed ? 1 : 0);
                    undoneSlides += human.from ? 1 : 0;
                    game.app.tap("Undo/UndoButton");
                    ASSERT_TRUE(undo.Busy());
                    // 120 frames stand for the two seconds in the message, 60 a second.
                    for (int i = 0; i < 120 && undo.Busy(); ++i) game.app.step();
                    ASSERT_FALSE(undo.Busy()) << "the stones are back within two seconds";
                    ASSERT_EQ(record.Turns().size(), turns - 2);
                    ASSERT_EQ(noteMatch(m), noted.at(turns - 2)) << "after undo at " << turns << " turns";
                    // Notes of the turns taken back must go, since the match may continue
                    // differently. After an undo from 6 turns to 4, the note for 6 is dropped and
                    // the one for 4 stays for a later undo.
                    noted.erase(noted.upper_bound(turns - 2), noted.end());
                    game.app.step();  // the button follows in the next frame
                    ++undos;
                    ++undosThisGame;
                    // The turn count and the flags above are out of date after the undo, so the
                    // pass starts afresh.
                    continue;
                }
            }
            // After an action the state is checked again before any frame passes; without one,
            // time moves on by a frame below.
            if (humansTurn && !fading(m) && driver.humanAct(actions)) continue;
            driver.step();
        }
        EXPECT_EQ(logFaults(game.app.log()), std::vector<std::string>{});
    }
    std::printf("level %d: %d undos, %d removals and %d slides taken back\n", GetParam(), undos, undoneRemovals,
                undoneSlides);
    // Without these minimums the test could pass with hardly an undo pressed. They hold for each
    // level separately; ten matches of at most eight undos allow up to 80.
    EXPECT_GT(undos, 20);
    EXPECT_GT(undoneRemovals, 0);
    EXPECT_GT(undoneSlides, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, UndoOverMatches, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& level) {
                             return level.param == 0 ? "Easy" : level.param == 1 ? "Medium" : "Hard";
                         });

}  // namespace
}  // namespace mill::test
