// Undo against the Easy computer (when it is usable, what it clears) and the
// result card: the board stays in view, and Rematch starts the same match again.
#include <gtest/gtest.h>

#include <string>

#include "scene/board/match_record.h"
#include "scene/board/undo.h"
#include "scene_board/game_scene_fixture.h"

namespace mill {
namespace {

using test::GameSceneFixture;
using test::partOf;

// A missing object or a missing Button also gives false, so only the EXPECT_TRUE checks prove that
// the button is there.
bool usable(GameSceneFixture& game) {
    const SceneObject* o = game.app.runtime().find("Undo/UndoButton");
    const Button* button = o ? o->get<Button>() : nullptr;
    return button && button->interactable;
}

std::size_t turnsOnRecord(const GameSceneFixture& game) { return partOf<MatchRecord>(game).Turns().size(); }

// Sets red stones on the first empty points until the moving phase, the human to move.
void playTheSettingPhase(GameSceneFixture& game) {
    // Moves() is the number of sets still to come, 18 in a new match, and the setting phase is
    // over when it reaches 0.
    while (game.manager().Moves() > 0) {
        // The search for an empty point needs no bound, since at most 18 stones are ever set on
        // the 24 points.
        int empty = 0;
        while (!game.point(empty).Empty()) ++empty;
        game.place(empty);
        // The match can end while stones are still being set, so the caller has to check
        // Gameover() before it relies on the moving phase.
        if (game.manager().Gameover()) return;
        for (int i = 0; i < 24; ++i)  // a mill: take the first highlighted blue stone
            if (game.sideOn(i) == 0 && game.removableOn(i)) {
                // One stone is taken for a mill, so the search stops here; without a mill no blue
                // stone is marked and the loop runs through without effect.
                game.remove(i);
                break;
            }
    }
}

TEST(Undo, UsableOnTheHumansTurnOnceTheComputerHasReplied) {
    GameSceneFixture game({{"GameVariation", 0}, {"Mode", 0}});
    Gamemanager& gm = game.manager();
    EXPECT_FALSE(usable(game)) << "nothing to take back yet";
    game.tapPoint(0);
    EXPECT_FALSE(usable(game)) << "the stone travels";
    EXPECT_FALSE(partOf<Undo>(game).TakeBack());
    game.settle();
    game.app.step();
    ASSERT_EQ(gm.ActivePlayer(), 1);
    // Red's stone and the computer's reply are two turns; one undo takes both back, which is why
    // the record holds 0 further down.
    ASSERT_EQ(turnsOnRecord(game), 2U);
    EXPECT_TRUE(usable(game));

    // Uses up five seconds of the turn, so that a reading below one second after the undo can only
    // come from a restarted clock.
    game.app.stepSeconds(5.0);
    game.app.tap("Undo/UndoButton");
    EXPECT_FALSE(gm.Hasturn()) << "no taps while the stones travel back";
    EXPECT_FALSE(usable(game));
    game.app.stepSeconds(static_cast<double>(Undo::kTravelSeconds) + 0.1);
    EXPECT_TRUE(gm.Hasturn());
    EXPECT_LT(gm.CurrentTurnTime(), 1.0F) << "a new turn time";
    EXPECT_EQ(gm.Moves(), 18);
    EXPECT_EQ(gm.StoneCount(1) + gm.StoneCount(0), 0);
    EXPECT_EQ(gm.RedStones().size(), 9U);
    EXPECT_EQ(gm.BlueStones().size(), 9U);
    EXPECT_EQ(turnsOnRecord(game), 0U);
    EXPECT_TRUE(game.app.showsText("Moves appear here"));
}

TEST(Undo, ClearsASelectionInTheMovingPhase) {
    GameSceneFixture game({{"GameVariation", 0}, {"Mode", 0}});
    playTheSettingPhase(game);
    Gamemanager& gm = game.manager();
    ASSERT_FALSE(gm.Gameover());
    ASSERT_EQ(gm.ActivePlayer(), 1);
    int selected = -1;
    // Tapping a blocked stone highlights no point, so the search goes on until a tapped red stone
    // lights up at least one destination.
    for (int i = 0; i < 24 && selected < 0; ++i) {
        if (game.sideOn(i) != 1) continue;
        game.tapStoneOn(i);
        for (int j = 0; j < 24; ++j)
            if (game.highlighted(j)) selected = i;
    }
    ASSERT_GE(selected, 0) << "red has a stone that can move";
    game.app.tap("Undo/UndoButton");
    game.app.stepSeconds(static_cast<double>(Undo::kTravelSeconds) + 0.1);
    EXPECT_EQ(gm.CurrentSelectedStone(), nullptr);
    for (int i = 0; i < 24; ++i) {
        EXPECT_FALSE(game.highlighted(i)) << i;
        EXPECT_FALSE(game.ringOn(i)) << i;
    }
    EXPECT_EQ(gm.Moves(), 2) << "back before red's and blue's last sets";
}

TEST(ResultCard, LeavesTheFinalPositionInViewAndOffersARematch) {
    // The two values differ in each pair and swap between the pairs, so a rematch that mixed them
    // up or fell back to 0 for either would fail in one of the cases.
    const struct { int variation, mode; } cases[] = {{0, 1}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("variation " + std::to_string(c.variation));
        GameSceneFixture game({{"GameVariation", c.variation}, {"Mode", c.mode}});
        game.app.stepSeconds(21.0);  // red's first turn runs out
        Gamemanager* first = &game.manager();
        ASSERT_TRUE(first->Gameover());
        ASSERT_TRUE(game.app.isShown("InfoPanel/RematchButton"));
        const SceneObject* card = first->InfoPanel.get();
        const SceneObject* board = game.app.runtime().find("Board");
        ASSERT_TRUE(card && board);
        // Y grows upward: the lower edge of the card has to lie above the upper edge of the board.
        EXPECT_GT(card->worldPosition().y - card->size.y / 2, board->worldPosition().y + board->size.y / 2)
            << "the card sits below the board";

        game.app.tap("InfoPanel/RematchButton");
        game.app.stepSeconds(1.1);
        game.app.step(2);
        Gamemanager& again = game.manager();
        // The scene of `first` has been left by now, so only its address is compared and nothing
        // is read through it.
        EXPECT_NE(&again, first);
        EXPECT_EQ(game.app.runtime().activeScene(), "GameScene");
        EXPECT_EQ(game.settings.getInt("GameVariation"), c.variation);
        EXPECT_EQ(game.settings.getInt("Mode"), c.mode);
        EXPECT_EQ(again.Mode(), c.mode);
        EXPECT_FALSE(again.Gameover());
        EXPECT_EQ(again.Moves(), 18);
        EXPECT_TRUE(again.Hasturn());
        EXPECT_EQ(again.ActivePlayer(), 1);
        EXPECT_FALSE(game.app.isShown("InfoPanel"));
    }
}

}  // namespace
}  // namespace mill
