// The move list over whole seeded matches against the computer: every listed
// turn, replayed on a fresh rules-engine board, is one of the engine's legal
// moves with exactly that notation, and the replay ends on the screen's (and
// the controller's) final position.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game_driver.h"
#include "log_faults.h"
#include "rules/game_board.h"
#include "rules/notation.h"
#include "rules/player.h"
#include "scene/board/match_record.h"
#include "scene/ui/move_list_view.h"

namespace mill::test {
namespace {

using rules::GameColor;

// A fresh board and its two sides, nine stones each, white (red on screen) first.
struct Replay {
    rules::Mill9 board;
    rules::Player white{GameColor::WHITE}, black{GameColor::BLACK};

    Replay() {
        white.setOtherPlayer(&black);
        black.setOtherPlayer(&white);
        white.setSetCount(9);
        black.setSetCount(9);
    }

    // Plays the legal move written `text` for `side` (1 red, 0 blue); false when there is none.
    bool play(int side, const std::string& text) {
        rules::Player& player = side == 1 ? white : black;
        for (const rules::Move& move : board.possibleMoves(player)) {
            if (rules::toNotation(move) != text) continue;
            board.executeCompleteTurn(move, player);
            return true;
        }
        return false;
    }
};

GameColor screenColor(const PointData& p) {
    const Stone* s = p.IsTaken ? p.stone.get() : nullptr;
    if (!s) return GameColor::NOTHING;
    return s->StoneCode == 1 ? GameColor::WHITE : GameColor::BLACK;
}

class MoveListOverMatches : public ::testing::TestWithParam<int> {};

TEST_P(MoveListOverMatches, EveryTurnIsTheEnginesMoveInTheUsualNotation) {
    int turnsChecked = 0, removalsChecked = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameSceneFixture game({{"GameVariation", 0}, {"Mode", GetParam()}}, seed);
        GameDriver driver(game, seed);
        const GameRecord played = driver.play();
        ASSERT_EQ(played.faults, std::vector<std::string>{});
        ASSERT_EQ(logFaults(game.app.log()), std::vector<std::string>{});
        game.settle();  // the last stone may still be travelling

        const MatchRecord* record = game.manager().object().get<MatchRecord>();
        ASSERT_NE(record, nullptr);
        Replay replay;
        int expectedSide = 1;
        for (const TurnRecord& turn : record->Turns()) {
            SCOPED_TRACE("turn " + std::to_string(turnsChecked) + " " + turn.Notation());
            EXPECT_EQ(turn.side, expectedSide) << "the sides alternate, red first";
            ASSERT_TRUE(replay.play(turn.side, turn.Notation())) << "no legal engine move has this notation";
            expectedSide = 1 - expectedSide;
            ++turnsChecked;
            removalsChecked += turn.removed ? 1 : 0;
        }
        for (const PointData* p : driver.points()) {
            EXPECT_EQ(replay.board.getColorAt(p->x, p->y), screenColor(*p)) << "point " << p->PointIndex;
            if (const AI* ai = driver.ai()) {
                EXPECT_EQ(replay.board.getColorAt(p->x, p->y), ai->field->getColorAt(p->x, p->y))
                    << "point " << p->PointIndex;
            }
        }

        // The list pairs the turns by full move: "n." with red's turn, then blue's.
        const std::vector<MoveListView::Row> rows = game.app.runtime().find("MoveList")->get<MoveListView>()->Rows();
        const auto& turns = record->Turns();
        ASSERT_EQ(rows.size(), (turns.size() + 1) / 2);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].number, std::to_string(i + 1) + ".");
            EXPECT_EQ(rows[i].first, turns[2 * i].Notation());
            EXPECT_EQ(rows[i].second, 2 * i + 1 < turns.size() ? turns[2 * i + 1].Notation() : "");
        }
    }
    EXPECT_GT(turnsChecked, 200);
    EXPECT_GT(removalsChecked, 10);
}

INSTANTIATE_TEST_SUITE_P(Levels, MoveListOverMatches, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& level) {
                             return level.param == 0 ? "Easy" : "Medium";
                         });

}  // namespace
}  // namespace mill::test
