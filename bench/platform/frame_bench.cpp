// One headless frame of a scene of 300 objects (50 of them text labels), each
// with a behaviour that updates every frame, plus running tweens and routines:
// the runtime's own cost per frame (the goal is at most 2 ms of CPU).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/controls.h"
#include "platform/headless.h"

namespace mill {
namespace {

class Drift : public Behaviour {
public:
    void update() override { object().rotation.z += 30.0F * time().deltaTime; }
};

class Pulse : public Behaviour {
public:
    void start() override { startRoutine(Beat()); }
    Routine Beat() {
        for (;;) {
            co_await waitSeconds(0.25);
            object().alpha = object().alpha > 0.5F ? 0.4F : 1.0F;
        }
    }
};

void buildScene(Runtime& rt) {
    auto& canvas = rt.create("Canvas");
    canvas.position = {kLogicalWidth / 2.0F, kLogicalHeight / 2.0F};
    for (int i = 0; i < 300; ++i) {
        auto& o = canvas.createChild("Object" + std::to_string(i));
        o.position = {static_cast<float>(i % 15) * 44.0F - 310.0F, static_cast<float>(i / 15) * 60.0F - 600.0F};
        o.size = {40.0F, 40.0F};
        if (i % 6 == 0) {  // 50 labels
            o.visual.text = "Label " + std::to_string(i);
            o.visual.textStyle.size = 24.0F;
        } else if (i % 6 == 1) {
            o.visual.shape = Visual::Shape::Rect;
            o.visual.cornerRadius = 10.0F;
            o.visual.shadow = Shadow{};
            o.add<Button>();
        } else {
            o.visual.shape = Visual::Shape::Circle;
            o.visual.fill = Color{230, 80, 70, 255};
            o.tap = TapArea::circle(20.0F);
        }
        o.add<Drift>();
        if (i % 10 == 0) o.add<Pulse>();
    }
}

void BM_HeadlessFrame300Objects(benchmark::State& state) {
    Headless app;
    app.runtime().registerScene("Bench", buildScene);
    app.runtime().loadScene("Bench");
    app.step(2);
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 30 == 0) {  // keep some tweens and a tap in the mix
            app.runtime().tweens().move(*app.runtime().find("Object7"), {100, 100}, 0.5F);
            app.backend().queue({InputEvent::Kind::PointerDown, {200, 300}, 0, Key::Back, {}});
            app.backend().queue({InputEvent::Kind::PointerUp, {200, 300}, 0, Key::Back, {}});
        }
        app.step();
    }
    state.counters["draw_calls"] = static_cast<double>(app.backend().recordedCommands().size());
}
BENCHMARK(BM_HeadlessFrame300Objects)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mill
