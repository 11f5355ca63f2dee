// A development aid: drives a running game from a short script given on the
// command line ("wait 1.5; tap Board/Point0; shot start.png; quit"), for
// screenshots of chosen moments.
#pragma once

#include <deque>
#include <string>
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
    void present() override { inner_.present(); }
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

// Runs the script's steps, one per wait: "wait SECONDS" (real time), "tap
// OBJECT/PATH", "type TEXT" (to the focused field), "shot FILE.png", "quit".
// Kept across scene loads.
class DevScript : public Behaviour {
public:
    DevScript(ScriptedInputBackend& input, std::string script) : input_(input), script_(std::move(script)) {}
    void start() override { startRoutine(Run()); }

private:
    Routine Run();
    ScriptedInputBackend& input_;
    std::string script_;
};

}  // namespace mill
