// Frames of a busy scene on the SDL back end: 300 objects, 50 of them text
// labels (one changes every frame, like a turn timer), stones moving.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "platform/sdl/sdl_backend.h"

namespace {

using mill::Align;
using mill::Color;
using mill::Fill;
using mill::Shadow;

void drawBusyScene(mill::Canvas& canvas, int frame) {
    canvas.clear({24, 28, 52, 255});
    const float t = static_cast<float>(frame) / 60.0F;
    // 100 rounded panels, a third of them with shadows.
    for (int i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i % 10) * 70.0F + 10.0F;
        const float y = static_cast<float>(i / 10) * 120.0F + 20.0F;
        const std::optional<Shadow> shadow = i % 3 == 0 ? std::optional<Shadow>(Shadow{}) : std::nullopt;
        canvas.fillRoundRect({x, y, 60, 100}, 14, Fill{{90, 110, 200, 255}, {40, 50, 120, 255}}, shadow);
    }
    // 50 lines.
    for (int i = 0; i < 50; ++i) {
        const float y = static_cast<float>(i) * 25.0F + 15.0F;
        canvas.line({20, y}, {700, y + 10.0F * std::sin(t + static_cast<float>(i))}, 4, {120, 80, 50, 255});
    }
    // 100 moving stones with shadows and a highlight.
    for (int i = 0; i < 100; ++i) {
        const float angle = t + static_cast<float>(i) * 0.37F;
        const mill::Vec2 at{360.0F + 300.0F * std::cos(angle), 640.0F + 560.0F * std::sin(angle * 0.7F)};
        canvas.fillCircle(at, 30, Fill{{246, 104, 86, 255}, {186, 36, 40, 255}}, Shadow{{0, 5}, 10, {0, 0, 0, 110}});
        canvas.strokeCircle(at, 24, 2, {255, 255, 255, 90});
    }
    // 50 labels, one of them a clock.
    for (int i = 0; i < 50; ++i) {
        const float y = static_cast<float>(i) * 25.0F;
        const std::string label = i == 0 ? "0:" + std::to_string(frame % 60) : "Player " + std::to_string(i);
        canvas.text(label, {0, y, 700, 25}, {22, Color{255, 255, 255, 255}, Align::End, Align::Center, i % 5 == 0});
    }
}

// A 720 x 1280 window, paced to `framesPerSecond` (0: not paced); null without a display.
mill::sdl::SdlBackend* backend(int framesPerSecond) {
    static std::map<int, std::unique_ptr<mill::sdl::SdlBackend>> windows;
    auto& window = windows[framesPerSecond];
    try {
        if (!window)
            window = std::make_unique<mill::sdl::SdlBackend>(
                mill::sdl::SdlBackend::Options{.width = 720, .height = 1280, .framesPerSecond = framesPerSecond});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s (run through tests/platform_sdl/run-under-xvfb.sh)\n", e.what());
    }
    return window.get();
}

// Drawing and presenting alone: the headroom under the 16.7 ms of a frame.
void BM_BusyFrameUnpaced(benchmark::State& state) {
    mill::sdl::SdlBackend* window = backend(0);
    if (window == nullptr) return state.SkipWithError("no display");
    int frame = 0;
    for (auto _ : state) {
        drawBusyScene(window->canvas(), frame++);
        window->present();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyFrameUnpaced)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The paced loop: each frame should take 1/60 s; the median, the 95th
// percentile and the slowest frame show how steady it is.
void BM_BusyFramePaced(benchmark::State& state) {
    mill::sdl::SdlBackend* window = backend(60);
    if (window == nullptr) return state.SkipWithError("no display");
    int frame = 0;
    std::vector<double> times;
    auto last = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawBusyScene(window->canvas(), frame++);
        window->present();
        const auto now = std::chrono::steady_clock::now();
        if (frame > 1) times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    std::sort(times.begin(), times.end());
    const auto percentile = [&](double p) {
        return times[static_cast<std::size_t>(p * static_cast<double>(times.size() - 1))];
    };
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p95_ms"] = percentile(0.95);
    state.counters["max_ms"] = times.back();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyFramePaced)->Unit(benchmark::kMillisecond)->Iterations(600)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
