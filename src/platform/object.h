// Scene objects and the behaviours attached to them.
//
// A SceneObject has a name, a transform relative to its parent (position of
// its centre, scale, rotation), an alpha that fades it with its children, a
// box size, an optional look (Visual) and tap area, children and behaviours.
// The runtime owns every object; Ref<SceneObject> / Ref<Behaviour> read none
// once the object is destroyed.
//
// Behaviour calls, each in creation order across the runtime:
//   awake()       at creation (after the whole scene is built, for a scene load)
//   start()       before its first frame, once its object is shown
//   fixedUpdate() every fixed step, update() every frame, while shown and enabled
//   onDestroy()   when it or its object is destroyed (scene unload included);
//                 references to it already read none then
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/canvas.h"
#include "platform/geometry.h"
#include "platform/lifetime.h"
#include "platform/routine.h"
#include "platform/time.h"

namespace mill {

class Runtime;
class SceneObject;

// How an object is drawn: a shape (or picture) filling its box, then text on top.
struct Visual {
    enum class Shape { None, Rect, Circle, Image };
    bool enabled = true;  // off: nothing of it is drawn (children still are)
    Shape shape = Shape::None;
    Fill fill{Color{255, 255, 255, 255}};
    float cornerRadius = 0.0F;  // Rect
    float outlineWidth = 0.0F;  // an outline of `outline` colour when above 0
    Color outline{0, 0, 0, 255};
    std::optional<Shadow> shadow;
    std::string image;  // Image: path of a PNG, tinted by `tint`
    Color tint{255, 255, 255, 255};
    std::string text;  // drawn inside the box when not empty
    TextStyle textStyle;
};

// Where an object catches taps: a circle of `radius` round its centre, or its box.
struct TapArea {
    enum class Shape { None, Circle, Box };
    Shape shape = Shape::None;
    float radius = 0.0F;  // Circle, before scaling
    bool enabled = true;

    static TapArea circle(float r) { return {Shape::Circle, r, true}; }
    static TapArea box() { return {Shape::Box, 0.0F, true}; }
};

// Where an object ends up on screen, worked out top-down.
struct Placement {
    Vec2 position;  // centre
    Vec2 scale{1.0F, 1.0F};
    float alpha = 1.0F;
    Rect box;  // the scaled box round the centre
};

// A press on an object.
struct PointerEvent {
    Vec2 position;
    bool inside = true;  // PointerUp: still over the pressed object
};

// A script attached to a scene object.
class Behaviour : public Lifetime {
public:
    Behaviour() = default;
    virtual ~Behaviour();

    SceneObject& object() const { return *object_; }
    Runtime& runtime() const;
    const Time& time() const;

    // A disabled behaviour gets no start, update or fixed-step calls.
    bool enabled = true;

    virtual void awake() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void onDestroy() {}

    // Presses on its object (the topmost catcher under the pointer).
    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerDrag(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
    // Whether its object catches presses in its box (controls do).
    virtual bool catchesPointer() const { return false; }
    // Draws over its object's own look.
    virtual void draw(Canvas&, const Placement&) const {}
    // Typed text and keys while it has the runtime's focus (text fields).
    virtual void onTextInput(const std::string&) {}
    virtual void onKey(Key) {}
    virtual void onFocusLost() {}

    // Runs a timed sequence owned by this behaviour (see routine.h).
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    // Ends every routine of this behaviour at its current wait.
    void stopAllRoutines();

private:
    friend class SceneObject;
    friend class Runtime;
    SceneObject* object_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
};

class SceneObject : public Lifetime {
public:
    ~SceneObject();

    std::string name;
    Vec2 position;  // centre, relative to the parent's centre
    Vec2 scale{1.0F, 1.0F};
    Vec3 rotation;       // degrees
    float alpha = 1.0F;  // fades this object and its children
    Vec2 size;           // box size before scaling
    Visual visual;
    TapArea tap;

    Runtime& runtime() const { return *runtime_; }

    // Shown or hidden; an object is shown on screen only with all its parents.
    bool activeSelf() const { return active_; }
    void setActive(bool active) { active_ = active; }
    bool activeInHierarchy() const;

    SceneObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    // A new child (shorthand for runtime().create(name, this)).
    SceneObject& createChild(std::string childName);
    // The first direct child of that name, or nullptr.
    SceneObject* child(std::string_view childName) const;
    // The object at `path` ("Panel/Ok") below this one, or nullptr.
    SceneObject* find(std::string_view path) const;
    // "Root/Panel/Ok".
    std::string path() const;
    // Draws it above its siblings.
    void moveToFront();

    // Position and scale on screen, through all parents.
    Vec2 worldPosition() const;
    void setWorldPosition(Vec2 world);
    Vec2 worldScale() const;
    Placement placement() const;

    // Attaches a new behaviour; it is awoken at once unless a scene is being built.
    template <class T, class... Args>
    T& add(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& b = *owned;
        attach(std::move(owned));
        return b;
    }
    // The first live behaviour of type T, or nullptr.
    template <class T>
    T* get() const {
        for (const auto& b : behaviours_)
            if (auto* t = dynamic_cast<T*>(b.get()); t && b->alive()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }

private:
    friend class Runtime;
    SceneObject(Runtime& runtime, std::string objectName);
    void attach(std::unique_ptr<Behaviour> behaviour);

    Runtime* runtime_;
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
    bool active_ = true;
    bool survives_ = false;
};

}  // namespace mill
