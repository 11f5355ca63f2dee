// A back end with real video: it wraps another back end (the SDL window or the
// headless one), forwards everything to it, plays clips with the FFmpeg player
// on the frame loop's clock, and shows the picture due over the logical space,
// right after the frame is cleared, so the scene's objects are drawn over it.
#pragma once

#include "platform/backend.h"
#include "platform/video/ffmpeg_video_player.h"

namespace mill {

class VideoBackend final : public Backend {
public:
    explicit VideoBackend(Backend& inner) : inner_(inner), canvas_(*this) {}

    void pollInput(std::vector<InputEvent>& events) override { inner_.pollInput(events); }
    void advance(float seconds) override;
    Canvas& canvas() override {
        target_ = &inner_.canvas();
        return canvas_;
    }
    Canvas& canvasWithin(Rect area) override {
        target_ = &inner_.canvasWithin(area);
        return canvas_;
    }
    void present() override { inner_.present(); }
    float pixelsPerUnit() const override { return inner_.pixelsPerUnit(); }
    bool mustRedraw() const override { return inner_.mustRedraw() || pictureDue(); }
    void idle() override { inner_.idle(); }
    void rest(double seconds) override { inner_.rest(seconds); }
    void wake() override { inner_.wake(); }
    bool captureScreen(const std::filesystem::path& png) override { return inner_.captureScreen(png); }
    AudioDevice& audio() override { return inner_.audio(); }
    VideoPlayer& video() override { return player_; }
    void vibrate() override { inner_.vibrate(); }
    void keepScreenAwake(bool on) override { inner_.keepScreenAwake(on); }
    void setTextInput(bool on) override { inner_.setTextInput(on); }
    PlatformKind platform() const override { return inner_.platform(); }

    FfmpegVideoPlayer& player() { return player_; }

private:
    // The wrapped back end's canvas of this frame, which shows the playing clip after each clear().
    class VideoCanvas final : public Canvas {
    public:
        explicit VideoCanvas(VideoBackend& owner) : owner_(owner) {}
        void clear(Color color) override;
        void fillCircle(Vec2 c, float r, Fill f, std::optional<Shadow> s = {}) override {
            inner().fillCircle(c, r, f, s);
        }
        void strokeCircle(Vec2 c, float r, float w, Color k) override { inner().strokeCircle(c, r, w, k); }
        void line(Vec2 a, Vec2 b, float w, Color k) override { inner().line(a, b, w, k); }
        void fillRoundRect(Rect b, float r, Fill f, std::optional<Shadow> s = {}) override {
            inner().fillRoundRect(b, r, f, s);
        }
        void strokeRoundRect(Rect b, float r, float w, Color k) override { inner().strokeRoundRect(b, r, w, k); }
        ImageHandle loadImage(const std::string& path) override { return inner().loadImage(path); }
        Vec2 imageSize(ImageHandle i) const override { return owner_.target_->imageSize(i); }
        void image(ImageHandle i, Rect b, Color t = {255, 255, 255, 255}, float d = 0.0F) override {
            inner().image(i, b, t, d);
        }
        ImageHandle createImage(int w, int h) override { return inner().createImage(w, h); }
        void updateImage(ImageHandle i, const std::uint8_t* rgba, int pitch) override {
            inner().updateImage(i, rgba, pitch);
        }
        void text(std::string_view s, Rect b, const TextStyle& t) override { inner().text(s, b, t); }
        Vec2 measureText(std::string_view s, float size, bool bold = false, float wrap = 0.0F) override {
            return inner().measureText(s, size, bold, wrap);
        }
        void pushClip(Rect b) override { inner().pushClip(b); }
        void popClip() override { inner().popClip(); }

    private:
        Canvas& inner() { return *owner_.target_; }
        VideoBackend& owner_;
    };

    void showPicture(Canvas& canvas);
    // Whether the playing clip has a picture not shown yet.
    bool pictureDue() const { return player_.isPlaying() && player_.frameSerial() != shownSerial_; }

    Backend& inner_;
    Canvas* target_ = nullptr;  // the wrapped back end's canvas of this frame
    VideoCanvas canvas_;
    FfmpegVideoPlayer player_;
    ImageHandle picture_;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    std::uint64_t shownSerial_ = 0;
    bool warned_ = false;
};

}  // namespace mill
