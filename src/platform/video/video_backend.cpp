/*
 * Passes time on to the wrapped back end and the player, and draws the playing clip as part of
 * each clear. The picture lives in one canvas image, made again when the clip's size changes and
 * refilled only when the player's frame serial has moved.
 */
#include "platform/video/video_backend.h"

#include "log/log.h"

namespace mill {

void VideoBackend::advance(float seconds) {
    inner_.advance(seconds);
    player_.advance(static_cast<double>(seconds));
}

void VideoBackend::VideoCanvas::clear(Color color) {
    inner().clear(color);
    owner_.showPicture(inner());
}

void VideoBackend::showPicture(Canvas& canvas) {
    const VideoFrame* frame = player_.isPlaying() ? player_.frame() : nullptr;
    if (!frame) return;
    if (!picture_ || pictureWidth_ != frame->width || pictureHeight_ != frame->height) {
        picture_ = canvas.createImage(frame->width, frame->height);
        pictureWidth_ = frame->width;
        pictureHeight_ = frame->height;
        // A shown picture has a serial of at least 1, so 0 forces an upload into the new image.
        shownSerial_ = 0;
        if (!picture_ && !warned_) log::info("Video pictures cannot be shown on this canvas: the clips play unseen");
        warned_ = !picture_;
    }
    if (!picture_) return;
    if (player_.frameSerial() != shownSerial_) {
        canvas.updateImage(picture_, frame->rgba.data(), frame->width * 4);
        shownSerial_ = player_.frameSerial();
    }
    canvas.image(picture_, {0.0F, 0.0F, kLogicalWidth, kLogicalHeight});
}

}  // namespace mill
