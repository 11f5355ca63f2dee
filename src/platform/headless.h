// The runtime without a window, for tests and tools: a fixed frame time,
// scripted input, and records of what was drawn, played and logged.
//
//   Headless app;
//   app.runtime().registerScene("Menu", buildMenu);
//   app.runtime().loadScene("Menu");
//   app.tap("Canvas/Play");           // a press and release on the object, then one frame
//   app.stepSeconds(1.5);
//   EXPECT_TRUE(app.showsText("You Win ...!!!"));
//   EXPECT_EQ(app.audio().clips(), (std::vector<std::string>{"victory.wav"}));
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"
#include "platform/backend.h"
#include "platform/runtime.h"

namespace mill {

// One recorded canvas call.
struct DrawCommand {
    enum class Kind { Clear, FillCircle, StrokeCircle, Line, FillRoundRect, StrokeRoundRect, Image, Text };
    Kind kind = Kind::Clear;
    Rect box;       // rects, images, text; a circle's bounds
    Vec2 from, to;  // lines
    float width = 0.0F;
    Color color;       // fill (top), stroke, tint or text colour
    std::string text;  // text, or an image's path
};

// Records each frame's calls (cleared by clear()); text is measured roughly.
class RecordingCanvas : public Canvas {
public:
    const std::vector<DrawCommand>& commands() const { return commands_; }

    void clear(Color color) override;
    void fillCircle(Vec2 center, float radius, Fill fill, std::optional<Shadow> shadow = {}) override;
    void strokeCircle(Vec2 center, float radius, float width, Color color) override;
    void line(Vec2 from, Vec2 to, float width, Color color) override;
    void fillRoundRect(Rect box, float radius, Fill fill, std::optional<Shadow> shadow = {}) override;
    void strokeRoundRect(Rect box, float radius, float width, Color color) override;
    ImageHandle loadImage(const std::string& path) override;
    Vec2 imageSize(ImageHandle image) const override;
    void image(ImageHandle image, Rect box, Color tint = {255, 255, 255, 255}, float degrees = 0.0F) override;
    void text(std::string_view utf8, Rect box, const TextStyle& style) override;
    Vec2 measureText(std::string_view utf8, float size, bool bold = false, float wrapWidth = 0.0F) override;
    void pushClip(Rect) override {}
    void popClip() override {}

private:
    std::vector<DrawCommand> commands_;
    std::vector<std::string> images_;  // handle id - 1 -> path
};

// Remembers what was played.
class RecordingAudio : public AudioDevice {
public:
    struct Sound {
        std::string clip;
        float volume;
    };
    void playClip(const std::string& clip, float volume) override { sounds_.push_back({clip, volume}); }
    void playMusic(const std::string& clip, float volume) override;
    void setMusicVolume(float volume) override { musicVolume_ = volume; }
    void stopMusic() override { music_.clear(); }

    const std::vector<Sound>& sounds() const { return sounds_; }
    // The clips played, in order.
    std::vector<std::string> clips() const;
    void forget() { sounds_.clear(); }
    // The music running ("" for none) and its volume.
    const std::string& music() const { return music_; }
    float musicVolume() const { return musicVolume_; }

private:
    std::vector<Sound> sounds_;
    std::string music_;
    float musicVolume_ = 0.0F;
};

// A video player whose clips last a set time (1 second unless told).
class ScriptedVideo : public VideoPlayer {
public:
    void play(const std::string& clip) override;
    void stop() override { remaining_ = 0.0; }
    bool isPlaying() const override { return remaining_ > 0.0; }

    void setLength(const std::string& clip, double seconds) { lengths_[clip] = seconds; }
    void advance(double seconds) { remaining_ = remaining_ > seconds ? remaining_ - seconds : 0.0; }
    // Ends the current clip now.
    void finish() { remaining_ = 0.0; }
    const std::vector<std::string>& played() const { return played_; }

private:
    std::map<std::string, double, std::less<>> lengths_;
    std::vector<std::string> played_;
    double remaining_ = 0.0;
};

class HeadlessBackend : public Backend {
public:
    // Input handed to the next frame.
    void queue(InputEvent event) { queued_.push_back(std::move(event)); }

