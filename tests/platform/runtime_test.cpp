/*
 * Pins down the frame loop and scene handling of the runtime: the order of lifecycle calls, fixed
 * steps, scene switches, object lookup, placement, drawing and what happens when game code throws
 * or destroys things. Most tests attach a Recorder to named objects, run frames through the
 * headless app and compare the shared call list with the exact sequence expected. Those sequences
 * show a frame's order: pending starts come first, then the updates, then a requested scene
 * switch. Tests that compare whole lists set fixedDeltaTime to zero, which keeps fixed steps out
 * of them.
 */
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace mill {
namespace {

using Calls = std::vector<std::string>;

// Writes "<name>.<call>" for every lifecycle call.
class Recorder : public Behaviour {
public:
    Recorder(Calls& calls, std::string name) : calls_(calls), name_(std::move(name)) {}
    void awake() override { note("awake"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void fixedUpdate() override { note("fixed"); }
    void onDestroy() override { note("destroy"); }

private:
    void note(const char* call) { calls_.push_back(name_ + "." + call); }
    // Held by reference, so tests declare their Calls before the Headless app; the app and its
    // recorders are then destroyed first.
    Calls& calls_;
    std::string name_;
};

// A scene singleton reached through a static weak handle.
class Manager : public Behaviour {
public:
    // Static, so it outlasts a single app and carries over between tests in the same process.
    // Being weak, it reads as empty once its target is destroyed and does not keep that target
    // alive.
    static inline Ref<Manager> manager;
    void awake() override {
        // The first living instance keeps the place; a later one takes it only when the handle
        // reads as empty.
        if (!manager) manager = this;
    }
};

TEST(Runtime, LifecycleCallsComeInCreationOrder) {
    Calls calls;
    Headless app;
    app.runtime().time().fixedDeltaTime = 0.0F;  // no fixed steps here
    app.runtime().registerScene("One", [&](Runtime& rt) {
        rt.create("A").add<Recorder>(calls, "a");
        rt.create("B").add<Recorder>(calls, "b");
        EXPECT_TRUE(calls.empty()) << "awake waits until the scene is built";
    });
    // Called outside a frame, so the scene is built and its objects are awake before this returns.
    app.runtime().loadScene("One");
    EXPECT_EQ(calls, (Calls{"a.awake", "b.awake"}));
    app.step(2);
    // Both starts run before the first update, and the second frame has no starts left to run.
    EXPECT_EQ(calls,
              (Calls{"a.awake", "b.awake", "a.start", "b.start", "a.update", "b.update", "a.update", "b.update"}));

    calls.clear();
    // Outside a frame, destruction takes effect at once: onDestroy has run and the name is gone
    // before the next step.
    app.runtime().destroy(*app.runtime().find("A"));
    EXPECT_EQ(calls, (Calls{"a.destroy"}));
    EXPECT_EQ(app.runtime().find("A"), nullptr);
    app.step();
    EXPECT_EQ(calls, (Calls{"a.destroy", "b.update"}));
}

TEST(Runtime, HiddenAndDisabledBehavioursWaitForTheirStart) {
    Calls calls;
    Headless app;
    app.runtime().time().fixedDeltaTime = 0.0F;
    auto& parent = app.runtime().create("Parent");
    parent.createChild("Child").add<Recorder>(calls, "c");
    parent.setActive(false);
    app.step();
    // Awake does not depend on being active, but start and update do, and hiding the parent is
    // enough to hold back the child's.
    EXPECT_EQ(calls, (Calls{"c.awake"}));
    parent.setActive(true);
    app.step();
    EXPECT_EQ(calls, (Calls{"c.awake", "c.start", "c.update"}));
}

TEST(Runtime, FixedStepsComeFromAnAccumulatorOfGameTime) {
    Calls calls;
    Headless app(0.05F);
    app.runtime().time().fixedDeltaTime = 0.02F;
    app.runtime().create("A").add<Recorder>(calls, "a");
    // The first frame's 0.05 s covers two steps of 0.02 s and leaves 0.01 s; the second brings
    // that to 0.06 s and covers three more.
    app.step(2);  // 0.1 s: five fixed steps
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.fixed"), 5);
    // A zero time scale adds no game time, so the accumulator yields no more steps, while updates
    // go on: 2 frames before plus 3 now make 5.
    app.runtime().time().timeScale = 0.0F;
    app.step(3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.fixed"), 5);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.update"), 5);
}

TEST(Runtime, SceneLoadTakesEffectAtTheEndOfTheFrameAndKeepsSurvivors) {
    Calls calls;
    Headless app;
    app.runtime().time().fixedDeltaTime = 0.0F;
    app.runtime().registerScene("Menu", [&](Runtime& rt) {
        rt.create("Menu").add<Recorder>(calls, "menu");
        auto& keeper = rt.create("Session");
        keeper.add<Recorder>(calls, "session");
        // Takes the object out of the scene's own set, so the switch to Game below neither
        // destroys it nor wakes it a second time.
        rt.keepAcrossLoads(keeper);
    });
    app.runtime().registerScene("Game", [&](Runtime& rt) { rt.create("Board").add<Recorder>(calls, "board"); });
    app.runtime().loadScene("Menu");
    app.step();
    EXPECT_EQ(app.runtime().activeScene(), "Menu");

    // Requested during an update: the frame's updates still run, then the switch.
    struct Loader : Behaviour {
        // Asking from inside an update must not tear down the scene at once, since this behaviour
        // and its object are still in use.
        void update() override { runtime().loadScene("Game"); }
    };
    auto& loader = app.runtime().find("Menu")->add<Loader>();
    (void)loader;
    // Drops the calls of the first load and frame, so the list below holds just the frame in which
    // the switch happens.
    calls.clear();
    app.step();
    EXPECT_EQ(app.runtime().activeScene(), "Game");
    // Session still gets its update after the request was made. The old scene is then destroyed
    // before the new one wakes, and session.destroy is absent because the object survives.
    EXPECT_EQ(calls, (Calls{"menu.update", "session.update", "menu.destroy", "board.awake"}));
    EXPECT_NE(app.runtime().find("Session"), nullptr);
    EXPECT_EQ(app.runtime().find("Menu"), nullptr);

    calls.clear();
    app.step();
    // The new scene's start waits for the next frame and comes before all updates there. Session
    // is updated ahead of Board because it is the older object.
    EXPECT_EQ(calls, (Calls{"board.start", "session.update", "board.update"}));
}

TEST(Runtime, StaticInstanceFromAnUnloadedSceneReadsAsNone) {
    Headless app;
    app.runtime().registerScene("Game", [](Runtime& rt) { rt.create("Manager").add<Manager>(); });
    app.runtime().registerScene("Menu", [](Runtime& rt) { rt.create("Menu"); });
    app.runtime().loadScene("Game");
    // Used just for the null check: the object behind this raw pointer is gone after the next
    // load.
    Manager* first = Manager::manager.get();
    ASSERT_NE(first, nullptr);
    app.runtime().loadScene("Menu");
    EXPECT_FALSE(Manager::manager);
    app.runtime().loadScene("Game");
    ASSERT_TRUE(Manager::manager) << "the new scene's instance takes the empty place";
    // Compares with the object found in the current scene, not with the old pointer, since a new
    // instance could get the same address.
    EXPECT_EQ(&Manager::manager->object(), app.runtime().find("Manager"));
}

TEST(Runtime, UnknownSceneIsLoggedAndChangesNothing) {
    Headless app;
    app.runtime().registerScene("Menu", [](Runtime& rt) { rt.create("Menu"); });
    app.runtime().loadScene("Menu");
    // The name is looked up before anything is torn down, so a wrong one leaves the running scene
    // as it was.
    app.runtime().loadScene("Nowhere");
    EXPECT_EQ(app.runtime().activeScene(), "Menu");
    EXPECT_NE(app.runtime().find("Menu"), nullptr);
    EXPECT_TRUE(app.log().contains("Nowhere"));
}

TEST(Runtime, ObjectsAreFoundByNameOrPathAndPlacedThroughTheirParents) {
    Headless app;
    auto& canvas = app.runtime().create("Canvas");
    canvas.position = {360, 640};
    canvas.scale = {2, 2};
    auto& panel = canvas.createChild("Panel");
    panel.position = {10, -20};
    auto& ok = panel.createChild("Ok");
    ok.position = {5, 0};
    // A full path, a bare name and a path relative to an ancestor lead to the same object, while a
    // path with one unknown part yields null.
    EXPECT_EQ(app.runtime().find("Canvas/Panel/Ok"), &ok);
    EXPECT_EQ(app.runtime().find("Ok"), &ok);
    EXPECT_EQ(canvas.find("Panel/Ok"), &ok);
    EXPECT_EQ(app.runtime().find("Canvas/Missing"), nullptr);
    EXPECT_EQ(ok.path(), "Canvas/Panel/Ok");
    // The canvas scale applies to the offsets of everything below it: x is 360 + 2 * (10 + 5) =
    // 390 and y is 640 + 2 * (-20 + 0) = 600.
    EXPECT_EQ(ok.worldPosition(), (Vec2{390, 600}));
    ok.setWorldPosition({360, 640});
    // The target equals the canvas origin, so the local position has to cancel the panel's offset
    // of (10, -20).
    EXPECT_EQ(ok.position, (Vec2{-10, 20}));
}

TEST(Runtime, DrawPassShowsVisibleObjectsWithTheirAlpha) {
    Headless app;
    auto& group = app.runtime().create("Group");
    group.alpha = 0.5F;
    auto& label = group.createChild("Label");
    label.size = {200, 60};
    label.visual.text = "Hello";
    auto& hidden = app.runtime().create("Hidden");
    hidden.visual.text = "Secret";
    hidden.setActive(false);
    app.step();
    EXPECT_TRUE(app.showsText("Hello"));
    EXPECT_FALSE(app.showsText("Secret"));
    const auto& commands = app.backend().recordedCommands();
    const auto text = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.text == "Hello"; });
    ASSERT_NE(text, commands.end());
    // The label inherits the group's alpha: 0.5 * 255 = 127.5, rounded up to 128.
    EXPECT_EQ(text->color.a, 128);
    group.alpha = 0.0F;
    app.step();
    EXPECT_FALSE(app.showsText("Hello"));
    EXPECT_FALSE(app.isShown("Group/Label"));
}

}  // namespace
}  // namespace mill

