// Builds "GameScene" headless with chosen stored settings and seeded random
// sources, and drives it by taps on its points and stones.
//
//   GameSceneFixture game({{"GameVariation", 1}, {"UserName", std::string("Ann")}});
//   game.tapPoint(0);   // red sets on point 0
//   game.settle();      // until the stone has arrived and the turn is handed over
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/scenes.h"
#include "platform/headless.h"
#include "platform/random.h"
#include "platform/store/settings.h"
#include "scene/board/gamemanager.h"
#include "scene/board/point_data.h"
#include "scene/board/stone.h"

namespace mill::test {

class GameSceneFixture {
public:
    using Stored = std::map<std::string, Settings::Value>;

    // Stores `stored`, seeds both random sources with `seed`, loads the scene
    // and runs it past the start of play (the first turn is granted).
    explicit GameSceneFixture(const Stored& stored = {}, std::uint32_t seed = 1, float frameSeconds = 1.0F / 60.0F)
        : app(frameSeconds) {
        for (const auto& [key, value] : stored) {
            if (const int* i = std::get_if<int>(&value))
                settings.setInt(key, *i);
            else
                settings.setString(key, std::get<std::string>(value));
        }
        Random::seed(seed);
        ClockRandom::seedForTests(seed);
        registerScenes(app.runtime(), settings);
        app.runtime().loadScene("GameScene");
        app.stepSeconds(1.1);
        app.step(2);
    }
    ~GameSceneFixture() { ClockRandom::seedForTests(std::nullopt); }
    GameSceneFixture(const GameSceneFixture&) = delete;
    GameSceneFixture& operator=(const GameSceneFixture&) = delete;

    MemorySettings settings;  // outlives the scene, which refers to it
    Headless app;

    Gamemanager& manager() const {
        Gamemanager* gm = Gamemanager::manager.get();
        if (!gm) throw std::logic_error("no game scene");
        return *gm;
    }
    PointData& point(int index) const { return manager().Point(index); }
    // The stone standing on (or travelling to) a point, or nullptr.
    Stone* stoneOn(int index) const { return point(index).stone.get(); }

    // The side of the stone on a point, or -1.
    int sideOn(int index) const {
        const Stone* s = stoneOn(index);
        return s ? s->StoneCode : -1;
    }
    // Whether the stone on a point shows its selection ring / its removal highlight.
    bool ringOn(int index) const {
        const Stone* s = stoneOn(index);
        return s && shown(s->SelectedStoneSelector);
    }
    bool removableOn(int index) const {
        const Stone* s = stoneOn(index);
        return s && shown(s->Selector);
    }
    // Whether a point shows its destination highlight.
    bool highlighted(int index) const { return shown(point(index).Selector); }
    static bool shown(const Ref<SceneObject>& object) {
        const SceneObject* o = object.get();
        return o && o->activeSelf();
    }
    static std::string text(const Ref<SceneObject>& label) {
        const SceneObject* o = label.get();
        return o ? o->visual.text : std::string();
    }

    // Taps point `index` (then one frame).
    void tapPoint(int index) { app.tap("Board/Point" + std::to_string(index)); }
    // Taps the stone on point `index` (then one frame).
    void tapStoneOn(int index) {
        Stone* s = stoneOn(index);
        if (!s) throw std::invalid_argument("no stone on point " + std::to_string(index));
        app.tapAt(s->object().worldPosition());
    }

    // A stone travels or a removal waits for completion.
    bool stonesBusy() const {
        for (const auto& ref : manager().StoneContainer())
            if (const Stone* s = ref.get(); s && (s->StartMove || s->Isout)) return true;
        return false;
    }
    // Runs frames until no stone is busy and the controller is IDLE (the next
    // turn granted, a removal prompt shown, or the game over). Throws after
    // `maxSeconds`.
    void settle(double maxSeconds = 10.0) {
        for (int frames = 0; stonesBusy() || manager().State() != Gamemanager::IDLE; ++frames) {
            if (frames > static_cast<int>(maxSeconds * 60.0)) throw std::runtime_error("the scene did not settle");
            app.step();
        }
    }
    // Taps a point, then settles.
    void place(int index) {
        tapPoint(index);
        settle();
    }
    // Selects the stone on `from`, taps `to`, settles.
    void move(int from, int to) {
        tapStoneOn(from);
        tapPoint(to);
        settle();
    }
    // Taps the stone on `index` to remove it, settles.
    void remove(int index) {
        tapStoneOn(index);
        settle();
    }
};

// A component of the match controller's object; throws when it is missing.
template <class T>
T& partOf(const GameSceneFixture& game) {
    T* part = game.manager().object().get<T>();
    if (!part) throw std::logic_error("the game scene has no such part");
    return *part;
}

}  // namespace mill::test
