// Tweens: a value of an object (position, scale, alpha) or any float moved
// over a duration along an easing curve, and sequences that join them.
//
//   auto& tw = runtime().tweens();
//   tw.move(panel, {360, 640}, 0.2F).ease(Ease::OutBack);
//   Sequence s = tw.sequence();
//   s.append(tw.scale(panel, {1, 1}, 0.2F)).join(tw.fade(panel, 1, 0.2F))
//    .appendInterval(0.5F).appendCallback([this] { hide(); });
//
// A tween starts in the next tween step, takes its start value then, and
// lands exactly on its end value. It dies with its target object. Tweens run
// on game time unless made unscaled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/geometry.h"
#include "platform/lifetime.h"

namespace mill {

class SceneObject;

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased progress for linear progress `t` in [0, 1] (0 at 0, 1 at 1).
float applyEase(Ease ease, float t);

namespace detail {
struct TweenNode;
}

// A handle to a running tween or sequence; it reads as finished once the
// tween ended or was killed. Setters return the handle for chaining.
class Tween {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<detail::TweenNode> node) : node_(node) {}

    Tween& ease(Ease e);
    // Waits `seconds` before starting.
    Tween& delay(float seconds);
    Tween& onComplete(std::function<void()> callback);
    // Runs on real time, unaffected by the time scale.
    Tween& unscaled();
    // Keeps a finished top-level tween or sequence (so more can be appended to a sequence).
    Tween& keepWhenFinished();
    // Stops it; with `complete` it first jumps to its end (and calls onComplete).
    void kill(bool complete = false);
    // Still running or waiting to run.
    bool active() const;

    std::shared_ptr<detail::TweenNode> node() const { return node_.lock(); }

private:
    std::weak_ptr<detail::TweenNode> node_;
};

// Tweens and callbacks on one timeline. Adding takes a tween out of the
// global list: the sequence plays it. On a finished kept sequence, appended
// items start from the moment they are added.
class Sequence : public Tween {
public:
    Sequence() = default;
    explicit Sequence(std::shared_ptr<detail::TweenNode> node) : Tween(std::move(node)) {}

    // After everything already in the sequence.
    Sequence& append(const Tween& tween);
    // Together with the item added last.
    Sequence& join(const Tween& tween);
    // At `at` seconds from the sequence's start.
    Sequence& insert(float at, const Tween& tween);
    Sequence& appendInterval(float seconds);
    Sequence& appendCallback(std::function<void()> callback);
    Sequence& insertCallback(float at, std::function<void()> callback);
};

// The runtime's tween engine, advanced once per frame.
class Tweens {
public:
    // Moves an object's centre (on screen) to `to`.
    Tween move(SceneObject& target, Vec2 to, float duration);
    Tween scale(SceneObject& target, Vec2 to, float duration);
    Tween fade(SceneObject& target, float to, float duration);
    Tween rotate(SceneObject& target, Vec3 to, float duration);
    // Shakes the scale or the position round its start and returns there:
    // `vibrato` turns, each at most `randomness` degrees off the reverse direction.
    Tween shakeScale(SceneObject& target, float duration, float strength, int vibrato = 10, float randomness = 90.0F,
                     bool fadeOut = true);
    Tween shakePosition(SceneObject& target, float duration, float strength, int vibrato = 10, float randomness = 90.0F,
                        bool fadeOut = true);
    // Any float, handed to `set`; `owner` (optional) ends it when destroyed.
    Tween value(float from, float to, float duration, std::function<void(float)> set, SceneObject* owner = nullptr);
    // Calls `callback` after `seconds`.
    Tween delayedCall(float seconds, std::function<void()> callback);
    Sequence sequence();

    // Kills every tween on `target` (those inside sequences included).
    void kill(SceneObject& target, bool complete = false);
    void killAll(bool complete = false);
    // Top-level tweens and sequences still running.
    std::size_t count() const;

    // Advances every tween by one frame.
    void advance(float seconds, float unscaledSeconds);

private:
    Tween add(std::shared_ptr<detail::TweenNode> node);
    Tween shake(SceneObject& target, float duration, float strength, int vibrato, float randomness, bool fadeOut,
                bool onScale);

    std::vector<std::shared_ptr<detail::TweenNode>> nodes_;
};

namespace detail {

// One tween or sequence. A tween eases `apply` from 0 to 1; a sequence seeks its items.
struct TweenNode {
    struct Item {
        float at = 0.0F;
        std::shared_ptr<TweenNode> tween;  // or
        std::function<void()> callback;
        bool called = false;
    };

    Ref<SceneObject> target;
    bool hasTarget = false;
    float duration = 0.0F;
    float delay = 0.0F;
    Ease ease = Ease::OutQuad;
    bool unscaled = false;
    bool keep = false;
    std::function<void()> begin;       // takes the start value
    std::function<void(float)> apply;  // eased progress 0..1
    std::function<void()> completed;

    bool isSequence = false;
    std::vector<Item> items;
    float lastStart = 0.0F;

    float elapsed = 0.0F;
    bool begun = false;
    bool finished = false;
    bool killed = false;
    bool inSequence = false;

    // Length including the delay.
    float total() const;
    // Puts it at `t` seconds from its own start.
    void seek(float t);
    // Whether its target (and those of its items) still lives.
    bool targetsAlive() const;
    bool targets(const SceneObject* object) const;
};

}  // namespace detail

}  // namespace mill
