/*
 * Plays the splash scene through to the menu, or cuts it short with a press, and checks which
 * clips were started and when the scene changes. The fixture runs on the headless app, where clip
 * lengths are set by hand and no file is decoded. The last two tests put the real video backend
 * around a headless one and drive the runtime frame by frame themselves. Both ways register the
 * same splash builder and a stub menu through one helper, so reaching the scene named Menu is the
 * sign that the splash is over.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/splash_scene.h"
#include "platform/headless.h"
#include "platform/video/video_backend.h"

namespace mill {
namespace {

const std::string kAssets = MILL_ASSETS;
const std::string kClip0 = kAssets + "/video/splash0.mp4";
const std::string kClip1 = kAssets + "/video/splash1.mp4";

void registerScenes(Runtime& runtime, const std::filesystem::path& assets) {
    runtime.registerScene("Splash", [assets](Runtime& rt) { buildSplashScene(rt, assets); });
    runtime.registerScene("Menu", [](Runtime& rt) { rt.create("MenuRoot"); });
}

class Splash : public ::testing::Test {
protected:
    Splash() {
        // The lengths have to be set before the scene loads; 2 s and 3 s put the end of the splash
        // at 5 s, between the checks at 4.8 s and 5.2 s.
        app.video().setLength(kClip0, 2.0);
        app.video().setLength(kClip1, 3.0);
        registerScenes(app.runtime(), kAssets);
        app.runtime().loadScene("Splash");
        app.step();
    }
    Headless app;
};

TEST_F(Splash, WithoutAPressTheMenuComesAfterBothClips) {
    EXPECT_TRUE(app.backend().keepsScreenAwake());
    app.stepSeconds(4.8);
    EXPECT_EQ(app.runtime().activeScene(), "Splash");
    app.stepSeconds(0.4);
    EXPECT_EQ(app.runtime().activeScene(), "Menu");
    EXPECT_EQ(app.video().played(), (std::vector<std::string>{kClip0, kClip1}));
}

TEST_F(Splash, APressDuringTheFirstClipLoadsTheMenuAtOnce) {
    app.stepSeconds(0.5);
    app.tap("Splash");
    EXPECT_EQ(app.runtime().activeScene(), "Menu");
    EXPECT_EQ(app.video().played(), (std::vector<std::string>{kClip0})) << "the second clip is skipped too";
    EXPECT_FALSE(app.video().isPlaying());
}

TEST_F(Splash, APressDuringTheLastClipLoadsTheMenuAtOnce) {
    // At 2.5 s the first clip of 2 s is over and the second has run for half a second.
    app.stepSeconds(2.5);
    ASSERT_EQ(app.video().played().size(), 2U);
    app.tap("Splash");
    EXPECT_EQ(app.runtime().activeScene(), "Menu");
    EXPECT_FALSE(app.video().isPlaying()) << "the clip ends with the splash";
}

// With the real decoder: a missing and a corrupt clip are logged and the menu still comes.
TEST(SplashWithFfmpeg, BrokenClipsAreLoggedAndTheMenuFollows) {
    const auto folder = std::filesystem::temp_directory_path() / "mill_broken_assets";
    std::filesystem::create_directories(folder / "video");
    // The folder outlives a test run, so a leftover first clip is removed to make sure that it is
    // missing.
    std::filesystem::remove(folder / "video" / "splash0.mp4");
    std::ofstream(folder / "video" / "splash1.mp4") << "not a video";
    log::Capture log;
    HeadlessBackend inner;
    VideoBackend backend(inner);
    Runtime runtime(backend);
    registerScenes(runtime, folder);
    runtime.loadScene("Splash");
    // The bound of 200 frames, under 7 s of game time, turns a splash that never ends into a
    // failure instead of a hang.
    for (int i = 0; i < 200 && runtime.activeScene() != "Menu"; ++i) runtime.frame(1.0F / 30.0F);
    EXPECT_EQ(runtime.activeScene(), "Menu");
    EXPECT_TRUE(log.contains("splash0.mp4"));
    EXPECT_TRUE(log.contains("Splash clip did not play: " + (folder / "video" / "splash1.mp4").string()));
}

TEST(SplashWithFfmpeg, TheCommittedClipsPlayThroughToTheMenu) {
    HeadlessBackend inner;
    VideoBackend backend(inner);
    Runtime runtime(backend);
    registerScenes(runtime, kAssets);
    runtime.loadScene("Splash");
    int frames = 0;
    for (; frames < 400 && runtime.activeScene() != "Menu"; ++frames) runtime.frame(1.0F / 25.0F);
    EXPECT_EQ(runtime.activeScene(), "Menu");
    EXPECT_NEAR(frames, 150, 6) << "two clips of 3 seconds at 25 frames per second";
    // Nearly all of the 150 pictures must have been decoded, so a splash that merely waited out
    // the time would not pass.
    EXPECT_GT(backend.player().frameSerial(), 145U);
}

}  // namespace
}  // namespace mill