namespace mill {
namespace {

TEST(DrawPass, DrawsParentsBeforeChildrenInSiblingOrderAtTheirPlaces) {
    Headless app;
    auto& board = app.runtime().create("Board");
    board.position = {360, 640};
    board.size = {600, 600};
    board.visual.shape = Visual::Shape::Rect;
    board.visual.cornerRadius = 24;
    board.visual.fill = Color{200, 160, 110, 255};
    auto& stone = board.createChild("Stone");
    stone.position = {100, 0};
    stone.size = {60, 60};
    stone.scale = {0.5F, 0.5F};
    stone.visual.shape = Visual::Shape::Circle;
    stone.visual.fill = Color{220, 40, 40, 255};
    auto& icon = board.createChild("Icon");
    icon.size = {64, 64};
    icon.visual.shape = Visual::Shape::Image;
    icon.visual.image = "coin.png";
    // The width shrinks by the cosine of the turn: 64 * cos(60°) = 32.
    icon.rotation.y = 60;  // turned half away: half as wide
    auto& ring = board.createChild("Ring");
    ring.visual.shape = Visual::Shape::Circle;
    // Without an enabled visual the ring adds no command, which leaves Clear, board, stone and
    // icon.
    ring.visual.enabled = false;
    app.step();

    using K = DrawCommand::Kind;
    const auto& c = app.backend().recordedCommands();
    ASSERT_EQ(c.size(), 4U);
    EXPECT_EQ(c[0].kind, K::Clear);
    EXPECT_EQ(c[1].kind, K::FillRoundRect);
    // Position is the centre and the box starts at the top left corner: 360 - 300 = 60 and 640 -
    // 300 = 340.
    EXPECT_EQ(c[1].box, (Rect{60, 340, 600, 600}));
    EXPECT_EQ(c[2].kind, K::FillCircle);
    // The stone's centre is (460, 640) and half scale makes it 30 wide, so the box starts at 460 -
    // 15 = 445 and 640 - 15 = 625.
    EXPECT_EQ(c[2].box, (Rect{445, 625, 30, 30}));
    EXPECT_EQ(c[3].kind, K::Image);
    EXPECT_EQ(c[3].text, "coin.png");
    // The width comes from a cosine in floating point, so it is compared with a tolerance.
    EXPECT_NEAR(c[3].box.w, 32.0F, 1e-3F);
}

}  // namespace
}  // namespace mill

