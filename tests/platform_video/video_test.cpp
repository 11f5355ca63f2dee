/*
 * Decodes the splash clip and plays it at three levels: the decoder alone, the player on a clock
 * moved by hand, and the backend driven by the runtime's frame loop. Time moves by the seconds
 * passed in, not by a real clock, so the picture due can be worked out exactly. Picture numbers
 * are compared as differences from the first serial after play().
 */
#include "platform/video/ffmpeg_video_player.h"
#include "platform/video/video_backend.h"
#include "platform/video/video_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "log/log.h"
#include "platform/headless.h"

namespace mill {
namespace {

const std::string kClip = std::string(MILL_ASSETS) + "/video/splash0.mp4";

TEST(VideoDecoder, TheSplashClipDecodesToEveryPictureAtItsSize) {
    auto decoder = VideoDecoder::open(kClip);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->width(), 360);
    EXPECT_EQ(decoder->height(), 640);
    VideoFrame frame;
    int count = 0;
    // Below zero, so that a first picture at 0 s also counts as later.
    double last = -1.0;
    std::vector<std::uint8_t> atOneSecond;
    while (decoder->next(frame)) {
        // Counting from 0 at 25 pictures a second, picture 25 is due at 1.0 s.
        if (count == 25) atOneSecond = frame.rgba;
        ASSERT_EQ(frame.width, 360);
        ASSERT_EQ(frame.height, 640);
        ASSERT_EQ(frame.rgba.size(), 360U * 640U * 4U);
        EXPECT_GT(frame.seconds, last) << "pictures come in time order";
        last = frame.seconds;
        ++count;
    }
    EXPECT_EQ(count, 75) << "3 seconds at 25 frames per second";
    // After the fade-in the ground is the title card's night blue (a corner pixel, opaque).
    ASSERT_FALSE(atOneSecond.empty());
    // Each pixel takes four bytes, so this is the red and the next the blue of pixel 5 in the top
    // row. The tolerance of 10 allows for lossy compression.
    EXPECT_NEAR(atOneSecond[4 * 5 + 0], 0x1c, 10);
    EXPECT_NEAR(atOneSecond[4 * 5 + 2], 0x46, 10);
    EXPECT_EQ(atOneSecond[3], 255);
}

TEST(FfmpegVideoPlayer, PlaysForTheClipsLengthAndShowsThePictureDue) {
    FfmpegVideoPlayer player;
    player.play(kClip);
    ASSERT_TRUE(player.isPlaying());
    ASSERT_TRUE(player.frame());
    const auto first = player.frameSerial();
    player.advance(1.0);
    EXPECT_NEAR(player.frame()->seconds, 1.0, 0.05);
    EXPECT_EQ(player.frameSerial(), first + 25);
    // 2.9 s of the 3 s clip have passed here, and 3.1 s after the next step.
    player.advance(1.9);
    EXPECT_TRUE(player.isPlaying()) << "the last picture is still on screen";
    player.advance(0.2);
    EXPECT_FALSE(player.isPlaying());
    player.play(kClip);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
}

TEST(FfmpegVideoPlayer, AMissingOrCorruptClipIsLoggedAndDoesNotPlay) {
    const auto corrupt = std::filesystem::temp_directory_path() / "mill_corrupt_clip.mp4";
    {
        std::ofstream out(corrupt, std::ios::binary);
        out << "\x00\x00\x00\x18"
               "ftypmp42 this is not a video at all";
    }
    for (const std::string& clip : {std::string("/nonexistent/splash.mp4"), corrupt.string()}) {
        log::Capture log;
        FfmpegVideoPlayer player;
        player.play(clip);
        EXPECT_FALSE(player.isPlaying()) << clip;
        EXPECT_FALSE(player.frame());
        EXPECT_TRUE(log.contains(clip, log::Level::Error)) << clip;
    }
}

TEST(VideoBackend, PlaysClipsOnTheFrameLoopsClock) {
    HeadlessBackend inner;
    VideoBackend backend(inner);
    Runtime runtime(backend);
    runtime.video().play(kClip);
    const auto first = backend.player().frameSerial();
    for (int i = 0; i < 10; ++i) runtime.frame(0.1F);
    EXPECT_EQ(backend.player().frameSerial(), first + 25) << "one second of pictures";
    EXPECT_EQ(inner.framesPresented(), 10);
    EXPECT_TRUE(runtime.video().isPlaying());
    // 31 steps of 0.1 s in all make 3.1 s, past the clip's end.
    for (int i = 0; i < 21; ++i) runtime.frame(0.1F);
    EXPECT_FALSE(runtime.video().isPlaying());
}

}  // namespace
}  // namespace mill
