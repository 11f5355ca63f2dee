/*
 * Checks how taps, drags, keys and typed text reach scene objects and controls, and how audio
 * sources drive the audio device, all without a window. The input tests share a fixture: they
 * place objects in its runtime, send input through the headless app and read back what the
 * callbacks recorded. Objects overlap in drawing order, so creation order and moveToFront decide
 * which one a tap meets. The audio test builds its own app and reads the clips and music that app
 * reports.
 */
#include "platform/audio.h"
#include "platform/controls.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mill {
namespace {

// Notes which object was pressed.
class Tappable : public Behaviour {
public:
    explicit Tappable(std::vector<std::string>& taps) : taps_(taps) {}
    void onPointerDown(const PointerEvent&) override { taps_.push_back(object().name); }

private:
    std::vector<std::string>& taps_;
};

struct Taps : ::testing::Test {
    Headless app;
    // Declared after app and so destroyed before it, while Tappables in the runtime still refer to
    // it. Tappable must therefore not write here from onDestroy.
    std::vector<std::string> taps;

    SceneObject& point(const std::string& name, Vec2 at, float radius) {
        auto& o = app.runtime().create(name);
        o.position = at;
        o.tap = TapArea::circle(radius);
        o.add<Tappable>(taps);
        return o;
    }
};

TEST_F(Taps, TheTopmostTapAreaWinsAndDisabledAreasLetTapsThrough) {
    auto& below = point("Point", {100, 100}, 40);
    auto& above = point("Stone", {110, 100}, 30);
    // Inside both circles; the stone was created later, so it lies in front and takes the tap
    // alone.
    app.tapAt({105, 100});
    // 35 units from the point's centre, within its radius of 40, but 45 from the stone's, beyond
    // 30.
    app.tapAt({65, 100});   // only the point's circle
    app.tapAt({300, 300});  // nothing
    EXPECT_EQ(taps, (std::vector<std::string>{"Stone", "Point"}));
    above.tap.enabled = false;
    app.tap("Stone");
    EXPECT_EQ(taps.back(), "Point");
    below.moveToFront();
    above.tap.enabled = true;
    app.tapAt({105, 100});
    EXPECT_EQ(taps.back(), "Point") << "drawn last is on top";
}

TEST_F(Taps, ABackdropBlocksWhatLiesBeneathWhileShown) {
    point("Point", {100, 100}, 40);
    auto& backdrop = app.runtime().create("BG_2D");
    makeBackdrop(backdrop);
    // The backdrop was created after the point, so it lies in front and swallows the tap.
    app.tap("Point");
    EXPECT_TRUE(taps.empty());
    backdrop.setActive(false);
    app.tap("Point");
    EXPECT_EQ(taps, (std::vector<std::string>{"Point"}));
}

TEST_F(Taps, AButtonClicksOnlyWhenInteractable) {
    auto& o = app.runtime().create("Ok");
    o.position = {360, 640};
    o.size = {200, 80};
    auto& button = o.add<Button>();
    int clicks = 0;
    button.onClick.subscribe([&] { ++clicks; });
    app.tap("Ok");
    EXPECT_EQ(clicks, 1);
    button.interactable = false;
    app.tap("Ok");
    // A disabled button refuses a direct click() as well as a tap, so the count stays at 1.
    button.click();
    EXPECT_EQ(clicks, 1);
    // Under goes to the front first and the button then passes it, which leaves Under directly
    // behind the button at the same place.
    point("Under", {360, 640}, 30).moveToFront();
    o.moveToFront();
    app.tap("Ok");
    EXPECT_TRUE(taps.empty()) << "a disabled button still covers what lies beneath";
    // A press that leaves the button before release does not click.
    button.interactable = true;
    // The button spans x 260 to 460 and y 600 to 680, so the press lands inside and the release
    // outside.
    app.drag({360, 640}, {700, 1200});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Taps, SliderFollowsDragsUnlessDraggingIsOff) {
    auto& o = app.runtime().create("Slider");
    o.position = {360, 640};
    o.size = {440, 40};  // knob radius 20: the track runs from x 160 to 560
    auto& slider = o.add<Slider>();
    std::vector<float> changes;
    slider.onValueChanged.subscribe([&](float v) { changes.push_back(v); });
    // The value is (x - 160) / 400: the press at 200 reports 0.1 and the end at 560 reports 1.0.
    app.drag({200, 640}, {560, 640});
    EXPECT_FLOAT_EQ(slider.value(), 1.0F);
    EXPECT_EQ(changes, (std::vector<float>{0.1F, 1.0F}));
    slider.draggable = false;
    // The left end of the track would give 0 if the slider still followed the pointer.
    app.tapAt({160, 640});
    EXPECT_FLOAT_EQ(slider.value(), 1.0F);
    // Code can move the slider while dragging is off. The first call goes from 1 to 0 and is the
    // third report; the second changes nothing.
    slider.setValue(0.0F);
    slider.setValue(0.0F);
    EXPECT_EQ(changes.size(), 3U) << "only changes are reported";
}

TEST_F(Taps, ToggleFlipsOnRelease) {
    auto& o = app.runtime().create("Avatar");
    o.position = {100, 100};
    o.size = {80, 40};
    auto& toggle = o.add<Toggle>();
    std::vector<bool> changes;
    toggle.onValueChanged.subscribe([&](bool on) { changes.push_back(on); });
    app.tap("Avatar");
    app.tap("Avatar");
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(Taps, TextFieldTakesTypedTextMasksPasswordsAndEndsOnEnter) {
    auto& o = app.runtime().create("Password");
    o.position = {360, 400};
    o.size = {400, 70};
    auto& field = o.add<TextField>();
    field.placeholder = "Password";
    field.password = true;
    field.characterLimit = 5;
    std::string ended;
    field.onEndEdit.subscribe([&](const std::string& t) { ended = t; });
    // The placeholder is found among what a frame has drawn, so one has to run first.
    app.step();
    EXPECT_TRUE(app.showsText("Password"));
    app.type("ignored");  // not focused
    EXPECT_EQ(field.text(), "");
    app.tap("Password");
    EXPECT_TRUE(app.backend().textInputShown());
    // The literal is split because a hex escape takes in all hex digits that follow, and the c
    // after \xA9 would become part of it.
    app.type(
        "s\xC3\xA9"
        "cret!");
    // Seven characters were typed and the limit keeps the first five, which fill six bytes because
    // the accented letter takes two in UTF-8.
    EXPECT_EQ(field.text(),
              "s\xC3\xA9"
              "cre")
        << "five characters, not bytes";
    app.pressKey(Key::Backspace);
    EXPECT_EQ(field.text(),
              "s\xC3\xA9"
              "cr");
    // One bullet for each of the four characters left, again not for each byte.
    EXPECT_EQ(field.shownText(), "\u2022\u2022\u2022\u2022");
    app.pressKey(Key::Enter);
    EXPECT_EQ(ended,
              "s\xC3\xA9"
              "cr");
    EXPECT_FALSE(field.focused());
    EXPECT_FALSE(app.backend().textInputShown());
}

TEST_F(Taps, BackKeyIsSeenForOneFrame) {
    struct BackWatcher : Behaviour {
        int backs = 0;
        void update() override {
            if (runtime().input().keyDown(Key::Back)) ++backs;
        }
    };
    auto& watcher = app.runtime().create("W").add<BackWatcher>();
    app.pressBack();
    app.step(3);
    // The key counts as down in a single update, although the frames after it run too.
    EXPECT_EQ(watcher.backs, 1);
}

TEST(Audio, MutedSourcesPlayNothingAndMutingMusicKeepsItRunning) {
    Headless app;
    auto& source = app.runtime().create("Audio").add<AudioSource>();
    source.playOneShot("dice.wav");
    source.setMute(true);
    source.playOneShot("slide.wav");
    EXPECT_EQ(app.audio().clips(), (std::vector<std::string>{"dice.wav"}));

    auto& music = app.runtime().create("Music").add<AudioSource>();
    music.clip = "menu.ogg";
    music.loop = true;
    music.play();
    EXPECT_EQ(app.audio().music(), "menu.ogg");
    music.setMute(true);
    // Muting sets the volume to zero instead of stopping the track, so the source still counts as
    // playing.
    EXPECT_EQ(app.audio().musicVolume(), 0.0F);
    EXPECT_TRUE(music.isPlaying());
    app.runtime().destroy(music.object());
    EXPECT_EQ(app.audio().music(), "") << "music ends with its source";
}

}  // namespace
}  // namespace mill
