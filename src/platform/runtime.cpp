/*
 * Drives a tree of scene objects one frame at a time: frame() feeds input to them, runs
 * behaviours, routines and tweens, applies a scene load and draws. Objects are owned by their
 * parent's child list or by roots_, while behaviours_ holds bare pointers in creation order.
 * Destruction therefore has two stages: ending marks things dead at once, and sweep() frees them
 * at the end of the frame, when no loop still walks them. Drawing goes into a recorded list first,
 * and comparing that list with the one on the screen decides between a full replay, a replay of
 * changed areas and an idle frame.
 */
#include "platform/runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "log/log.h"

namespace mill {
namespace {

// Set by the constructor and cleared at the end of the destructor; a value here makes a second
// Runtime throw.
Runtime* currentRuntime = nullptr;

// Runs game code; an error it throws is logged and the frame goes on.
template <class F>
void guarded(F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        log::error(std::string("Unhandled error: ") + e.what());
    } catch (...) {
        log::error("Unhandled error");
    }
}

// Placement of a child from its parent's.
Placement placeChild(const Placement& parent, const SceneObject& child) {
    Placement p;
    // The offset is measured in the parent's scaled units: a parent at (100, 50) with scale 2 puts
    // a child at (10, 0) on (120, 50). The parent's rotation plays no part.
    p.position = parent.position + scaled(child.position, parent.scale);
    p.scale = scaled(parent.scale, child.scale);
    p.alpha = parent.alpha * child.alpha;
    const Vec2 extent = scaled(child.size, p.scale);
    // The position is the centre, so half the extent is taken off: 40 by 20 around (120, 50) gives
    // a box from (100, 40).
    p.box = {p.position.x - extent.x / 2.0F, p.position.y - extent.y / 2.0F, extent.x, extent.y};
    return p;
}

// Missing an enabled tap area does not settle the matter: the object still catches a point inside
// its box when a live, enabled behaviour wants the pointer.
bool catches(const SceneObject& object, const Placement& at, Vec2 point) {
    if (object.tap.enabled) {
        switch (object.tap.shape) {
            case TapArea::Shape::Circle: {
                // The larger axis scale counts, so the area stays a circle: radius 10 at scale (2,
                // -3) reaches 30.
                const float radius = object.tap.radius * std::max(std::abs(at.scale.x), std::abs(at.scale.y));
                if (distance(point, at.position) <= radius) return true;
                break;
            }
            case TapArea::Shape::Box:
                if (at.box.contains(point)) return true;
                break;
            case TapArea::Shape::None: break;
        }
    }
    if (!at.box.contains(point)) return false;
    return std::any_of(object.behaviours().begin(), object.behaviours().end(),
                       [](const auto& b) { return b->alive() && b->enabled && b->catchesPointer(); });
}

// Visits shown objects in drawing order (parents before children, siblings in order).
template <class Visit>
void walk(const SceneObject& object, const Placement& parent, Visit& visit) {
    // A hidden or dead object takes its whole subtree with it.
    if (!object.activeSelf() || !object.alive()) return;
    const Placement at = placeChild(parent, object);
    // A false from the visitor skips the children only; the siblings are still visited.
    if (!visit(object, at)) return;
    for (const auto& c : object.children()) walk(*c, at, visit);
}

void drawVisual(Canvas& canvas, const Visual& v, const SceneObject& object, const Placement& at) {
    Rect box = at.box;
    // Turning out of the screen plane narrows the picture.
    constexpr float kRadians = 3.14159265F / 180.0F;
    // A turn of 60 degrees leaves half the width: a box 100 wide becomes 50 and moves in by 25 to
    // keep its centre. The absolute value keeps the width positive once the picture is turned past
    // 90 degrees.
    const float narrowX = std::abs(std::cos(object.rotation.y * kRadians));
    const float narrowY = std::abs(std::cos(object.rotation.x * kRadians));
    if (narrowX < 1.0F || narrowY < 1.0F) {
        const Vec2 c = box.center();
        box.w *= narrowX;
        box.h *= narrowY;
        box.x = c.x - box.w / 2.0F;
        box.y = c.y - box.h / 2.0F;
    }
    const float a = at.alpha;
    const Fill fill{v.fill.top.faded(a), v.fill.bottom.faded(a)};
    std::optional<Shadow> shadow = v.shadow;
    if (shadow) shadow->color = shadow->color.faded(a);
    // Corners and outlines follow the smaller axis scale: at scale (2, 0.5) a corner radius of 8
    // becomes 4.
    const float minScale = std::min(std::abs(at.scale.x), std::abs(at.scale.y));
    // Tested after fading. An invisible fill is skipped together with its shadow, but an outline
    // is still drawn.
    const bool filled = fill.top.a > 0 || fill.bottom.a > 0;
    switch (v.shape) {
        case Visual::Shape::Rect:
            if (filled) canvas.fillRoundRect(box, v.cornerRadius * minScale, fill, shadow);
            if (v.outlineWidth > 0.0F)
                canvas.strokeRoundRect(box, v.cornerRadius * minScale, v.outlineWidth * minScale, v.outline.faded(a));
            break;
        case Visual::Shape::Circle: {
            const float radius = std::min(box.w, box.h) / 2.0F;
            if (filled) canvas.fillCircle(box.center(), radius, fill, shadow);
            if (v.outlineWidth > 0.0F)
                canvas.strokeCircle(box.center(), radius, v.outlineWidth * minScale, v.outline.faded(a));
            break;
        }
        case Visual::Shape::Image:
            canvas.image(canvas.loadImage(v.image), box, v.tint.faded(a), object.rotation.z);
            break;
        case Visual::Shape::None: break;
    }
    // Text goes over the shape, and also appears with shape None. Its size follows the vertical
    // scale alone; a turned object narrows the box it is set in, not the letters.
    if (!v.text.empty()) {
        TextStyle style = v.textStyle;
        style.size *= std::abs(at.scale.y);
        style.color = style.color.faded(a);
        canvas.text(v.text, box, style);
    }
}

}  // namespace

