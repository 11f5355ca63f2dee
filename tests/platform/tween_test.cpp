/*
 * Checks easing curves, single tweens and sequences by stepping a Headless app whose frames last
 * 0.05 s. A test starts tweens on a scene object, steps a known number of frames and reads the
 * object's position, scale or alpha. Expected values follow from the elapsed time divided by the
 * duration, put through the curve. The tween count shows whether finished, killed or orphaned
 * tweens are gone.
 */
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mill {
namespace {

struct Tweening : ::testing::Test {
    Headless app{0.05F};
    // Both references point into the app, so the app has to be declared first.
    SceneObject& box = app.runtime().create("Box");
    Tweens& tweens = app.runtime().tweens();
};

TEST(Easing, CurvesStartAtZeroEndAtOneAndKeepTheirShape) {
    // Walks the enum by number, which relies on Linear being the first curve, InOutBounce the
    // last, and no gaps between them.
    for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::InOutBounce); ++e) {
        EXPECT_NEAR(applyEase(static_cast<Ease>(e), 0.0F), 0.0F, 1e-5F) << e;
        EXPECT_FLOAT_EQ(applyEase(static_cast<Ease>(e), 1.0F), 1.0F) << e;
    }
    EXPECT_FLOAT_EQ(applyEase(Ease::Linear, 0.25F), 0.25F);
    // Half way, InQuad gives 0.5 * 0.5 = 0.25, and OutQuad is its mirror image, 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(applyEase(Ease::InQuad, 0.5F), 0.25F);
    EXPECT_FLOAT_EQ(applyEase(Ease::OutQuad, 0.5F), 0.75F);
    EXPECT_FLOAT_EQ(applyEase(Ease::InOutCubic, 0.5F), 0.5F);
    EXPECT_LT(applyEase(Ease::InBack, 0.2F), 0.0F) << "backs off first";
    EXPECT_GT(applyEase(Ease::OutBack, 0.8F), 1.0F) << "overshoots";
}

TEST_F(Tweening, MoveReachesItsEndOnTimeAlongTheCurve) {
    box.position = {0, 0};
    bool done = false;
    tweens.move(box, {100, 200}, 0.2F).ease(Ease::Linear).onComplete([&] { done = true; });
    app.step(2);  // 0.1 s
    EXPECT_NEAR(box.position.x, 50.0F, 1e-3F);
    EXPECT_FALSE(done);
    app.step(2);
    // Compared exactly: the last frame must set the end value itself, not something close to it.
    EXPECT_EQ(box.position, (Vec2{100, 200}));
    EXPECT_TRUE(done);
    EXPECT_EQ(tweens.count(), 0U);
}

TEST_F(Tweening, ScaleAndFadeWithEasingAndDelay) {
    box.scale = {0.1F, 0.1F};
    box.alpha = 1.0F;
    tweens.scale(box, {1, 1}, 0.2F).ease(Ease::InQuad);
    tweens.fade(box, 0.0F, 0.1F).delay(0.1F);
    app.step(2);
    // After 0.1 of 0.2 s the curve is at 0.25, so the scale has covered a quarter of the 0.9
    // between start and end. The fade is still in its delay and has left alpha alone.
    EXPECT_NEAR(box.scale.x, 0.1F + 0.9F * 0.25F, 1e-4F);
    EXPECT_FLOAT_EQ(box.alpha, 1.0F);
    app.step(2);
    EXPECT_EQ(box.scale, (Vec2{1, 1}));
    EXPECT_FLOAT_EQ(box.alpha, 0.0F);
}

TEST_F(Tweening, ShakeReturnsToItsStart) {
    box.scale = {1, 1};
    tweens.shakeScale(box, 1.0F, 0.8F, 5, 90.0F, true);
    // Five frames are 0.25 s, in the middle of a shake of 1 s. The next fifteen complete it, and
    // the scale must then be exactly what it was.
    app.step(5);
    EXPECT_NE(box.scale, (Vec2{1, 1}));
    app.step(15);
    EXPECT_EQ(box.scale, (Vec2{1, 1}));
}

TEST_F(Tweening, SequencesJoinAppendAndCall) {
    std::vector<std::string> calls;
    box.position = {0, 0};
    box.scale = {0, 0};
    Sequence s = tweens.sequence();
    // The timeline is: move and scale together from 0 to 0.2 s, a gap up to 0.3 s, the callback
    // there, then the fade until 0.4 s. The sequence takes the tweens over, so they no longer
    // count on their own.
    s.append(tweens.move(box, {100, 0}, 0.2F).ease(Ease::Linear))
        .join(tweens.scale(box, {1, 1}, 0.2F).ease(Ease::Linear))
        .appendInterval(0.1F)
        .appendCallback([&] { calls.push_back("after 0.3s"); })
        .append(tweens.fade(box, 0.0F, 0.1F).ease(Ease::Linear));
    EXPECT_EQ(tweens.count(), 1U) << "the sequence plays its tweens";
    app.step(2);
    EXPECT_NEAR(box.position.x, 50.0F, 1e-3F);
    EXPECT_NEAR(box.scale.x, 0.5F, 1e-3F);
    app.step(4);  // 0.3 s
    EXPECT_EQ(calls, (std::vector<std::string>{"after 0.3s"}));
    EXPECT_FLOAT_EQ(box.alpha, 1.0F);
    app.step(2);
    EXPECT_FLOAT_EQ(box.alpha, 0.0F);
    EXPECT_FALSE(s.active());
}

