/*
 * Implements the tree side of scene objects: lookup by name, order among siblings, and transforms
 * worked out by climbing the parents. Nothing is cached, so a change to a parent shows in the next
 * call on a child. Behaviours reach time and routines through their object's runtime, which is why
 * they need an owner before game code runs in them.
 */
#include "platform/object.h"

#include <algorithm>

#include "platform/runtime.h"

namespace mill {

// --- Behaviour

Behaviour::~Behaviour() = default;

Runtime& Behaviour::runtime() const { return object_->runtime(); }

const Time& Behaviour::time() const { return runtime().time(); }

// Returns 0 once the behaviour has ended, an id the scheduler gives to no running routine. Without
// this check, onDestroy() could start a sequence for an owner that is going away.
RoutineId Behaviour::startRoutine(Routine routine) {
    if (!alive()) return 0;
    return runtime().routines().start(this, std::move(routine));
}

void Behaviour::stopRoutine(RoutineId id) { runtime().routines().stop(id); }

void Behaviour::stopAllRoutines() { runtime().routines().stopOwner(this); }

// --- SceneObject

SceneObject::SceneObject(Runtime& runtime, std::string objectName) : name(std::move(objectName)), runtime_(&runtime) {}

SceneObject::~SceneObject() = default;

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

SceneObject& SceneObject::createChild(std::string childName) { return runtime_->create(std::move(childName), this); }

SceneObject* SceneObject::child(std::string_view childName) const {
    for (const auto& c : children_)
        if (c->name == childName && c->alive()) return c.get();
    return nullptr;
}

SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* at = this;
    // Takes one name per turn: "Panel/Ok" looks up "Panel", then "Ok" below it. An empty path
    // gives this object itself, and a missing step ends the loop with nullptr.
    while (at && !path.empty()) {
        const auto slash = path.find('/');
        at = at->child(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(at);
}

std::string SceneObject::path() const { return parent_ ? parent_->path() + "/" + name : name; }

void SceneObject::moveToFront() {
    auto& siblings = parent_ ? parent_->children_ : runtime_->roots_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& s) { return s.get() == this; });
    // Siblings are drawn in list order, so the last is on top. Rotating keeps the others in order:
    // A, B, C with A moved becomes B, C, A.
    if (it != siblings.end()) std::rotate(it, it + 1, siblings.end());
}

Vec2 SceneObject::worldScale() const { return parent_ ? scaled(parent_->worldScale(), scale) : scale; }

Vec2 SceneObject::worldPosition() const {
    return parent_ ? parent_->worldPosition() + scaled(position, parent_->worldScale()) : position;
}

void SceneObject::setWorldPosition(Vec2 world) {
    if (!parent_) {
        position = world;
        return;
    }
    const Vec2 s = parent_->worldScale();
    const Vec2 local = world - parent_->worldPosition();
    // Undoes worldPosition(): with the parent at 100 and scale 2, world 140 becomes local 20. An
    // axis with parent scale 0 gets 0 instead of a division by zero.
    position = {s.x != 0.0F ? local.x / s.x : 0.0F, s.y != 0.0F ? local.y / s.y : 0.0F};
}

Placement SceneObject::placement() const {
    Placement p;
    p.position = worldPosition();
    p.scale = worldScale();
    for (const SceneObject* o = this; o; o = o->parent_) p.alpha *= o->alpha;
    const Vec2 extent = scaled(size, p.scale);
    p.box = {p.position.x - extent.x / 2.0F, p.position.y - extent.y / 2.0F, extent.x, extent.y};
    return p;
}

void SceneObject::attach(std::unique_ptr<Behaviour> behaviour) {
    // Set before attached(), which may call awake() at once, and awake() may use object().
    behaviour->object_ = this;
    Behaviour& b = *behaviour;
    behaviours_.push_back(std::move(behaviour));
    runtime_->attached(b);
}

}  // namespace mill
