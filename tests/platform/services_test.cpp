/*
 * Covers the random sources and the device services a headless run stands in for. The random test
 * relies on seeding to compare two runs of draws; the device test calls the runtime's services and
 * reads their effect from the backend, the log or a written file.
 */
#include "platform/headless.h"
#include "platform/random.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mill {
namespace {

TEST(RandomSources, RangesExcludeTheUpperBoundAndSeedsRepeat) {
    Random::seed(7);
    std::vector<int> first;
    for (int i = 0; i < 200; ++i) {
        const int v = Random::range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        first.push_back(v);
    }
    Random::seed(7);
    for (int v : first) EXPECT_EQ(Random::range(0, 3), v);
    EXPECT_EQ(Random::range(5, 5), 5) << "an empty range gives its lower bound";

    ClockRandom::seedForTests(42);
    ClockRandom a, b;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.next(0, 2), b.next(0, 2));
    // The seed is static state, so it is cleared here to keep later tests in this process from
    // inheriting it.
    ClockRandom::seedForTests(std::nullopt);
}

TEST(HeadlessDevice, RecordsVibrationKeepAwakeVideoCaptureAndQuit) {
    Headless app;
    Runtime& rt = app.runtime();
    EXPECT_EQ(rt.platform(), PlatformKind::Other);
    rt.vibrate();
    EXPECT_EQ(app.backend().vibrations(), 1);
    EXPECT_TRUE(app.log().contains("no haptic device", log::Level::Info));
    rt.keepScreenAwake(true);
    EXPECT_TRUE(app.backend().keepsScreenAwake());

    // The test states the clip's length, so playback ends by stepped time: 0.5 s of frames finish
    // a 0.5 s clip.
    app.video().setLength("splash.mp4", 0.5);
    rt.video().play("splash.mp4");
    EXPECT_TRUE(rt.video().isPlaying());
    app.stepSeconds(0.5);
    EXPECT_FALSE(rt.video().isPlaying());

    const auto png = std::filesystem::temp_directory_path() / "mill_headless_capture.png";
    app.step();
    ASSERT_TRUE(rt.captureScreen(png));
    std::ifstream in(png, std::ios::binary);
    std::string magic(8, '\0');
    in.read(magic.data(), 8);
    // The fixed eight bytes that open a PNG file, which shows that an encoded image was written.
    EXPECT_EQ(magic, "\x89PNG\r\n\x1A\n");

    app.backend().queue({InputEvent::Kind::Quit, {}, 0, Key::Back, {}});
    // The queued event takes effect when a frame processes input, so the request shows after a
    // step.
    app.step();
    EXPECT_TRUE(rt.quitRequested());
}

}  // namespace
}  // namespace mill