Runtime::Runtime(Backend& backend) : backend_(backend) {
    if (currentRuntime) throw std::logic_error("only one runtime may live at a time");
    currentRuntime = this;
    // Lets work posted while run() rests end that rest. The hook refers to the back end, so the
    // destructor takes it back.
    Dispatcher::main().setWakeUp([&backend] { backend.wake(); });
}

Runtime::~Runtime() {
    Dispatcher::main().setWakeUp({});
    for (std::size_t i = 0; i < roots_.size(); ++i) endObject(*roots_[i]);  // onDestroy may add roots
    // Stopped only after the objects have ended, so that routines and tweens started by an
    // onDestroy are caught as well.
    routines_.stopAll();
    tweens_.killAll();
    // This reads behaviours through bare pointers, so it must come before roots_ frees their
    // owners.
    sweep();
    roots_.clear();
    // Cleared last: onDestroy calls above may still use current().
    currentRuntime = nullptr;
}

Runtime& Runtime::current() {
    if (!currentRuntime) throw std::logic_error("no runtime is running");
    return *currentRuntime;
}

// --- scenes

void Runtime::registerScene(std::string name, SceneBuilder builder) { scenes_[std::move(name)] = std::move(builder); }

void Runtime::loadScene(std::string name) {
    // A second request made before the first is applied replaces it.
    pendingScene_ = std::move(name);
    if (!inFrame_ && !loading_) applySceneLoad();
}

void Runtime::keepAcrossLoads(SceneObject& object) {
    if (object.parent_) {
        // Read while the parent is still linked. Only the position is converted; a parent's share
        // of scale and alpha drops out, so a child of scale 1 under a parent of scale 2 is shown
        // at half its former size.
        const Vec2 world = object.worldPosition();
        auto owned = detach(object);
        object.parent_ = nullptr;
        object.position = world;
        roots_.push_back(std::move(owned));
    }
    object.survives_ = true;
}

void Runtime::applySceneLoad() {
    if (!pendingScene_) return;
    // Taken out before any game code runs, so that a loadScene() from an onDestroy, a builder or
    // an awake call leaves a new request instead of being wiped here.
    const std::string name = std::move(*pendingScene_);
    pendingScene_.reset();
    // Checked before anything is destroyed: an unknown name leaves the old scene as it was.
    if (!scenes_.contains(name)) {
        log::error("Scene '" + name + "' is not registered");
        return;
    }
    loading_ = true;
    try {
        // Collected first, because destroy() removes entries from roots_ and onDestroy may add
        // some. Roots added that way are not on the list and stay.
        std::vector<SceneObject*> doomed;
        for (auto& root : roots_)
            if (!root->survives_) doomed.push_back(root.get());
        for (auto* root : doomed) destroy(*root);
        buildScene(name);
    } catch (...) {
        // A builder's error passes on to the caller. With these flags left up, later loads would
        // be put off and new behaviours would not be awoken.
        loading_ = building_ = false;
        throw;
    }
    loading_ = false;
}

