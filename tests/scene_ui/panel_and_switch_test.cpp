/*
 * Tests two building blocks of the menus: the motion that opens and closes a pop-up, and the
 * on/off switch for a kind of sound. The pop-up tests share a fixture whose one sequence carries
 * both the opening and the closing, and they sample scale, position and visibility at chosen
 * moments. The switch tests go in both directions, from the stored number to slider, label and
 * source, and from a changed value back to the store. A stored 1 means off, so a slider at 1 is a
 * muted source.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/audio.h"
#include "platform/headless.h"
#include "platform/store/settings.h"
#include "scene/ui/audio_switch.h"
#include "scene/ui/panel_motion.h"

namespace mill {
namespace {

// A pop-up whose frame opens from (100, 1000) to the screen's centre.
class PanelMotionTest : public ::testing::Test {
protected:
    // The pop-up starts hidden, as before its first opening. The sequence has to be kept when
    // finished because closing uses the same one again after the opening has run out.
    PanelMotionTest() {
        backdrop.setActive(false);
        content.setActive(false);
        sequence.keepWhenFinished();
    }
    // A new PanelMotion for each call is enough, since the running state lives in the sequence and
    // the tweens that it refers to.
    PanelMotion motion() { return {app.runtime().tweens(), sequence, Ease::OutQuad}; }
    PanelParts parts() { return {&frame, &from, &to, &backdrop, &content}; }
    static SceneObject& at(SceneObject& o, Vec2 position) {
        o.position = position;
        return o;
    }

    // The order of these members matters: they are initialised from top to bottom, each object
    // needs the runtime of app, and content and frame need their parent to exist.
    Headless app;
    SceneObject& backdrop = app.runtime().create("Backdrop");
    SceneObject& content = app.runtime().create("Content", &backdrop);
    SceneObject& frame = app.runtime().create("Frame", &content);
    SceneObject& from = at(app.runtime().create("From"), {100, 1000});
    SceneObject& to = at(app.runtime().create("To"), {360, 640});
    Sequence sequence = app.runtime().tweens().sequence();
};

TEST_F(PanelMotionTest, OpeningGrowsFromTheStartMarkerAndClosingHidesAfterTheMotion) {
    motion().open(parts());
    EXPECT_TRUE(backdrop.activeSelf());
    EXPECT_TRUE(content.activeSelf());
    // The start scale and position apply at once, before a frame has passed, so the frame does not
    // flash at full size.
    EXPECT_EQ(frame.scale, (Vec2{0.1F, 0.1F}));
    EXPECT_EQ(frame.worldPosition(), from.worldPosition());
    app.stepSeconds(0.25);
    EXPECT_EQ(frame.scale, (Vec2{1.0F, 1.0F}));
    EXPECT_LT(distance(frame.worldPosition(), to.worldPosition()), 0.01F);

    bool closed = false;
    motion().close(parts(), [&closed] { closed = true; });
    // The closing is sampled at 0.1 s, while it still shrinks, and then at 0.1 + 0.15 = 0.25 s,
    // when it is done and the callback has run.
    app.stepSeconds(0.1);
    EXPECT_TRUE(backdrop.activeSelf()) << "shown while it shrinks";
    EXPECT_FALSE(closed);
    app.stepSeconds(0.15);
    EXPECT_FALSE(backdrop.activeSelf());
    EXPECT_FALSE(content.activeSelf());
    EXPECT_TRUE(closed);
    EXPECT_NEAR(frame.scale.x, 0.1F, 1e-5F);
    EXPECT_LT(distance(frame.worldPosition(), from.worldPosition()), 0.01F);
}

TEST_F(PanelMotionTest, APanelWithoutItsMarkersNeitherOpensNorCloses) {
    PanelParts noMarker = parts();
    noMarker.finalPos = nullptr;
    motion().open(noMarker);
    EXPECT_FALSE(backdrop.activeSelf());
    // The scale is still the untouched 1.0. An opening that had begun would have set it to 0.1.
    EXPECT_EQ(frame.scale, (Vec2{1.0F, 1.0F}));
    backdrop.setActive(true);
    noMarker.initPos = nullptr;
    motion().close(noMarker);
    app.stepSeconds(0.3);
    EXPECT_TRUE(backdrop.activeSelf());
}

TEST(AudioSwitch, OnlyAStoredOneIsOff) {
    struct Case {
        std::optional<int> stored;
        bool off;
    };
    // Only exactly 1 switches off. A missing key, 0 and even 2 leave the sound on, with the slider
    // at 0.
    for (const Case c : {Case{std::nullopt, false}, Case{0, false}, Case{1, true}, Case{2, false}}) {
        Headless app;
        MemorySettings store;
        if (c.stored) store.setInt("Music", *c.stored);
        SceneObject& o = app.runtime().create("Switch");
        auto& slider = o.add<Slider>();
        auto& source = o.add<AudioSource>();
        SceneObject& on = app.runtime().create("On");
        const AudioSwitch music{"Music", &slider, &on, &source};
        restoreSwitch(store, music);
        const std::string label = c.stored ? std::to_string(*c.stored) : "none";
        EXPECT_EQ(slider.value(), c.off ? 1.0F : 0.0F) << label;
        EXPECT_EQ(on.activeSelf(), !c.off) << label;
        EXPECT_EQ(source.mute(), c.off) << label;
        EXPECT_EQ(store.hasKey("Music"), c.stored.has_value()) << "restoring stores nothing";
    }
}

TEST(AudioSwitch, AChangeShowsMutesAndStoresTheWholeValue) {
    Headless app;
    MemorySettings store;
    SceneObject& on = app.runtime().create("On");
    auto& source = app.runtime().create("Music").add<AudioSource>();
    const AudioSwitch music{"Music", nullptr, &on, &source};
    changeSwitch(store, music, 1.0F);
    EXPECT_FALSE(on.activeSelf());
    EXPECT_TRUE(source.mute());
    // The fallback of -1 is neither of the stored values, so a key that was not written cannot
    // pass for one.
    EXPECT_EQ(store.getInt("Music", -1), 1);
    // The fraction is dropped, not rounded: rounding 0.6 would give 1 and leave the source muted.
    changeSwitch(store, music, 0.6F);  // cut to 0
    EXPECT_TRUE(on.activeSelf());
    EXPECT_FALSE(source.mute());
    EXPECT_EQ(store.getInt("Music", -1), 0);
    const AudioSwitch sound{"Sound", nullptr, nullptr, nullptr};
    changeSwitch(store, sound, 1.0F);  // no label, no source: only stored
    EXPECT_EQ(store.getInt("Sound", -1), 1);
}

}  // namespace
}  // namespace mill
