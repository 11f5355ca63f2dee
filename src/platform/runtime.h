// The runtime: scenes of objects and behaviours driven frame by frame on the
// main thread over a back end (an SDL window or the headless stand-in).
//
// A frame, in order:
//   1. poll input: presses go to the topmost catcher, keys and text to the focus;
//   2. drain the dispatcher (work handed over by other threads);
//   3. start calls, fixed steps from an accumulator, then update of every
//      shown, enabled behaviour in creation order;
//   4. resume routines whose wait is over;
//   5. advance tweens;
//   6. apply a requested scene load;
//   7. draw, and present when the frame looks different from the one on the
//      screen (or the back end asks for it), else idle; then resume routines
//      waiting for the end of the frame.
// run() rests between frames once nothing new has been shown for a while and
// no tween runs: until input, posted work (socket events, backend replies),
// a routine's time, or a tenth of a second, after which a frame looks again.
// An error thrown by game code in any of these is logged and the frame goes on.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/dispatcher.h"
#include "platform/frame_list.h"
#include "platform/input.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/time.h"
#include "platform/tween.h"

namespace mill {

class Runtime {
public:
    // Builds a scene's objects; registered by name.
    using SceneBuilder = std::function<void(Runtime&)>;

    // `backend` must outlive the runtime (objects' onDestroy may still use it).
    explicit Runtime(Backend& backend);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The live runtime (one at a time).
    static Runtime& current();

    // --- scenes
    void registerScene(std::string name, SceneBuilder builder);
    // Loads a scene at the end of this frame (at once between frames, except
    // from inside a scene builder or awake call: then in the next frame): the
    // old scene's objects are destroyed except those kept across loads, the
    // new ones built and awoken; they start in the next frame.
    void loadScene(std::string name);
    // Name of the scene loaded last ("" before any).
    const std::string& activeScene() const { return activeScene_; }
    // Keeps an object (made a root if it is not) when scenes are loaded.
    void keepAcrossLoads(SceneObject& object);

    // --- objects
    // A new object under `parent` (a root without one), shown, of the active scene.
    SceneObject& create(std::string name, SceneObject* parent = nullptr);
    // Destroys an object with its children and behaviours: their onDestroy
    // runs now, references read none at once, memory goes at the frame's end.
    void destroy(SceneObject& object);
    void destroy(Behaviour& behaviour);
    // An object by path from a root ("Canvas/Menu/Play"), or, for a bare
    // name, the first object of that name in drawing order; hidden ones count.
    SceneObject* find(std::string_view path) const;
    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
    // Colour under everything drawn.
    Color background{24, 26, 34, 255};

    // --- the frame
    // Runs one frame that lasted `seconds`.
    void frame(float seconds);
    // Runs frames on the real clock until quit() or the window closes.
    void run();
    // Frames in a row that showed nothing new and had no input.
    int quietFrames() const { return quietFrames_; }
    // How long run() rests after this frame, in real seconds (0: the next frame comes at its time).
    double restAfterFrame() const;
    static constexpr int kQuietFrames = 30;
    static constexpr double kLongestRest = 0.1;
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // The topmost object catching a press at `position`, or nullptr.
    SceneObject* hitTest(Vec2 position) const;
    // Gives typed text and keys to `behaviour` (nullptr: to nobody).
    void setFocus(Behaviour* behaviour);
    Behaviour* focus() const { return focus_.get(); }

    // --- services
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    const Input& input() const { return input_; }
    Tweens& tweens() { return tweens_; }
    RoutineScheduler& routines() { return routines_; }
    Dispatcher& dispatcher() { return Dispatcher::main(); }
    Backend& backend() { return backend_; }
    AudioDevice& audio() { return backend_.audio(); }
    VideoPlayer& video() { return backend_.video(); }
    void vibrate() { backend_.vibrate(); }
    void keepScreenAwake(bool on) { backend_.keepScreenAwake(on); }
    PlatformKind platform() const { return backend_.platform(); }
    bool captureScreen(const std::filesystem::path& png) { return backend_.captureScreen(png); }

private:
    friend class SceneObject;
    void attached(Behaviour& behaviour);
    void awaken(Behaviour& behaviour);
    void endObject(SceneObject& object);
    void endBehaviour(Behaviour& behaviour);
    std::unique_ptr<SceneObject> detach(SceneObject& object);

    void pollInput();
    void press(const InputEvent& event);
    void drag(const InputEvent& event);
    void release(const InputEvent& event);
    void runBehaviours();
    void applySceneLoad();
    void buildScene(const std::string& name);
    void draw();
    void sweep();

    Backend& backend_;
    Time time_;
    Input input_;
    RoutineScheduler routines_{time_};
    Tweens tweens_;

    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::string activeScene_;
    std::optional<std::string> pendingScene_;

    std::vector<std::unique_ptr<SceneObject>> roots_;
    std::vector<Behaviour*> behaviours_;  // creation order
    std::vector<std::unique_ptr<SceneObject>> graveyard_;
    bool behavioursDied_ = false;
    bool building_ = false;  // awake calls wait for the end of the build
    bool loading_ = false;   // a load asked for meanwhile waits for the next frame
    bool inFrame_ = false;
    double fixedAccumulator_ = 0.0;
    bool quitRequested_ = false;

    FrameList drawing_, shown_;  // this frame's calls and those on the screen
    bool presented_ = false;     // this frame showed something new
    int quietFrames_ = 0;

    std::vector<InputEvent> events_;
    Ref<SceneObject> pressed_;
    Ref<Behaviour> focus_;
};

}  // namespace mill