void Runtime::buildScene(const std::string& name) {
    activeScene_ = name;
    // Everything attached from this index on belongs to the new scene. It is awoken only once the
    // tree stands, so an awake call can find objects built after its own.
    const std::size_t first = behaviours_.size();
    building_ = true;
    scenes_.at(name)(*this);
    building_ = false;
    // The size is read again each turn, as awake calls may attach more. attached() has awoken
    // those already, and awaken() passes them by.
    for (std::size_t i = first; i < behaviours_.size(); ++i) awaken(*behaviours_[i]);
}

// --- objects

SceneObject& Runtime::create(std::string name, SceneObject* parent) {
    std::unique_ptr<SceneObject> object(new SceneObject(*this, std::move(name)));
    // Stays good after the move below: only the pointer's owner changes, not the object's place in
    // memory.
    SceneObject& o = *object;
    o.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(std::move(object));
    return o;
}

void Runtime::attached(Behaviour& behaviour) {
    behaviours_.push_back(&behaviour);
    if (!building_) awaken(behaviour);
}

void Runtime::awaken(Behaviour& behaviour) {
    if (behaviour.awoken_ || !behaviour.alive()) return;
    // Set before the call, so an awake that throws is not tried again. endBehaviour() also reads
    // it: a behaviour never awoken gets no onDestroy.
    behaviour.awoken_ = true;
    guarded([&] { behaviour.awake(); });
}

void Runtime::destroy(SceneObject& object) {
    if (!object.alive()) return;
    // Ended before it is detached, so onDestroy still finds the object in its place in the tree.
    endObject(object);
    if (auto owned = detach(object)) graveyard_.push_back(std::move(owned));  // once, even if onDestroy destroyed it
}

// The dead behaviour stays in its object's list until sweep().
void Runtime::destroy(Behaviour& behaviour) { endBehaviour(behaviour); }

void Runtime::endObject(SceneObject& object) {
    if (!object.alive()) return;
    // Copied first: onDestroy may add or destroy behaviours and children.
    std::vector<Behaviour*> behaviours;
    for (const auto& b : object.behaviours_) behaviours.push_back(b.get());
    std::vector<SceneObject*> children;
    for (const auto& c : object.children_) children.push_back(c.get());
    // The object's own behaviours end before its children, and the object itself is marked dead
    // last. The copied pointers hold throughout, because memory is freed only in sweep().
    for (auto* b : behaviours) endBehaviour(*b);
    for (auto* c : children) endObject(*c);
    tweens_.kill(object);
    object.end();
}

void Runtime::endBehaviour(Behaviour& behaviour) {
    if (!behaviour.alive()) return;
    behaviour.end();  // first, so that onDestroy cannot destroy it twice
    behavioursDied_ = true;
    // Stopped before onDestroy so that no routine of a dead behaviour runs on, and once more
    // afterwards for routines that onDestroy itself started.
    routines_.stopOwner(&behaviour);
    if (behaviour.awoken_) guarded([&] { behaviour.onDestroy(); });
    routines_.stopOwner(&behaviour);
}

std::unique_ptr<SceneObject> Runtime::detach(SceneObject& object) {
    auto& siblings = object.parent_ ? object.parent_->children_ : roots_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == &object; });
    // Not in the list means that it was taken out before; destroy() relies on the null to bury an
    // object once.
    if (it == siblings.end()) return nullptr;
    auto owned = std::move(*it);
    siblings.erase(it);
    return owned;
}

SceneObject* Runtime::find(std::string_view path) const {
    const auto slash = path.find('/');
    if (slash != std::string_view::npos) {
        // For "Canvas/Menu/Play" each live root named Canvas is asked for "Menu/Play". A root
        // without a match does not end the search, as names may repeat.
        for (const auto& root : roots_)
            if (root->alive() && root->name == path.substr(0, slash))
                if (auto* found = root->find(path.substr(slash + 1))) return found;
        return nullptr;
    }
    // Hidden objects count too, so this walks the whole tree.
    std::vector<const SceneObject*> stack;
    // Pushed in reverse so that the first comes off the stack first: roots A and B, with C under
    // A, are visited as A, C, B.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
    const SceneObject* found = nullptr;
    while (!stack.empty() && !found) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        if (!o->alive()) continue;
        if (o->name == path) found = o;
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(it->get());
    }
    return const_cast<SceneObject*>(found);
}

// --- the frame