TEST_F(Tweening, KeptSequencePlaysItemsAddedAfterItFinished) {
    Sequence s = tweens.sequence();
    s.keepWhenFinished();
    s.append(tweens.move(box, {10, 0}, 0.1F));
    // Four frames are twice the length of the sequence, so it has been finished for a while when
    // the next move is added.
    app.step(4);
    EXPECT_EQ(box.position, (Vec2{10, 0}));
    s.append(tweens.move(box, {20, 0}, 0.1F).ease(Ease::Linear));
    // One frame is half of the new move, from 10 to 20, hence 15. Counted from the old end of the
    // sequence, the move would already be over.
    app.step(1);
    EXPECT_NEAR(box.position.x, 15.0F, 1e-3F) << "starts when added, not in the past";
    app.step(1);
    EXPECT_EQ(box.position, (Vec2{20, 0}));
}

TEST_F(Tweening, KillOneKillAllAndDeathOfTheTarget) {
    auto& other = app.runtime().create("Other");
    Tween a = tweens.move(box, {100, 0}, 1.0F);
    tweens.move(other, {100, 0}, 1.0F);
    app.step();
    a.kill();
    const Vec2 stopped = box.position;
    app.step(2);
    // A plain kill leaves the box where it was, and the tween on the other object keeps running.
    EXPECT_EQ(box.position, stopped);
    EXPECT_EQ(tweens.count(), 1U);

    Tween c = tweens.move(box, {5, 5}, 1.0F);
    c.kill(true);
    EXPECT_EQ(box.position, (Vec2{5, 5})) << "kill with complete jumps to the end";

    tweens.killAll();
    EXPECT_EQ(tweens.count(), 0U);

    tweens.fade(other, 0.0F, 1.0F);
    app.runtime().destroy(other);
    // 1.5 s is longer than the fade, so it would have run its whole length if the object's death
    // had not removed it.
    app.step(30);  // the tween must not touch the destroyed object
    EXPECT_EQ(tweens.count(), 0U);
}

TEST_F(Tweening, SequenceInsertsAtTimesAndKillingItsTargetStopsOnlyThatTween) {
    auto& other = app.runtime().create("Other");
    std::vector<float> calledAt;
    Sequence s = tweens.sequence();
    // Inserted items have their own start times, whatever the order of the calls: the fade runs
    // from 0 to 0.4 s, the move from 0.1 to 0.2 s, and the callback is due at 0.15 s.
    s.insert(0.1F, tweens.move(box, {100, 0}, 0.1F).ease(Ease::Linear))
        .insert(0.0F, tweens.fade(other, 0.0F, 0.4F).ease(Ease::Linear))
        .insertCallback(0.15F, [&] { calledAt.push_back(static_cast<float>(app.runtime().time().time)); });
    app.step(2);  // 0.1 s: the move has not begun
    EXPECT_EQ(box.position, (Vec2{0, 0}));
    app.step(1);
    EXPECT_NEAR(box.position.x, 50.0F, 1e-3F);
    // Ends the move inside the sequence half way, at 50, while the sequence and its fade go on.
    tweens.kill(box);
    app.step(1);
    EXPECT_NEAR(box.position.x, 50.0F, 1e-3F);
    ASSERT_EQ(calledAt.size(), 1U);
    EXPECT_NEAR(calledAt[0], 0.15F, 1e-4F) << "the frame that reaches 0.15 s";
    s.kill(true);
    EXPECT_FLOAT_EQ(other.alpha, 0.0F) << "completing the sequence completes what it plays";
}

TEST_F(Tweening, UnscaledTweensIgnoreThePause) {
    app.runtime().time().timeScale = 0.0F;
    tweens.move(box, {10, 0}, 0.1F);
    tweens.fade(box, 0.0F, 0.1F).unscaled();
    // Game time stands still, so the move never leaves its start. The unscaled fade counts 0.15 s
    // of frame time and finishes.
    app.step(3);
    EXPECT_EQ(box.position, (Vec2{0, 0}));
    EXPECT_FLOAT_EQ(box.alpha, 0.0F);
}

}  // namespace
}  // namespace mill
