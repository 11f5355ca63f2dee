/*
 * Plays a clip by keeping one decoded frame waiting in upcoming_, so that advance() can compare
 * its time with the clock before the picture is shown.
 */
#include "platform/video/ffmpeg_video_player.h"

#include "log/log.h"

namespace mill {

FfmpegVideoPlayer::FfmpegVideoPlayer() = default;
FfmpegVideoPlayer::~FfmpegVideoPlayer() = default;

void FfmpegVideoPlayer::play(const std::string& clip) {
    stop();
    decoder_ = VideoDecoder::open(clip);
    if (!decoder_) return;
    VideoFrame first;
    if (!decoder_->next(first)) {
        log::error("Video clip has no picture: " + clip);
        decoder_.reset();
        return;
    }
    clock_ = first.seconds;
    show(first);
    upcoming_.emplace();
    if (!decoder_->next(*upcoming_)) upcoming_.reset();
}

void FfmpegVideoPlayer::stop() {
    decoder_.reset();
    upcoming_.reset();
}

void FfmpegVideoPlayer::advance(double seconds) {
    if (!decoder_) return;
    clock_ += seconds;
    while (upcoming_ && upcoming_->seconds <= clock_) {
        // Measured before show() replaces shown_: pictures at 1.00 and 1.04 give 0.04 s, which is
        // how long the last one stays.
        const double gap = upcoming_->seconds - shown_->seconds;
        if (gap > 0.0) frameLength_ = gap;
        show(*upcoming_);
        if (!decoder_->next(*upcoming_)) upcoming_.reset();
    }
    if (!upcoming_ && clock_ >= shown_->seconds + frameLength_) stop();
}

void FfmpegVideoPlayer::show(VideoFrame& frame) {
    // The swap hands the old pixel buffer to the caller's frame, whose storage the next decode can
    // reuse.
    if (shown_)
        std::swap(*shown_, frame);
    else
        shown_ = std::move(frame);
    ++serial_;
}

}  // namespace mill