void Runtime::frame(float seconds) {
    inFrame_ = true;
    time_.advance(seconds);
    pollInput();
    backend_.advance(time_.unscaledDeltaTime);
    Dispatcher::main().drain();
    runBehaviours();
    routines_.resumeFrame();
    guarded([&] { tweens_.advance(time_.deltaTime, time_.unscaledDeltaTime); });
    // Placed after the steps that run behaviours and before drawing: the new scene is seen in this
    // frame, though its behaviours start in the next.
    applySceneLoad();
    draw();
    // Any polled event resets the count, even one that no object took.
    quietFrames_ = presented_ || !events_.empty() ? 0 : quietFrames_ + 1;
    routines_.resumeEndOfFrame();
    sweep();
    inFrame_ = false;
    applySceneLoad();  // requested by end-of-frame routines
}

void Runtime::run() {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (!quitRequested_) {  // the back end paces frames in present() and idle()
        const auto now = Clock::now();
        frame(std::chrono::duration<float>(now - last).count());
        // Taken from the frame's start, so both its work and the rest below count in the seconds
        // given to the next frame.
        last = now;
        if (const double seconds = restAfterFrame(); seconds > 0.0) backend_.rest(seconds);
    }
}

double Runtime::restAfterFrame() const {
    // Each of these means that the next frame may well look different.
    if (quietFrames_ < kQuietFrames || tweens_.count() > 0 || Dispatcher::main().pending()) return 0.0;
    const auto scale = static_cast<double>(time_.timeScale);
    if (scale <= 0.0) return routines_.dueIn(kLongestRest) > 0.0 ? kLongestRest : 0.0;  // game time stands still
    // Routine waits run in game time, so the limit is converted there and the answer back: at
    // scale 2 the limit is 0.2 game seconds, and a routine due in 0.1 of them allows a rest of
    // 0.05 real seconds.
    return routines_.dueIn(kLongestRest * scale) / scale;
}

void Runtime::pollInput() {
    input_.beginFrame();
    events_.clear();
    backend_.pollInput(events_);
    for (const auto& event : events_) {
        input_.record(event);
        switch (event.kind) {
            case InputEvent::Kind::PointerDown: press(event); break;
            case InputEvent::Kind::PointerMove: drag(event); break;
            case InputEvent::Kind::PointerUp: release(event); break;
            case InputEvent::Kind::KeyDown:
                // The focus is looked up for each event, since an earlier handler may have moved
                // it or destroyed its owner.
                if (auto* f = focus_.get()) guarded([&] { f->onKey(event.key); });
                break;
            case InputEvent::Kind::Text:
                if (auto* f = focus_.get()) guarded([&] { f->onTextInput(event.text); });
                break;
            case InputEvent::Kind::Quit: quitRequested_ = true; break;
            case InputEvent::Kind::Hidden:
            case InputEvent::Kind::Shown: break;
        }
    }
}

namespace {

// The live, enabled behaviours of an object, copied so handlers may add or destroy some.
std::vector<Behaviour*> listeners(const SceneObject& object) {
    std::vector<Behaviour*> out;
    for (const auto& b : object.behaviours())
        if (b->alive() && b->enabled) out.push_back(b.get());
    return out;
}

}  // namespace

void Runtime::press(const InputEvent& event) {
    SceneObject* target = hitTest(event.position);
    // Done before the handlers run, so that one of them may take the focus anew.
    if (auto* f = focus_.get(); f && (!target || &f->object() != target)) setFocus(nullptr);
    pressed_ = target;
    if (!target) return;
    for (auto* b : listeners(*target))
        if (b->alive()) guarded([&] { b->onPointerDown({event.position, true}); });
}

void Runtime::drag(const InputEvent& event) {
    // Moves go to the object that was pressed, wherever the pointer is now. Without a press, or
    // once that object is destroyed, they are dropped.
    SceneObject* target = pressed_.get();
    if (!target) return;
    for (auto* b : listeners(*target))
        if (b->alive()) guarded([&] { b->onPointerDrag({event.position, true}); });
}

void Runtime::release(const InputEvent& event) {
    SceneObject* target = pressed_.get();
    pressed_ = nullptr;
    if (!target) return;
    // Tells a click from a press that slid off. An object that now covers the pressed one also
    // makes this false.
    const bool inside = hitTest(event.position) == target;
    for (auto* b : listeners(*target))
        if (b->alive()) guarded([&] { b->onPointerUp({event.position, inside}); });
}

SceneObject* Runtime::hitTest(Vec2 position) const {
    const SceneObject* top = nullptr;
    auto visit = [&](const SceneObject& o, const Placement& at) {
        // Later in drawing order means nearer the top, so the last match wins. Unlike draw(), this
        // does not stop at zero alpha: an invisible object can still catch a press.
        if (catches(o, at, position)) top = &o;
        return true;
    };
    const Placement screen;
    for (const auto& root : roots_) walk(*root, screen, visit);
    return const_cast<SceneObject*>(top);
}

