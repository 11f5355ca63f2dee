// What the frame loop needs from a back end (the SDL window or the headless
// stand-in for tests): input, a canvas per frame, audio, video and the few
// device services (vibration, keeping the screen awake, the platform kind).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace mill {

// A key the game reacts to.
enum class Key { Back, Backspace, Enter };

// One piece of input, in the logical 720 x 1280 space.
struct InputEvent {
    enum class Kind {
        PointerDown,  // mouse button or finger down at `position`
        PointerMove,  // while down
        PointerUp,
        KeyDown,  // `key`
        Text,     // typed UTF-8 `text`
        Quit,     // the window was closed
        Hidden,   // the window was hidden or minimised (the app went to the background)
        Shown,    // the window is shown again
    };
    Kind kind = Kind::PointerDown;
    Vec2 position;
    int pointer = 0;  // which finger (0 for the mouse)
    Key key = Key::Back;
    std::string text;
};

// Which platform the game runs on, as the game asks it.
enum class PlatformKind { IPhonePlayer, Other };

// Plays sound: short clips over each other, and one music track.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Plays a short clip (a file path) once at `volume` 0..1.
    virtual void playClip(const std::string& clip, float volume) = 0;
    // Starts `clip` as the looping music, replacing what played before.
    virtual void playMusic(const std::string& clip, float volume) = 0;
    // Changes the music's volume (0 keeps it running, silent).
    virtual void setMusicVolume(float volume) = 0;
    virtual void stopMusic() = 0;
};

// Plays one video clip at a time on the full screen.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;
    // Starts `clip` (a file path) from its beginning, replacing the current one.
    virtual void play(const std::string& clip) = 0;
    virtual void stop() = 0;
    // True from play() until the clip has ended or was stopped.
    virtual bool isPlaying() const = 0;
};

// The device under the frame loop.
class Backend {
public:
    virtual ~Backend() = default;

    // Appends the input that arrived since the previous call.
    virtual void pollInput(std::vector<InputEvent>& events) = 0;
    // Advances the back end's own clocks (video) by one frame of `seconds`.
    virtual void advance(float seconds) = 0;

    // The surface this frame is drawn on.
    virtual Canvas& canvas() = 0;
    // The surface of a frame that differs from the one shown last only inside
    // `area` (logical units): the shown picture is kept around it, and only
    // drawing inside it needs doing. Else as canvas().
    virtual Canvas& canvasWithin(Rect area) = 0;
    // Shows the frame drawn on canvas(), pacing frames (vsync or a timer).
    virtual void present() = 0;
    // Device pixels per logical unit: differences of drawing below one do not show.
    virtual float pixelsPerUnit() const = 0;
    // Whether the next frame must be shown even if it draws what the last one
    // did (the window was exposed or resized, a new video picture is due).
    virtual bool mustRedraw() const = 0;
    // Stands for present() in a frame that shows nothing new: keeps the
    // screen as it is and paces the frame the same, but wakes early for input.
    virtual void idle() = 0;
    // Waits up to `seconds` with the screen as it is, for a loop that has
    // nothing to do sooner; returns early when input arrives or wake() is called.
    virtual void rest(double seconds) = 0;
    // Ends a rest early. Callable from any thread.
    virtual void wake() = 0;
    // Saves the last presented frame as a 24-bit RGB PNG; false (with an error line) on failure.
    virtual bool captureScreen(const std::filesystem::path& png) = 0;

    virtual AudioDevice& audio() = 0;
    virtual VideoPlayer& video() = 0;

    // One short vibration pulse; without a haptic device a logged no-op.
    virtual void vibrate() = 0;
    // Keeps the screen from dimming and sleeping while on.
    virtual void keepScreenAwake(bool on) = 0;
    // Shows or hides text entry (the on-screen keyboard on a phone).
    virtual void setTextInput(bool on) = 0;
    virtual PlatformKind platform() const = 0;
};

}  // namespace mill
