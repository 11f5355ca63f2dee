/*
 * Eases progress from 0 to 1, and plays tweens and sequences built on it. The engine's list owns
 * top-level nodes, while handles hold weak references and quietly do nothing once a node is gone.
 * Each frame, advance adds the chosen clock's seconds to a node's elapsed time and seeks it there;
 * seek runs begin once the delay has passed, then feeds eased progress to apply, or passes local
 * time on to a sequence's items. Finishing and killing only set flags, and the end of the next
 * advance removes such nodes. Callbacks may add or kill tweens mid-step, which is why loops copy
 * pointers or use indices.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/object.h"
#include "platform/random.h"

namespace mill {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Four parabolas that meet at height 1, each later one narrower and with a higher low point. The
// second is centred on 1.5 / 2.75 with its low at 0.75; its edges lie 0.5 / 2.75 away, where n * t
// * t adds 0.25 and reaches 1 again. Changing n, d or an offset alone breaks these joins.
float bounceOut(float t) {
    constexpr float n = 7.5625F, d = 2.75F;
    if (t < 1.0F / d) return n * t * t;
    if (t < 2.0F / d) {
        t -= 1.5F / d;
        return n * t * t + 0.75F;
    }
    if (t < 2.5F / d) {
        t -= 2.25F / d;
        return n * t * t + 0.9375F;
    }
    t -= 2.625F / d;
    return n * t * t + 0.984375F;
}

// In, out and in-out forms of one curve given as its "in" form.
float inOut(float (*in)(float), float t) { return t < 0.5F ? in(2.0F * t) / 2.0F : 1.0F - in(2.0F - 2.0F * t) / 2.0F; }
// Runs the curve backwards and upside down: for quadIn at 0.5 it gives 1 - 0.25 = 0.75.
float out(float (*in)(float), float t) { return 1.0F - in(1.0F - t); }

float sineIn(float t) { return 1.0F - std::cos(t * kPi / 2.0F); }
float quadIn(float t) { return t * t; }
float cubicIn(float t) { return t * t * t; }
float quartIn(float t) { return t * t * t * t; }
float quintIn(float t) { return t * t * t * t * t; }
// The power is still about 0.001 at t = 0, so the start is pinned to 0 to avoid a small jump.
float expoIn(float t) { return t <= 0.0F ? 0.0F : std::pow(2.0F, 10.0F * t - 10.0F); }
// Needs t within [-1, 1] for the root; the clamp in applyEase and the arguments formed by out and
// inOut keep it there.
float circIn(float t) { return 1.0F - std::sqrt(1.0F - t * t); }
// Goes below 0 before rising: at t = 0.5 it gives 0.25 * (1.35079 - 1.70158), about -0.088. The
// "out" form therefore overshoots 1, so setters must accept values beyond the end value.
float backIn(float t) {
    constexpr float s = 1.70158F;
    return t * t * ((s + 1.0F) * t - s);
}
float elasticIn(float t) {
    // The formula leaves a small remainder at t = 0, so both ends are returned as they are.
    if (t <= 0.0F || t >= 1.0F) return t;
    return -std::pow(2.0F, 10.0F * t - 10.0F) * std::sin((t * 10.0F - 10.75F) * (2.0F * kPi / 3.0F));
}
float bounceIn(float t) { return 1.0F - bounceOut(1.0F - t); }

}  // namespace

float applyEase(Ease ease, float t) {
    t = std::clamp(t, 0.0F, 1.0F);
    // Gives exactly 1 for every curve, free of rounding error, so the last step of a tween applies
    // its full end value.
    if (t >= 1.0F) return 1.0F;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return sineIn(t);
        case Ease::OutSine: return out(sineIn, t);
        case Ease::InOutSine: return inOut(sineIn, t);
        case Ease::InQuad: return quadIn(t);
        case Ease::OutQuad: return out(quadIn, t);
        case Ease::InOutQuad: return inOut(quadIn, t);
        case Ease::InCubic: return cubicIn(t);
        case Ease::OutCubic: return out(cubicIn, t);
        case Ease::InOutCubic: return inOut(cubicIn, t);
        case Ease::InQuart: return quartIn(t);
        case Ease::OutQuart: return out(quartIn, t);
        case Ease::InOutQuart: return inOut(quartIn, t);
        case Ease::InQuint: return quintIn(t);
        case Ease::OutQuint: return out(quintIn, t);
        case Ease::InOutQuint: return inOut(quintIn, t);
        case Ease::InExpo: return expoIn(t);
        case Ease::OutExpo: return out(expoIn, t);
        case Ease::InOutExpo: return inOut(expoIn, t);
        case Ease::InCirc: return circIn(t);
        case Ease::OutCirc: return out(circIn, t);
        case Ease::InOutCirc: return inOut(circIn, t);
        case Ease::InBack: return backIn(t);
        case Ease::OutBack: return out(backIn, t);
        case Ease::InOutBack: return inOut(backIn, t);
        case Ease::InElastic: return elasticIn(t);
        case Ease::OutElastic: return out(elasticIn, t);
        case Ease::InOutElastic: return inOut(elasticIn, t);
        case Ease::InBounce: return bounceIn(t);
        case Ease::OutBounce: return bounceOut(t);
        case Ease::InOutBounce: return inOut(bounceIn, t);
    }
    return t;
}

// --- nodes

float detail::TweenNode::total() const {
    if (!isSequence) return delay + duration;
    float end = 0.0F;
    // An item's own delay counts, since total() is called on it in turn. An item without a tween
    // ends at its start time, which is how intervals and callbacks lengthen a sequence.
    for (const auto& item : items) end = std::max(end, item.at + (item.tween ? item.tween->total() : 0.0F));
    return delay + end;
}

void detail::TweenNode::seek(float t) {
    elapsed = t;
    // Time is recorded even while waiting, so what runs past the delay is not lost: with a delay
    // of 0.5 and t = 0.6, play starts at 0.1.
    if (killed || t < delay) return;
    const float local = t - delay;
    if (!begun) {
        // Set before the call, so a nested seek cannot run begin twice.
        begun = true;
        if (begin) begin();
    }
    if (isSequence) {
        // Indexed, with the size and the killed flag read anew each round, because a callback may
        // append items or kill this sequence. Items run in the order they were added, not by start
        // time, which shows when one long step reaches several.
        for (std::size_t i = 0; i < items.size() && !killed; ++i) {
            if (local < items[i].at) continue;
            if (auto tween = items[i].tween) {
                // The item gets time counted from its own start. A finished one is left alone, so
                // it does not write its end value again over what another item now sets.
                if (!tween->finished && !tween->killed) tween->seek(local - items[i].at);
            } else if (!items[i].called) {
                // Marked first, so a callback that leads back into seek is not called a second
                // time.
                items[i].called = true;
                auto callback = items[i].callback;  // it may add items
                if (callback) callback();
            }
        }
        // The length is worked out after the loop, so items added by callbacks postpone the end.
        // An empty sequence never finishes and waits for items.
        if (!items.empty() && !finished && local >= total() - delay) {
            finished = true;
            if (completed) completed();
        }
        return;
    }
    // A zero duration counts as complete at once, which avoids the division and is what
    // delayedCall relies on.
    const float progress = duration > 0.0F ? std::min(local / duration, 1.0F) : 1.0F;
    if (apply) apply(applyEase(ease, progress));
    // The end value is applied before completed runs, and the flag limits that call to once. A
    // kept tween is still sought afterwards and applies its end value every frame.
    if (progress >= 1.0F && !finished) {
        finished = true;
        if (completed) completed();
    }
}

// hasTarget tells a tween that never had a target, which may run on, from one whose target is
// gone.
bool detail::TweenNode::targetsAlive() const { return !hasTarget || target.get() != nullptr; }

bool detail::TweenNode::targets(const SceneObject* object) const { return hasTarget && target.get() == object; }

// --- handles

Tween& Tween::ease(Ease e) {
    if (auto n = node()) n->ease = e;
    return *this;
}
Tween& Tween::delay(float seconds) {
    if (auto n = node()) n->delay = seconds;
    return *this;
}
Tween& Tween::onComplete(std::function<void()> callback) {
    if (auto n = node()) n->completed = std::move(callback);
    return *this;
}
Tween& Tween::unscaled() {
    // Read only for nodes that advance steps itself; an item inside a sequence follows the
    // sequence's clock.
    if (auto n = node()) n->unscaled = true;
    return *this;
}
Tween& Tween::keepWhenFinished() {
    if (auto n = node()) n->keep = true;
    return *this;
}
void Tween::kill(bool complete) {
    auto n = node();
    if (!n || n->killed) return;
    // Must come before the killed flag, because seek does nothing on a killed node. For a sequence
    // this also runs the callbacks not yet called.
    if (complete && !n->finished) n->seek(n->total());
    n->killed = true;
}
bool Tween::active() const {
    auto n = node();
    return n && !n->killed && (!n->finished || n->keep);
}

namespace {

// Where the next appended item starts: after everything, but not in the past.
float appendPoint(const detail::TweenNode& seq) {
    const float now = std::max(0.0F, seq.elapsed - seq.delay);
    // A kept sequence that ended at 1.0 and has run on to 3.0 takes the new item at 3.0; starting
    // it at 1.0 would make it jump two seconds ahead.
    return std::max(seq.total() - seq.delay, seq.begun ? now : 0.0F);
}

void addItem(detail::TweenNode& seq, detail::TweenNode::Item item) {
    // From here advance skips the tween and drops it from the engine's list; the item's pointer
    // keeps it alive.
    if (item.tween) item.tween->inSequence = true;
    seq.lastStart = item.at;
    // Reopens a finished sequence, so its completed callback runs again when the new end is
    // reached.
    seq.finished = false;
    seq.items.push_back(std::move(item));
}

}  // namespace

Sequence& Sequence::append(const Tween& tween) {
    if (auto n = node(); n && tween.node()) addItem(*n, {appendPoint(*n), tween.node(), {}, false});
    return *this;
}
Sequence& Sequence::join(const Tween& tween) {
    if (auto n = node(); n && tween.node()) {
        // After an interval, lastStart is the interval's end, so a joined tween starts there.
        const float at = n->items.empty() ? appendPoint(*n) : n->lastStart;
        addItem(*n, {at, tween.node(), {}, false});
    }
    return *this;
}
Sequence& Sequence::insert(float at, const Tween& tween) {
    if (auto n = node(); n && tween.node()) addItem(*n, {at, tween.node(), {}, false});
    return *this;
}
Sequence& Sequence::appendInterval(float seconds) {
    // An empty item placed at the end of the pause: with an end at 0.2 and 0.5 seconds of pause it
    // sits at 0.7, and the next append starts there.
    if (auto n = node()) addItem(*n, {appendPoint(*n) + seconds, nullptr, {}, false});
    return *this;
}
Sequence& Sequence::appendCallback(std::function<void()> callback) {
    if (auto n = node()) addItem(*n, {appendPoint(*n), nullptr, std::move(callback), false});
    return *this;
}
Sequence& Sequence::insertCallback(float at, std::function<void()> callback) {
    if (auto n = node()) addItem(*n, {at, nullptr, std::move(callback), false});
    return *this;
}

// --- engine

Tween Tweens::add(std::shared_ptr<detail::TweenNode> node) {
    nodes_.push_back(node);
    return Tween(std::move(node));
}

namespace {

std::shared_ptr<detail::TweenNode> targetNode(SceneObject& target, float duration) {
    auto n = std::make_shared<detail::TweenNode>();
    n->target = &target;
    n->hasTarget = true;
    n->duration = duration;
    return n;
}

// A tween of one property of `target` from its value at the start to `to`.
template <class T, class Get, class Set>
std::shared_ptr<detail::TweenNode> propertyNode(SceneObject& target, T to, float duration, Get get, Set set) {
    auto n = targetNode(target, duration);
    // Shared by begin, which fills it, and apply, which reads it. The lambdas capture this value
    // and not the node, which would otherwise own itself.
    auto from = std::make_shared<T>();
    Ref<SceneObject> ref = &target;
    n->begin = [ref, from, get] {
        if (auto* o = ref.get()) *from = get(*o);
    };
    n->apply = [ref, from, to, set](float p) {
        if (auto* o = ref.get()) set(*o, lerp(*from, to, p));
    };
    return n;
}

}  // namespace

Tween Tweens::move(SceneObject& target, Vec2 to, float duration) {
    return add(propertyNode(
        target, to, duration, [](SceneObject& o) { return o.worldPosition(); },
        [](SceneObject& o, Vec2 v) { o.setWorldPosition(v); }));
}

Tween Tweens::scale(SceneObject& target, Vec2 to, float duration) {
    return add(propertyNode(
        target, to, duration, [](SceneObject& o) { return o.scale; }, [](SceneObject& o, Vec2 v) { o.scale = v; }));
}

Tween Tweens::fade(SceneObject& target, float to, float duration) {
    return add(propertyNode(
        target, to, duration, [](SceneObject& o) { return o.alpha; }, [](SceneObject& o, float v) { o.alpha = v; }));
}

Tween Tweens::rotate(SceneObject& target, Vec3 to, float duration) {
    return add(propertyNode(
        target, to, duration, [](SceneObject& o) { return o.rotation; },
        [](SceneObject& o, Vec3 v) { o.rotation = v; }));
}

Tween Tweens::shakeScale(SceneObject& target, float duration, float strength, int vibrato, float randomness,
                         bool fadeOut) {
    return shake(target, duration, strength, vibrato, randomness, fadeOut, true);
}

Tween Tweens::shakePosition(SceneObject& target, float duration, float strength, int vibrato, float randomness,
                            bool fadeOut) {
    return shake(target, duration, strength, vibrato, randomness, fadeOut, false);
}

Tween Tweens::shake(SceneObject& target, float duration, float strength, int vibrato, float randomness, bool fadeOut,
                    bool onScale) {
    auto n = targetNode(target, duration);
    n->ease = Ease::Linear;
    struct Path {
        Vec2 start;
        std::vector<Vec2> offsets;  // one per turn, ending at zero
    };
    auto path = std::make_shared<Path>();
    // With one turn or fewer only the closing zero offset remains, so nothing moves.
    const int turns = std::max(1, vibrato);
    Ref<SceneObject> ref = &target;
    n->begin = [ref, path, turns, strength, randomness, fadeOut, onScale] {
        auto* o = ref.get();
        if (!o) return;
        path->start = onScale ? o->scale : o->worldPosition();
        float angle = Random::range(0.0F, 360.0F);
        for (int i = 0; i < turns - 1; ++i) {
            // With 10 turns the radius falls from the full strength by a tenth each turn, to 0.2
            // of it at the ninth; the tenth is the return to the start.
            const float left = fadeOut ? 1.0F - static_cast<float>(i) / static_cast<float>(turns) : 1.0F;
            const float radians = angle * kPi / 180.0F;
            path->offsets.push_back(Vec2{std::cos(radians), std::sin(radians)} * (strength * left));
            angle += 180.0F + Random::range(-randomness, randomness);
        }
        path->offsets.push_back({});
    };
    n->apply = [ref, path, onScale](float p) {
        auto* o = ref.get();
        if (!o || path->offsets.empty()) return;
        const float at = p * static_cast<float>(path->offsets.size());
        // With 10 offsets, p = 0.25 gives 2.5: halfway from offset 1 to offset 2. At p = 1 the
        // index would be 10, so it is held at 9 and the fraction at 1, which lands on the start
        // value.
        const auto i = std::min(static_cast<std::size_t>(at), path->offsets.size() - 1);
        const Vec2 before = i == 0 ? Vec2{} : path->offsets[i - 1];
        const Vec2 value = path->start + lerp(before, path->offsets[i], std::min(at - static_cast<float>(i), 1.0F));
        if (onScale)
            o->scale = value;
        else
            o->setWorldPosition(value);
    };
    return add(n);
}

Tween Tweens::value(float from, float to, float duration, std::function<void(float)> set, SceneObject* owner) {
    auto n = std::make_shared<detail::TweenNode>();
    n->duration = duration;
    if (owner) {
        n->target = owner;
        n->hasTarget = true;
    }
    n->apply = [from, to, set = std::move(set)](float p) { set(lerp(from, to, p)); };
    return add(n);
}

Tween Tweens::delayedCall(float seconds, std::function<void()> callback) {
    auto n = std::make_shared<detail::TweenNode>();
    n->ease = Ease::Linear;
    // The wait is the delay itself; with no duration and no apply, the first step past it goes
    // straight to completed.
    n->delay = seconds;
    n->completed = std::move(callback);
    return add(n);
}

Sequence Tweens::sequence() {
    auto n = std::make_shared<detail::TweenNode>();
    n->isSequence = true;
    nodes_.push_back(n);
    return Sequence(n);
}

void Tweens::kill(SceneObject& target, bool complete) {
    // A copy, because completing runs callbacks that may add tweens and so reallocate the list.
    const auto all = nodes_;
    for (const auto& n : all) {
        if (n->targets(&target)) Tween(n).kill(complete);
        const auto items = n->items;  // completing may add items
        for (const auto& item : items)
            if (item.tween && item.tween->targets(&target)) Tween(item.tween).kill(complete);
    }
}

void Tweens::killAll(bool complete) {
    const auto all = nodes_;
    // Items are left to their sequence, whose own kill completes them when asked.
    for (const auto& n : all)
        if (!n->inSequence) Tween(n).kill(complete);
}

std::size_t Tweens::count() const {
    return static_cast<std::size_t>(std::count_if(
        nodes_.begin(), nodes_.end(), [](const auto& n) { return !n->inSequence && !n->killed && !n->finished; }));
}

void Tweens::advance(float seconds, float unscaledSeconds) {
    const std::size_t n = nodes_.size();  // tweens made during the step start in the next one
    for (std::size_t i = 0; i < n; ++i) {
        // Holds the node alive and in reach even if a callback makes the list reallocate.
        const auto node = nodes_[i];
        if (node->killed || node->inSequence) continue;
        if (!node->targetsAlive()) {
            // Ends without calling completed, as the target is gone.
            node->killed = true;
            continue;
        }
        if (node->finished && !node->keep) continue;
        node->seek(node->elapsed + (node->unscaled ? unscaledSeconds : seconds));
    }
    // Nodes leave the list only here, after the loop, so its indices stay valid throughout the
    // step.
    std::erase_if(nodes_,
                  [](const auto& node) { return node->killed || node->inSequence || (node->finished && !node->keep); });
}

}  // namespace mill