    void pollInput(std::vector<InputEvent>& events) override;
    void advance(float seconds) override { video_.advance(static_cast<double>(seconds)); }
    Canvas& canvas() override { return canvas_; }
    Canvas& canvasWithin(Rect) override { return canvas_; }  // records the whole frame
    void present() override { ++frames_; }
    float pixelsPerUnit() const override { return 1.0F; }  // a 720 x 1280 screen
    bool mustRedraw() const override { return false; }
    void idle() override { ++idleFrames_; }
    void rest(double) override {}  // frames are stepped, not waited for
    void wake() override {}
    bool captureScreen(const std::filesystem::path& png) override;
    AudioDevice& audio() override { return audio_; }
    VideoPlayer& video() override { return video_; }
    void vibrate() override;
    void keepScreenAwake(bool on) override { keepAwake_ = on; }
    void setTextInput(bool on) override { textInput_ = on; }
    PlatformKind platform() const override { return PlatformKind::Other; }

    RecordingCanvas& recording() { return canvas_; }
    // The calls of the last frame drawn.
    const std::vector<DrawCommand>& recordedCommands() const { return canvas_.commands(); }
    RecordingAudio& recordedAudio() { return audio_; }
    ScriptedVideo& scriptedVideo() { return video_; }
    int vibrations() const { return vibrations_; }
    bool keepsScreenAwake() const { return keepAwake_; }
    bool textInputShown() const { return textInput_; }
    // Frames shown, and frames that showed nothing new.
    int framesPresented() const { return frames_; }
    int idleFrames() const { return idleFrames_; }
    const std::vector<std::filesystem::path>& captures() const { return captures_; }

private:
    std::deque<InputEvent> queued_;
    RecordingCanvas canvas_;
    RecordingAudio audio_;
    ScriptedVideo video_;
    std::vector<std::filesystem::path> captures_;
    int vibrations_ = 0;
    int frames_ = 0;
    int idleFrames_ = 0;
    bool keepAwake_ = false;
    bool textInput_ = false;
};

// A runtime on the headless back end with scripted input.
class Headless {
public:
    // `forwardLog` also passes the lines logged on to the sink in place (a tool's console).
    explicit Headless(float frameSeconds = 1.0F / 60.0F, bool forwardLog = false);
    // Lets background work still out (a reply on its way) finish and delivers
    // it, for at most 10 s, so that no task is left waiting for ever.
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    Runtime& runtime() { return runtime_; }
    HeadlessBackend& backend() { return backend_; }
    RecordingAudio& audio() { return backend_.recordedAudio(); }
    ScriptedVideo& video() { return backend_.scriptedVideo(); }
    // Lines logged since this was made.
    const log::Capture& log() const { return log_; }

    void step(int frames = 1);
    // Runs frames until `seconds` of (fixed-step) frame time have passed.
    void stepSeconds(double seconds);
    // Runs frames until `done` holds, giving other threads (workers, the
    // network) real time between frames; false after `realSeconds` without it.
    bool stepUntil(const std::function<bool()>& done, double realSeconds = 10.0);

    // A press and release on the object at `path` (its centre), then one frame.
    // Throws std::invalid_argument when there is no shown object there.
    void tap(std::string_view path);
    // A press and release at a point, then one frame.
    void tapAt(Vec2 position);
    // A press at `from`, moved to `to`, released there, then one frame.
    void drag(Vec2 from, Vec2 to);
    // Typed text (to the focused text field), then one frame.
    void type(std::string text);
    void pressKey(Key key);
    void pressBack() { pressKey(Key::Back); }
    // The window is hidden (minimised) or shown again, then one frame.
    void setWindowHidden(bool hidden);

    // Texts drawn in the last frame, in drawing order (text fields included).
    std::vector<std::string> shownTexts() const;
    bool showsText(std::string_view text) const;
    // Whether the object at `path` exists, is shown with all its parents and is not faded out.
    bool isShown(std::string_view path) const;

private:
    log::Capture log_;
    HeadlessBackend backend_;
    Runtime runtime_;
    float frameSeconds_;
};

}  // namespace mill
