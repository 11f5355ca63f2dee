// The move list strip of a two-player match: the usual notation, one row a
// full move, the latest rows in view, a drag to look back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scene/ui/move_list_view.h"
#include "scene_board/game_scene_fixture.h"

namespace mill {
namespace {

using test::GameSceneFixture;

bool drawn(GameSceneFixture& game, const std::string& text) { return game.app.showsText(text); }

TEST(MoveListView, ShowsTheLatestFullMovesAndScrollsBack) {
    GameSceneFixture game({{"GameVariation", 1}});
    SceneObject* strip = game.app.runtime().find("MoveList");
    const MoveListView* list = strip ? strip->get<MoveListView>() : nullptr;
    ASSERT_NE(list, nullptr);
    const MoveListView& view = *list;
    EXPECT_TRUE(drawn(game, "Moves appear here"));

    // Red a7, blue b6, red d7, blue f2, red g7 (a mill: x b6), blue d6, red g4.
    game.place(0), game.place(8), game.place(1), game.place(12);
    game.place(2);
    game.remove(8);
    game.place(9);
    game.place(3);
    game.app.step();
    const std::vector<MoveListView::Row> rows = view.Rows();
    ASSERT_EQ(rows.size(), 4U);
    const auto row = [](const MoveListView::Row& r) { return r.number + " " + r.first + " " + r.second; };
    EXPECT_EQ(row(rows[0]), "1. a7 b6");
    EXPECT_EQ(row(rows[1]), "2. d7 f2");
    EXPECT_EQ(row(rows[2]), "3. g7xb6 d6");
    EXPECT_EQ(row(rows[3]), "4. g4 ");
    EXPECT_EQ(rows[2].firstSide, 1);
    EXPECT_EQ(rows[2].secondSide, 0);

    // Three whole rows fit: the latest are drawn, the first is not.
    EXPECT_FLOAT_EQ(strip->size.y, 3 * MoveListView::kRowHeight + 2 * MoveListView::kPadding);
    EXPECT_TRUE(drawn(game, "d7"));
    EXPECT_TRUE(drawn(game, "g4"));
    EXPECT_FALSE(drawn(game, "a7"));

    // A drag down brings the older rows in, and stops at the first.
    const Vec2 centre = strip->worldPosition();
    game.app.drag(centre, {centre.x, centre.y + 400.0F});
    EXPECT_FLOAT_EQ(view.ScrolledBack(), MoveListView::kRowHeight);
    EXPECT_TRUE(drawn(game, "a7"));
    EXPECT_FALSE(drawn(game, "g4"));

    // A drag that ends between rows comes to rest on whole rows.
    for (const float by : {-0.3F, 0.6F, -0.8F}) {
        game.app.drag(centre, {centre.x, centre.y + by * MoveListView::kRowHeight});
        const float rows = view.ScrolledBack() / MoveListView::kRowHeight;
        EXPECT_FLOAT_EQ(rows, std::round(rows)) << by;
    }

    // The next turn brings the latest row back into view.
    game.place(4);
    game.app.step();
    EXPECT_EQ(view.ScrolledBack(), 0.0F);
    EXPECT_TRUE(drawn(game, "g1"));
}

TEST(MoveListView, ShownInOfflineMatchesOnly) {
    const struct {
        int variation;
        bool shown;
    } cases[] = {{0, true}, {1, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("variation " + std::to_string(c.variation));
        GameSceneFixture game({{"GameVariation", c.variation}, {"Mode", 0}});
        EXPECT_EQ(game.app.runtime().find("MoveList") != nullptr, c.shown);
        EXPECT_EQ(game.app.runtime().find("Undo") != nullptr, c.variation == 0) << "undo only against the computer";
        EXPECT_EQ(game.app.runtime().find("InfoPanel/RematchButton") != nullptr, c.shown);
    }
}

}  // namespace
}  // namespace mill
