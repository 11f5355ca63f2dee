// A match survives losing the game at any moment: the scene and its runtime
// are destroyed without a clean exit (as by a kill), and the next game scene
// asked to resume stands where the kept match stood.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "platform/headless.h"
#include "platform/random.h"
#include "platform/store/settings.h"
#include "scene/board/gamemanager.h"
#include "scene/board/match_record.h"
#include "scene/board/match_save.h"
#include "scene/board/point_data.h"
#include "scene/board/stone.h"

namespace mill {
namespace {

// The static handle is read afresh on each call, so after a second StartGame this reaches the new
// scene's manager. It is dereferenced unchecked, so a game scene must be loaded, and a reference
// held across the kill would dangle.
Gamemanager& manager() { return *Gamemanager::manager.get(); }

// The board as the kept match describes it: a travelling stone counts where it goes, a removed one is gone.
std::vector<int> Board() {
    // One entry per point in index order: the side code of its stone, or -1, so an empty board
    // equals 24 times -1.
    std::vector<int> sides;
    for (int i = 0; i < 24; ++i) {
        const Stone* s = manager().Point(i).stone.get();
        sides.push_back(s && !s->Isout ? s->StoneCode : -1);
    }
    return sides;
}

// Copies the notation of each turn into plain strings, which stay readable after the runtime and
// its MatchRecord are destroyed.
std::vector<std::string> Notations() {
    std::vector<std::string> list;
    for (const TurnRecord& turn : manager().object().get<MatchRecord>()->Turns()) list.push_back(turn.Notation());
    return list;
}

// The settings belong to the caller and outlive the app, which is how a second app finds what the
// first one stored.
std::unique_ptr<Headless> StartGame(Settings& settings) {
    auto app = std::make_unique<Headless>();
    registerScenes(app->runtime(), settings);
    app->runtime().loadScene("GameScene");
    return app;
}

// A tap on a random point, or on a random stone on the board.
void RandomTap(Headless& app, std::mt19937& random) {
    if (random() % 2 == 0) {
        app.tap("Board/Point" + std::to_string(random() % 24));
        return;
    }
    std::vector<Stone*> standing;
    // Passes over stones without a Destination and those with StartMove set, since the tap is
    // aimed at the position the stone has right now.
    for (const auto& ref : manager().StoneContainer())
        if (Stone* s = ref.get(); s && s->Destination.get() && !s->StartMove) standing.push_back(s);
    // Before the first stone stands there is nothing to aim at, so a step takes the place of the
    // tap.
    if (standing.empty()) return app.step();
    app.tapAt(standing[random() % standing.size()]->object().worldPosition());
}

// What is compared across the kill. It holds values only, no pointers into the scene, because the
// first app is gone when the second is checked.
struct Kept {
    SavedMatch match;
    std::vector<int> board;
    std::vector<std::string> notations;
    int movesLeft;
};

// Each case runs two apps over one MemorySettings: the first plays random taps and is destroyed,
// the second resumes from what was stored. That gives 12 + 12 + 4 = 28 matches, less those that
// finish before the kill.
TEST(Resume, AMatchKilledAtARandomMomentResumesToTheSameBoard) {
    const struct Case {
        int variation, mode;
        std::uint32_t seeds;
    } cases[] = {{1, 0, 12}, {0, 0, 12}, {0, 1, 4}};  // two players; the Easy player; the rules engine
    for (const auto [variation, mode, seeds] : cases) {
        for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE("variation " + std::to_string(variation) + ", mode " + std::to_string(mode) + ", seed " +
                         std::to_string(seed));
            MemorySettings settings;
            settings.setInt("GameVariation", variation);
            settings.setInt("Mode", mode);
            // Both generators start from the traced seed, so a failing case can be run again with
            // the same taps.
            Random::seed(seed);
            std::mt19937 random(seed);
            Kept kept;
            {
                std::unique_ptr<Headless> app = StartGame(settings);
                app->stepSeconds(1.2);
                // Between 20 and 419 actions, so kills fall early as well as late in a match; the
                // loop ends sooner if the match does.
                const int actions = 20 + static_cast<int>(random() % 400);
                for (int i = 0; i < actions && !manager().Gameover(); ++i) {
                    RandomTap(*app, random);
                    app->step(static_cast<int>(random() % 20));  // the kill may come mid-travel
                }
                if (manager().Gameover()) {
                    EXPECT_FALSE(settings.hasKey(MatchSave::kKey)) << "a finished match is not kept";
                    continue;
                }
                const auto match = MatchSave::Load(settings);
                ASSERT_TRUE(match);
                // Read while the first app still lives and with no step in between, so the stored
                // match and the board describe the same moment.
                kept = {*match, Board(), Notations(), manager().Moves()};
                ASSERT_EQ(kept.match.turns.size(), kept.notations.size());
            }  // killed: nothing runs at the end
            // Has to come before StartGame, because the request to resume reaches the next scene
            // through the settings.
            MatchSave::PrepareResume(settings, kept.match);
            std::unique_ptr<Headless> app = StartGame(settings);
            app->stepSeconds(1.2);
            MatchSave* save = manager().object().get<MatchSave>();
            ASSERT_TRUE(save);
            Kept resumed;
            // The snapshot is taken inside the event, since play may go on before the checks below
            // run. The match field is left empty and is not compared.
            save->OnResumed.subscribe([&] { resumed = {{}, Board(), Notations(), manager().Moves()}; });
            ASSERT_TRUE(app->stepUntil([&] {
                if (save->Resuming() && manager().Replaying())
                    RandomTap(*app, random);  // taps meanwhile change nothing
                return !save->Resuming();
            }));
            EXPECT_EQ(resumed.board, kept.board);
            EXPECT_EQ(resumed.notations, kept.notations) << "the move list and the take-back history";
            EXPECT_EQ(resumed.movesLeft, kept.movesLeft);
            // The clock is kept in tenths, so 123 stands for 12.3; the tolerance is half a tenth.
            EXPECT_NEAR(manager().CurrentTurnTime(), kept.match.clockTenths / 10.0F, 0.05F);
            EXPECT_FALSE(manager().Gameover());
            EXPECT_FALSE(app->log().contains("refused"));
            if (manager().Hasturn() && manager().ActivePlayer() == 1) {
                const float clock = manager().CurrentTurnTime();
                app->stepSeconds(0.5);
                EXPECT_GT(manager().CurrentTurnTime(), clock) << "the clock runs on";
            }
            const auto again = MatchSave::Load(settings);
            ASSERT_TRUE(again) << "the resumed match is kept again";
            // Turns may have been added since the resume, so the kept ones need only be a prefix.
            // The size is asserted first, or the end iterator below could pass the end of the
            // list.
            ASSERT_GE(again->turns.size(), kept.match.turns.size());
            EXPECT_EQ(
                std::vector(again->turns.begin(), again->turns.begin() + static_cast<long>(kept.match.turns.size())),
                kept.match.turns);
        }
    }
}

TEST(Resume, ADamagedOrOlderKeptMatchIsSetAsideAndANewMatchStarts) {
    for (const char* text :
         {"0 0 0 0", "1 0 0 0 1:-1:24:-1", "1 7 0 0", "1 0 0 0 garbage", "", "1 1 0 0 1:-1:0:-1 1:-1:1:-1"}) {
        SCOPED_TRACE(text);
        MemorySettings settings;
        settings.setString(MatchSave::kKey, text);
        // The key is set by hand because PrepareResume takes a parsed SavedMatch, while these
        // texts have to reach the scene just as they are.
        settings.setInt(MatchSave::kResumeKey, 1);
        std::unique_ptr<Headless> app = StartGame(settings);
        app->stepSeconds(1.2);
        ASSERT_TRUE(app->stepUntil([] { return !manager().object().get<MatchSave>()->Resuming(); }));
        app->stepSeconds(1.2);
        EXPECT_TRUE(app->log().contains("set aside"));
        EXPECT_EQ(settings.getString(MatchSave::kSetAsideKey), text);
        // Any stone left over from a partly replayed text would show up here as an entry other
        // than -1.
        EXPECT_EQ(Board(), std::vector<int>(24, -1)) << "a new match";
    }
}

TEST(Resume, AMatchLeftForTheMenuIsNotKept) {
    MemorySettings settings;
    settings.setInt("GameVariation", 1);
    std::unique_ptr<Headless> app = StartGame(settings);
    app->stepSeconds(1.2);
    app->stepSeconds(2.0);
    EXPECT_FALSE(settings.hasKey(MatchSave::kKey)) << "nothing played yet";
    app->tap("Board/Point0");
    app->stepSeconds(1.0);
    ASSERT_TRUE(settings.hasKey(MatchSave::kKey));
    // Leaves through the button's handler while the app lives on, unlike the kill above; here the
    // stored match must disappear.
    manager().OnClickOkButton();
    app->step();
    EXPECT_FALSE(settings.hasKey(MatchSave::kKey));
}

}  // namespace
}  // namespace mill