void Runtime::setFocus(Behaviour* behaviour) {
    Behaviour* previous = focus_.get();
    if (previous == behaviour) return;
    // Changed before the call below, so onFocusLost already sees the new state.
    focus_ = behaviour;
    if (previous) guarded([&] { previous->onFocusLost(); });
    backend_.setTextInput(behaviour != nullptr);
}

void Runtime::runBehaviours() {
    const std::size_t n = behaviours_.size();  // behaviours made during this pass start next frame
    // Asked before each call, because the call before it may have destroyed, disabled or hidden
    // this behaviour. Indices hold during the pass, as behaviours_ can grow here but shrinks only
    // in sweep().
    auto runs = [this](std::size_t i) {
        Behaviour* b = behaviours_[i];
        return b->alive() && b->enabled && b->object_->activeInHierarchy();
    };
    // All due starts come before any update. A hidden or disabled behaviour is started in the
    // first frame that finds it shown and enabled.
    for (std::size_t i = 0; i < n; ++i) {
        if (runs(i) && !behaviours_[i]->started_) {
            behaviours_[i]->started_ = true;
            guarded([&] { behaviours_[i]->start(); });
        }
    }
    constexpr int kMostFixedSteps = 8;  // after a stall, catch up this far and drop the rest
    if (time_.fixedDeltaTime > 0.0F) {
        const auto fixedStep = static_cast<double>(time_.fixedDeltaTime);
        fixedAccumulator_ += static_cast<double>(time_.deltaTime);
        // With a step of 0.02 and a frame of 0.05 two steps run, and about 0.01 is carried over to
        // the next frame.
        for (int step = 0; fixedAccumulator_ >= fixedStep; ++step) {
            if (step == kMostFixedSteps) {
                fixedAccumulator_ = 0.0;
                break;
            }
            fixedAccumulator_ -= fixedStep;
            for (std::size_t i = 0; i < n; ++i)
                if (runs(i) && behaviours_[i]->started_) guarded([&] { behaviours_[i]->fixedUpdate(); });
        }
    }
    // The started_ test holds back a behaviour that was shown or enabled after the start loop had
    // passed it.
    for (std::size_t i = 0; i < n; ++i)
        if (runs(i) && behaviours_[i]->started_) guarded([&] { behaviours_[i]->update(); });
}

void Runtime::draw() {
    // Pictures and text measures come from the back end; an empty area starts no drawing there.
    drawing_.begin(backend_.canvasWithin({}));
    Canvas& canvas = drawing_;
    canvas.clear(background);
    auto visit = [&canvas](const SceneObject& o, const Placement& at) {
        // Alpha is multiplied down the tree, so nothing below this object could be seen either.
        if (at.alpha <= 0.0F) return false;
        if (o.visual.enabled) drawVisual(canvas, o.visual, o, at);
        for (const auto& b : o.behaviours())
            if (b->alive() && b->enabled) guarded([&] { b->draw(canvas, at); });
        return true;
    };
    const Placement screen;
    for (const auto& root : roots_) walk(*root, screen, visit);
    if (backend_.mustRedraw()) {
        drawing_.replay(backend_.canvas());
    } else {
        const std::vector<Rect> changed = drawing_.difference(shown_, backend_.pixelsPerUnit());
        if (changed.empty()) {
            // The lists are not swapped here: shown_ goes on describing the screen.
            presented_ = false;
            backend_.idle();
            return;
        }
        // The whole list is replayed for each area, and the back end's canvas confines it to that
        // area.
        for (const Rect& area : changed) drawing_.replay(backend_.canvasWithin(area));
    }
    backend_.present();
    presented_ = true;
    std::swap(drawing_, shown_);
}

void Runtime::sweep() {
    if (behavioursDied_) {
        std::vector<Behaviour*> live;
        live.reserve(behaviours_.size());
        for (Behaviour* b : behaviours_) {
            if (b->alive()) {
                live.push_back(b);
            } else if (SceneObject& o = *b->object_; o.alive()) {
                // Only a living object needs this; a dead one takes its behaviours along when it
                // is freed.
                std::erase_if(o.behaviours_, [b](const auto& owned) { return owned.get() == b; });
            }
        }
        behaviours_.swap(live);
        behavioursDied_ = false;
    }
    // Comes last, because the loop above still reads behaviours that these objects own.
    graveyard_.clear();
}

}  // namespace mill
