// The runtime's video player over FFmpeg: a clip is decoded frame by frame as
// the frame loop advances its clock; the picture due now is kept for drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/video/video_decoder.h"

namespace mill {

class FfmpegVideoPlayer final : public VideoPlayer {
public:
    FfmpegVideoPlayer();
    ~FfmpegVideoPlayer() override;

    // Starts `clip`; a clip that cannot be opened or has no picture is logged
    // and leaves the player stopped.
    void play(const std::string& clip) override;
    void stop() override;
    bool isPlaying() const override { return decoder_ != nullptr; }

    // Moves the clip on by `seconds`; the clip stops after its last picture has been shown for its time.
    void advance(double seconds);
    // The picture due now (the last one shown once stopped), if any.
    const VideoFrame* frame() const { return shown_ ? &*shown_ : nullptr; }
    // Grows by one whenever frame() changes.
    std::uint64_t frameSerial() const { return serial_; }

private:
    void show(VideoFrame& frame);

    std::unique_ptr<VideoDecoder> decoder_;
    std::optional<VideoFrame> shown_;
    std::optional<VideoFrame> upcoming_;
    double clock_ = 0.0;
    double frameLength_ = 0.04;  // how long the last picture stays (the previous gap)
    std::uint64_t serial_ = 0;
};

}  // namespace mill
