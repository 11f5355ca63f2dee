/*
 * Checks that recorded draw calls replay unchanged, that comparing two recordings yields the
 * screen areas that visibly differ, and that the runtime presents no frame when nothing would
 * change and rests when nothing is due. The first tests record small scenes and compare the lists
 * directly; the later ones step a headless app and read its frame counts and rest times. The
 * counts of presented frames add up over a test, so each expectation builds on the steps before
 * it.
 */
#include "platform/frame_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless.h"

namespace mill {
namespace {

// A frame of one of each call, its places shifted by `shift`, its text `label`.
void drawFrame(Canvas& canvas, float shift = 0.0F, const std::string& label = "12", float degrees = 0.0F) {
    canvas.clear({24, 26, 34, 255});
    canvas.fillCircle({100 + shift, 100}, 30, Fill{{200, 40, 40, 255}, {120, 20, 20, 255}}, Shadow{});
    canvas.strokeCircle({100, 100 + shift}, 24, 2, {255, 255, 255, 90});
    canvas.line({0, 0}, {720 + shift, 10}, 4, {120, 80, 50, 255});
    canvas.pushClip({0, 0, 720, 640});
    canvas.fillRoundRect({60, 340, 600 + shift, 20}, 8, Color{90, 110, 200, 255});
    canvas.strokeRoundRect({60, 340, 600, 20}, 8, 2, {0, 0, 0, 255});
    canvas.popClip();
    canvas.image(canvas.loadImage("coin.png"), {300, 900, 100, 100}, {255, 255, 255, 255}, degrees);
    canvas.text(label, {0, 0, 700, 40}, {32, {255, 255, 255, 255}, Align::End, Align::Center, true});
}

FrameList record(RecordingCanvas& target, const std::function<void(Canvas&)>& draw) {
    FrameList list;
    list.begin(target);
    draw(list);
    return list;
}

TEST(FrameList, ReplaysEveryCallAsDrawn) {
    RecordingCanvas direct;
    drawFrame(direct);
    RecordingCanvas replayed;
    record(replayed, [](Canvas& c) { drawFrame(c); }).replay(replayed);
    // Asserted, not just expected, because the loop indexes both lists by the direct one's length.
    ASSERT_EQ(replayed.commands().size(), direct.commands().size());
    for (std::size_t i = 0; i < direct.commands().size(); ++i) {
        const DrawCommand& a = direct.commands()[i];
        const DrawCommand& b = replayed.commands()[i];
        EXPECT_TRUE(a.kind == b.kind && a.box == b.box && a.from == b.from && a.to == b.to && a.width == b.width &&
                    a.color == b.color && a.text == b.text)
            << "call " << i;
    }
}

// Only what shows on a screen of the given pixel density counts as a change.
TEST(FrameList, LooksAlikeUnlessAChangeShowsOnTheScreen) {
    RecordingCanvas target;
    const FrameList shown = record(target, [](Canvas& c) { drawFrame(c); });
    struct Case {
        const char* what;
        std::function<void(Canvas&)> draw;
        float pixelsPerUnit;
        bool alike;
    };
    // A shift counts by its size in pixels: 0.4 units at 0.75 pixels per unit is 0.3 of a pixel
    // and passes as alike, 1.4 units is 1.05 pixels and does not, and 0.4 units at 3 pixels per
    // unit is 1.2 and does not either.
    const std::vector<Case> cases = {
        {"the same calls", [](Canvas& c) { drawFrame(c); }, 0.75F, true},
        {"moved by a third of a pixel", [](Canvas& c) { drawFrame(c, 0.4F); }, 0.75F, true},
        {"moved by a pixel", [](Canvas& c) { drawFrame(c, 1.4F); }, 0.75F, false},
        {"the same move on a denser screen", [](Canvas& c) { drawFrame(c, 0.4F); }, 3.0F, false},
        {"another text", [](Canvas& c) { drawFrame(c, 0.0F, "11"); }, 0.75F, false},
        {"a picture turned by a tenth of a degree", [](Canvas& c) { drawFrame(c, 0.0F, "12", 0.1F); }, 0.75F, true},
        {"a picture turned by two degrees", [](Canvas& c) { drawFrame(c, 0.0F, "12", 2.0F); }, 0.75F, false},
        {"a faded colour",
         [](Canvas& c) {
             drawFrame(c);
             // Nearly invisible at alpha 1 of 255, yet the extra call makes the lists differ.
             c.fillCircle({5, 5}, 3, Color{0, 0, 0, 1});
         },
         0.75F, false},
        {"a picture whose pixels changed",
         [](Canvas& c) {
             drawFrame(c);
             const std::uint8_t pixel[4] = {1, 2, 3, 4};
             // This image is not drawn in the frame; updating its pixels is enough to count as a
             // change.
             c.updateImage(c.createImage(1, 1), pixel, 4);
         },
         0.75F, false},
    };
    for (const auto& [what, draw, pixelsPerUnit, alike] : cases) {
        EXPECT_EQ(record(target, draw).difference(shown, pixelsPerUnit).empty(), alike) << what;
    }
}

// Two stones apart, each shifted to the right, and a third at `third`.
void drawStones(Canvas& canvas, float firstShift, float secondShift, Vec2 third = {400, 700}) {
    canvas.clear({24, 26, 34, 255});
    canvas.fillCircle({100 + firstShift, 100}, 30, Color{200, 40, 40, 255}, Shadow{});
    canvas.fillCircle({600 + secondShift, 1100}, 30, Color{40, 40, 200, 255});
    canvas.fillCircle(third, 30, Color{40, 200, 40, 255});
    canvas.text("Mill", {0, 0, 720, 60}, {});
}

TEST(FrameList, ChangedAreasHoldWhatMovedAndOnlyThat) {
    RecordingCanvas target;
    const FrameList shown = record(target, [](Canvas& c) { drawStones(c, 0, 0); });
    const Rect everything{0, 0, kLogicalWidth, kLogicalHeight};
    const auto areasOf = [&](const std::function<void(Canvas&)>& draw) {
        return record(target, draw).difference(shown, 1.0F);
    };

    // The red circle spans x 70 to 130 before and 80 to 140 after, so the area has to cover 70 to
    // 140.
    const auto one = areasOf([](Canvas& c) { drawStones(c, 10, 0); });
    ASSERT_EQ(one.size(), 1U);
    EXPECT_LE(one[0].x, 70.0F);  // the stone before, its shadow after
    EXPECT_GE(one[0].x + one[0].w, 140.0F);
    // The upper bound keeps an area as large as the screen from passing.
    EXPECT_LT(one[0].w * one[0].h, 150.0F * 150.0F);

    const auto two = areasOf([](Canvas& c) { drawStones(c, 10, -10); });
    ASSERT_EQ(two.size(), 2U) << "two stones far apart";
    EXPECT_LT(two[0].y + two[0].h, two[1].y) << "apart from each other";

    // The green stone's change reaches from its old place at (400, 700) to (150, 110), so it
    // overlaps the red one's and a single area is expected.
    const auto joined = areasOf([](Canvas& c) { drawStones(c, 10, 0, {150, 110}); });
    ASSERT_EQ(joined.size(), 1U) << "the green stone moved over to the red one";

    // With radius 30 the stone ends at x -170 in one recording and at -150 in the other, both left
    // of the edge at 0. This needs a base of its own, since in `shown` the third stone is on the
    // screen.
    const FrameList offScreen = record(target, [](Canvas& c) { drawStones(c, 0, 0, {-200, 700}); });
    EXPECT_TRUE(record(target,
                       [](Canvas& c) {
                           drawStones(c, 0, 0, {-180, 700});
                       })
                    .difference(offScreen, 1.0F)
                    .empty())
        << "a stone moving beyond the screen's edge changes nothing on it";

    // Six calls against the five of `shown`: the answer is the whole screen, not just the place of
    // the added text.
    EXPECT_EQ(areasOf([](Canvas& c) {
                  drawStones(c, 0, 0);
                  c.text("more", {0, 100, 720, 60}, {});
              }),
              std::vector<Rect>{everything})
        << "another number of calls";
    // Makes the same five calls as drawStones without shifts, so the text alone differs.
    const auto renamed = [](Canvas& c) {
        c.clear({24, 26, 34, 255});
        c.fillCircle({100, 100}, 30, Color{200, 40, 40, 255}, Shadow{});
        c.fillCircle({600, 1100}, 30, Color{40, 40, 200, 255});
        c.fillCircle({400, 700}, 30, Color{40, 200, 40, 255});
        c.text("Mills", {0, 0, 720, 60}, {});
    };
    const auto texts = areasOf(renamed);
    ASSERT_EQ(texts.size(), 1U);
    const Vec2 before = target.measureText("Mill", 32.0F);
    const Vec2 after = target.measureText("Mills", 32.0F);
    // The box is 720 wide, so the centred text lies around x 360 with half its width on each side.
    EXPECT_LE(texts[0].x, 360.0F - after.x / 2.0F) << "the longer text, centred";
    EXPECT_GE(texts[0].x + texts[0].w, 360.0F + after.x / 2.0F);
    EXPECT_LT(texts[0].w, after.x + 10.0F) << "the text only, not its whole box";
    EXPECT_GT(after.x, before.x);

    const auto overflowing = areasOf([](Canvas& c) {
        drawStones(c, 0, 0);
        c.text("A line far longer than its box", {300, 0, 120, 60}, {});
    });
    EXPECT_EQ(overflowing, std::vector<Rect>{everything}) << "another number of calls";
    // Each of these recordings holds a single text call, so the counts match and the area comes
    // from the text's own extent.
    const auto longLine = [](const char* text) { return [text](Canvas& c) { c.text(text, {300, 0, 120, 60}, {}); }; };
    const FrameList narrow = record(target, longLine("A line far longer than its box"));
    const FrameList wider = record(target, longLine("A line far longer than its box!"));
    const auto beyond = wider.difference(narrow, 1.0F);
    ASSERT_EQ(beyond.size(), 1U);
    EXPECT_GT(beyond[0].w, 120.0F) << "a text reaching beyond its box is redrawn where it reaches";
}

// Draws a dot at a place that moves by `speed` units a frame, and a label.
class Mover : public Behaviour {
public:
    float speed = 0.0F;
    std::string label = "Still";
    void update() override { x_ += speed; }
    void draw(Canvas& canvas, const Placement&) const override {
        canvas.fillCircle({x_, 640}, 20, Color{200, 40, 40, 255});
        canvas.text(label, {0, 0, 720, 60}, {});
    }

private:
    float x_ = 100.0F;
};

TEST(Runtime, PresentsAFrameOnlyWhenTheScreenWouldChange) {
    Headless app;
    Mover& mover = app.runtime().create("Mover").add<Mover>();
    app.step(30);
    EXPECT_EQ(app.backend().framesPresented(), 1) << "a still scene is drawn once";
    EXPECT_EQ(app.backend().idleFrames(), 29);

    // Forty steps of 0.25 move the dot by 10 units, giving 10 presented frames on top of the
    // first. One step is too small to show, so the comparison has to be with the last frame
    // presented, not with the one just before.
    mover.speed = 0.25F;  // a pixel every fourth frame
    app.step(40);
    EXPECT_EQ(app.backend().framesPresented(), 11);

    // The dot stops and the label changes: one of the five frames shows the new text, the other
    // four are idle.
    mover.speed = 0.0F;
    mover.label = "Moved";
    app.step(5);
    EXPECT_EQ(app.backend().framesPresented(), 12);
    EXPECT_TRUE(app.showsText("Moved"));

    // Hiding the object is itself a visible change and takes one more frame.
    app.runtime().find("Mover")->setActive(false);
    app.step();
    EXPECT_EQ(app.backend().framesPresented(), 13);
    EXPECT_FALSE(app.showsText("Moved"));
}

// Waits once for `seconds` of game time.
class Sleeper : public Behaviour {
public:
    double seconds = 0.0;
    void start() override { startRoutine(Sleep()); }
    // `seconds` is read when the routine runs, at the next step, so a test can set it after adding
    // the component.
    Routine Sleep() { co_await waitSeconds(seconds); }
};

// Once the screen has shown nothing new for a while, the loop may rest until
// the next thing that is due; a tween, a routine waiting for a frame or
// posted work keep the frames coming.
TEST(Runtime, RestsBetweenFramesOnlyWhenNothingIsDueSooner) {
    Headless app;
    Runtime& rt = app.runtime();
    rt.create("Label").visual.text = "Still";
    // The first step presents the label and so isn't quiet, which leaves the count one short of
    // kQuietFrames; the step after the check makes it up.
    app.step(Runtime::kQuietFrames);  // the first is shown
    EXPECT_EQ(rt.restAfterFrame(), 0.0) << "not quiet for long enough yet";
    app.step();
    EXPECT_DOUBLE_EQ(rt.restAfterFrame(), Runtime::kLongestRest);

    Sleeper& sleeper = rt.create("Sleeper").add<Sleeper>();
    sleeper.seconds = 0.03;
    app.step();  // it starts waiting
    EXPECT_NEAR(rt.restAfterFrame(), 0.03, 1e-4) << "a routine's time comes first";
    // The wait is in game time, so the 0.03 seconds left take 0.03 / 0.5 = 0.06 seconds of real
    // time.
    rt.time().timeScale = 0.5F;
    EXPECT_NEAR(rt.restAfterFrame(), 0.06, 1e-4) << "twice as long at half speed";
    rt.time().timeScale = 1.0F;

    SceneObject& box = rt.create("Box");
    rt.tweens().fade(box, 0.0F, 1.0F);
    EXPECT_EQ(rt.restAfterFrame(), 0.0) << "a running tween";
    // Removed so that the posted work alone accounts for the next zero.
    rt.tweens().kill(box);

    rt.dispatcher().post([] {});
    EXPECT_EQ(rt.restAfterFrame(), 0.0) << "posted work waits for the next frame";
    app.step();

    rt.create("Shown").visual.text = "New";
    app.step();
    EXPECT_EQ(rt.quietFrames(), 0) << "a frame that shows something new";
    EXPECT_EQ(rt.restAfterFrame(), 0.0);
}

}  // namespace
}  // namespace mill
