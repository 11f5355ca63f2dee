// A development aid: drives a running game from a short script given on the
// command line ("wait 1.5; tap Board/Point0; shot start.png; quit"), for
// screenshots of chosen moments.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/object.h"

namespace mill {

// A back end that passes everything to `inner` and adds scripted presses to its input.
class ScriptedInputBackend final : public Backend {
public:
    explicit ScriptedInputBackend(Backend& inner) : inner_(inner) {}
    // A press and release at `position` in the next frame.
    void tapAt(Vec2 position);
    // Typed text in the next frame.
    void typeText(std::string text);

    void pollInput(std::vector<InputEvent>& events) override;
    void advance(float seconds) override { inner_.advance(seconds); }
    Canvas& canvas() override { return inner_.canvas(); }
    Canvas& canvasWithin(Rect area) override { return inner_.canvasWithin(area); }
    void present() override { inner_.present(); }
    float pixelsPerUnit() const override { return inner_.pixelsPerUnit(); }
    bool mustRedraw() const override { return inner_.mustRedraw(); }
    void idle() override { inner_.idle(); }
    void rest(double seconds) override { inner_.rest(seconds); }
    void wake() override { inner_.wake(); }
    bool captureScreen(const std::filesystem::path& png) override { return inner_.captureScreen(png); }
    AudioDevice& audio() override { return inner_.audio(); }
    VideoPlayer& video() override { return inner_.video(); }
    void vibrate() override { inner_.vibrate(); }
    void keepScreenAwake(bool on) override { inner_.keepScreenAwake(on); }
    void setTextInput(bool on) override { inner_.setTextInput(on); }
    PlatformKind platform() const override { return inner_.platform(); }

private:
    Backend& inner_;
    std::deque<InputEvent> queued_;
};

// One step of a script.
struct ScriptStep {
    enum class Verb { Wait, Tap, Type, Shot, Quit };
    Verb verb = Verb::Quit;
    double seconds = 0.0;  // wait: real seconds
    std::string argument;  // tap: the object's path; type: the text; shot: the PNG file
};

// The steps of a script, or why it cannot run.
struct ParsedScript {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when the script is sound
};

// Reads steps separated by ';': "wait SECONDS" (0 to 3600), "tap OBJECT/PATH",
// "type TEXT" (the rest of the step, to the focused field), "shot FILE.png",
// "quit"; empty steps are skipped. Double quotes keep blanks and ';' inside a
// word: tap "Settings/Card/\u266A  SoundSlider".
ParsedScript parseScript(std::string_view script);

// Runs a parsed script's steps in order. Kept across scene loads.
class DevScript : public Behaviour {
public:
    DevScript(ScriptedInputBackend& input, std::vector<ScriptStep> steps) : input_(input), steps_(std::move(steps)) {}
    void start() override { startRoutine(Run()); }

private:
    Routine Run();
    ScriptedInputBackend& input_;
    std::vector<ScriptStep> steps_;
};

}  // namespace mill
