/*
 * Drives the tutorial scene as a player does, through its buttons and the Back key, and checks
 * what each step shows. The fixture loads the scene, runs one frame and keeps a pointer to the
 * tutorial component, which the tests read for the step number, the messages, the masks and the
 * stone. That pointer belongs to the tutorial scene, so after a change to the stub menu only the
 * app is asked. Several tests depend on elapsed time, because the stone's slide and the blinking
 * of stones and rings repeat until paging to another step ends them.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/tutorial_scene.h"
#include "app/widgets.h"
#include "platform/geometry.h"
#include "platform/headless.h"
#include "scene/ui/tutorial.h"

namespace mill {
namespace {

class TutorialScene : public ::testing::Test {
protected:
    TutorialScene() {
        app.runtime().registerScene("Tutorial", buildTutorialScene);
        app.runtime().registerScene("Menu", [](Runtime& rt) { rt.create("MenuRoot"); });
        app.runtime().loadScene("Tutorial");
        app.step();
        tutorial = app.runtime().find("Tutorial")->get<Tutorial>();
    }
    // The message shown (its index), or -1 when none or several are.
    static bool active(const Ref<SceneObject>& o) {
        // An empty reference counts as not shown, so lists with unset entries can be walked
        // without a check of their own.
        const SceneObject* p = o.get();
        return p && p->activeSelf();
    }
    int shownMessage() const {
        int shown = -1;
        for (std::size_t i = 0; i < tutorial->Msg.size(); ++i) {
            if (!active(tutorial->Msg[i])) continue;
            // A second active message gives -1, which makes a comparison with any real index fail
            // when two messages overlap.
            if (shown != -1) return -1;
            shown = static_cast<int>(i);
        }
        return shown;
    }
    void forward() { app.tap("Buttons/Forward"); }
    void back() { app.tap("Buttons/Back"); }
    Vec2 stoneAt() const { return tutorial->stone.get()->worldPosition(); }
    Vec2 destination() const { return tutorial->StoneDestination.get()->worldPosition(); }

    Headless app;
    Tutorial* tutorial = nullptr;
};

TEST_F(TutorialScene, PagesWithinTheSevenStepsShowingTheirMessages) {
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(tutorial->count, 0);
    EXPECT_EQ(shownMessage(), 6);
    back();
    EXPECT_EQ(tutorial->count, 0) << "backward does nothing at the first step";
    // Step 0 shows message 6, and each later step shows the message one below its number: step 1
    // has message 0 and step 6 has message 5.
    const int expected[] = {0, 1, 2, 3, 4, 5};
    for (int m : expected) {
        forward();
        EXPECT_EQ(shownMessage(), m);
    }
    EXPECT_EQ(tutorial->count, 6);
    EXPECT_TRUE(app.isShown("Buttons/Go"));
    forward();
    EXPECT_EQ(tutorial->count, 6) << "forward does nothing at the last step";
    back();
    EXPECT_EQ(tutorial->count, 5);
    EXPECT_FALSE(app.isShown("Buttons/Go"));
    forward();
    app.tap("Buttons/Go");
    EXPECT_EQ(app.runtime().activeScene(), "Menu");
}

TEST_F(TutorialScene, TheSlideReachesThePointAndRepeatsUntilPagingStopsIt) {
    forward();
    forward();  // step 2: the slide from the first marker
    const Vec2 start = tutorial->StoneInitPos1.get()->worldPosition();
    EXPECT_EQ(stoneAt(), start);
    // Counted from here, the checks fall at 0.25 s (still waiting), 1.55 s (arrived), 2.65 s (back
    // at the start) and 3.85 s (sliding again).
    app.stepSeconds(0.25);
    EXPECT_EQ(stoneAt(), start) << "the first cycle waits 0.3 s";
    app.stepSeconds(1.3);
    EXPECT_LT(distance(stoneAt(), destination()), 0.5F);
    EXPECT_TRUE(tutorial->Hasreached);
    app.stepSeconds(1.1);
    EXPECT_TRUE(tutorial->IsTriggered);
    EXPECT_LT(distance(stoneAt(), start), 0.5F) << "the stone jumps back and waits a second";

    app.stepSeconds(1.2);  // under way again
    ASSERT_GT(distance(stoneAt(), start), 1.0F);
    forward();  // step 3 stops it and puts the stone on the point
    EXPECT_EQ(stoneAt(), destination());
    // Three seconds are longer than the wait and the slide together, so a slide left running would
    // have had time to move the stone.
    app.stepSeconds(3.0);
    EXPECT_EQ(stoneAt(), destination());
}

TEST_F(TutorialScene, TheBlinkShowsThePairAtOnceForTwoSecondsAndPagingEndsIt) {
    for (int i = 0; i < 3; ++i) forward();  // step 3
    EXPECT_TRUE(app.isShown("DisabledStone1"));
    EXPECT_TRUE(app.isShown("StoneHighlighter1"));
    // The pair is on for 2 s and off for 0.5 s, so it is hidden at 2.1 s and shown again at 2.6 s.
    app.stepSeconds(2.1);
    EXPECT_FALSE(app.isShown("DisabledStone1"));
    app.stepSeconds(0.5);
    EXPECT_TRUE(app.isShown("DisabledStone1")) << "hidden for half a second";
    forward();  // step 4: the protected stone's ring blinks, the first pair stays hidden
    EXPECT_FALSE(app.isShown("DisabledStone1"));
    EXPECT_TRUE(app.isShown("DisabledStone2"));
    EXPECT_TRUE(app.isShown("StoneHighlighter2"));
    app.stepSeconds(2.1);
    EXPECT_FALSE(app.isShown("StoneHighlighter2"));
    EXPECT_TRUE(app.isShown("DisabledStone2")) << "a protected stone is not taken off";
    // Step 3 had run for 2.6 s and step 4 now reaches 5 s. Had the first blink gone on, it would
    // have come on again at 7.5 s and be visible at this moment, 7.6 s.
    app.stepSeconds(2.9);
    EXPECT_FALSE(app.isShown("DisabledStone1"));
    EXPECT_FALSE(app.isShown("StoneHighlighter1"));
}

TEST_F(TutorialScene, MissingMasksAreSimplyNotShownAndStepsKeepEarlierChanges) {
    // Masks are looked up by message number and there are fewer of them than the seven messages,
    // so a step without one has to show none rather than read past the end.
    ASSERT_LT(tutorial->Masks.size(), 7U);
    auto shownMasks = [this] {
        int n = 0;
        for (const auto& m : tutorial->Masks) n += active(m) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shownMasks(), 0) << "message 6 has no mask";
    forward();
    EXPECT_TRUE(active(tutorial->Masks[0]));
    EXPECT_EQ(shownMasks(), 1);
    // One step forward was made above, so five more lead to step 6, the last.
    for (int i = 0; i < 5; ++i) forward();  // step 6: message 5, beyond the masks
    EXPECT_EQ(shownMasks(), 0);
    back();  // step 5 hid my spare stones; going back to step 4 leaves them hidden
    back();
    for (const auto& s : tutorial->MyDisabledStone) EXPECT_FALSE(active(s));
    app.tap("Buttons/Exit");
    EXPECT_EQ(app.runtime().activeScene(), "Menu");
}

TEST_F(TutorialScene, TheBackKeyStepsBackAndLeavesFromTheFirstStep) {
    forward();
    forward();
    app.pressBack();
    EXPECT_EQ(tutorial->count, 1);
    EXPECT_EQ(shownMessage(), 0);
    app.pressBack();
    EXPECT_EQ(tutorial->count, 0);
    EXPECT_EQ(app.runtime().activeScene(), "Tutorial");
    // Here the key differs from the Back button: the button does nothing at the first step, while
    // the key leaves the tutorial.
    app.pressBack();
    app.step();
    EXPECT_EQ(app.runtime().activeScene(), "Menu");
}

// The move, mill and jump steps show the rings of the playing screen (the selection ring riding on the moving
// stone, the green ring of its destination, the mill's glow), not frames of their own.
TEST_F(TutorialScene, TheMoveMillAndJumpStepsShowTheGamesRings) {
    // These three serve only as samples of the game's rings: outline, fill and width are compared
    // with them, while the expected names come from the table below.
    const SceneObject& selected = ui::makeSelectionRing(app.runtime(), "S", {}, 60.0F);
    const SceneObject& destination = ui::makeDestinationRing(app.runtime(), "D", {}, 60.0F);
    const SceneObject& mill = ui::makeMillRing(app.runtime(), "M", {}, 60.0F);
    // Each case gives a mask's index and its child rings in order; the mill mask has three, one
    // for each stone of a mill.
    const struct Case {
        std::size_t mask;
        std::vector<std::pair<const char*, const SceneObject*>> rings;
    } cases[] = {{1, {{"Selected", &selected}, {"Destination", &destination}}},
                 {2, {{"Mill", &mill}, {"Mill", &mill}, {"Mill", &mill}}},
                 {4, {{"Selected", &selected}, {"Destination", &destination}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const SceneObject* mask = tutorial->Masks.at(c.mask).get();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->visual.shape, Visual::Shape::None) << "no band of its own";
        // This has to stop the test on a mismatch, because the loop below indexes the children by
        // the expected count.
        ASSERT_EQ(mask->children().size(), c.rings.size());
        for (std::size_t i = 0; i < c.rings.size(); ++i) {
            const SceneObject& ring = *mask->children()[i];
            EXPECT_EQ(ring.name, c.rings[i].first);
            EXPECT_EQ(ring.visual.outline, c.rings[i].second->visual.outline);
            EXPECT_EQ(ring.visual.fill, c.rings[i].second->visual.fill);
            EXPECT_EQ(ring.size.x, c.rings[i].second->size.x);
        }
    }
    // The selection ring rides on the demonstration stone as it slides.
    forward();
    forward();
    // Mask 1 goes with message 1, which is shown at step 2, hence the two steps forward.
    const SceneObject& ring = *tutorial->Masks[1].get()->children()[0];
    for (int frame = 0; frame < 120; ++frame) {  // it takes the stone's place at the start of each frame
        // Read before the frame runs: the stone moves on within it, so the ring trails by one
        // frame and would not match the new position during the slide.
        const Vec2 stoneBefore = stoneAt();
        app.step();
        EXPECT_EQ(ring.worldPosition(), stoneBefore) << frame;
    }
}

}  // namespace
}  // namespace mill