namespace mill {
namespace {

TEST(Runtime, AnErrorInGameCodeIsLoggedAndTheFrameGoesOn) {
    struct Faulty : Behaviour {
        void update() override { throw std::runtime_error("bad stored value"); }
    };
    Calls calls;
    Headless app;
    app.runtime().time().fixedDeltaTime = 0.0F;
    app.runtime().create("Faulty").add<Faulty>();
    app.runtime().create("Next").add<Recorder>(calls, "next");
    app.step();
    EXPECT_TRUE(app.log().contains("bad stored value"));
    // The exception is caught around the single behaviour, so the object after the faulty one gets
    // its whole first frame.
    EXPECT_EQ(calls, (Calls{"next.awake", "next.start", "next.update"}));
}

}  // namespace
}  // namespace mill

namespace mill {
namespace {

TEST(Runtime, OnDestroyMayDestroyAndCreateObjectsItself) {
    struct Cleaner : Behaviour {
        void onDestroy() override {
            // Has to do nothing: a second run of onDestroy would leave an extra object behind and
            // break the root count below.
            runtime().destroy(object());  // again, from inside its own destruction
            if (auto* c = object().child("Child")) runtime().destroy(*c);
            runtime().create("Left behind").add<Manager>();
        }
    };
    Headless app;
    auto& o = app.runtime().create("Cleaner");
    o.createChild("Child").add<Cleaner>();
    o.add<Cleaner>();
    app.runtime().destroy(o);
    app.step(2);
    EXPECT_EQ(app.runtime().find("Cleaner"), nullptr);
    // Parent and child each run onDestroy once and each leave one new root, while Cleaner itself
    // is gone: 2 in total.
    EXPECT_EQ(app.runtime().roots().size(), 2U);
}

}  // namespace
}  // namespace mill

namespace mill {
namespace {

// A tool running headless keeps its console: the lines reach the sink in place.
TEST(Headless, PassesLogLinesOnOnlyWhenAsked) {
    for (const bool forward : {false, true}) {
        SCOPED_TRACE(forward);
        // Installed before the app, so it stands for the sink already in place when the app starts
        // capturing.
        log::Capture console;
        Headless app(1.0F / 60.0F, forward);
        log::error("Settings are kept in memory for this run only");
        EXPECT_TRUE(app.log().contains("kept in memory"));
        // The app's own log has the line in both rounds; the outer sink gets it just when
        // forwarding is on.
        EXPECT_EQ(console.contains("kept in memory"), forward);
    }
}

}  // namespace
}  // namespace mill
