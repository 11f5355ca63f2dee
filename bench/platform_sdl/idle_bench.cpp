// What a screen that waits costs: the game's own scenes on the SDL window,
// run on the real clock as the game runs them, with the processor time of
// this process and of the Xvfb server under it (when it is ours) per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/scenes.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/store/settings.h"
#include "platform/video/video_backend.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Passes everything on and counts the frames shown.
class CountingBackend final : public mill::Backend {
public:
    explicit CountingBackend(mill::Backend& inner) : inner_(inner) {}
    int presents = 0;

    void pollInput(std::vector<mill::InputEvent>& events) override { inner_.pollInput(events); }
    void advance(float seconds) override { inner_.advance(seconds); }
    mill::Canvas& canvas() override { return inner_.canvas(); }
    mill::Canvas& canvasWithin(mill::Rect area) override { return inner_.canvasWithin(area); }
    void present() override {
        ++presents;
        inner_.present();
    }
    float pixelsPerUnit() const override { return inner_.pixelsPerUnit(); }
    bool mustRedraw() const override { return inner_.mustRedraw(); }
    void idle() override { inner_.idle(); }
    bool captureScreen(const fs::path& png) override { return inner_.captureScreen(png); }
    mill::AudioDevice& audio() override { return inner_.audio(); }
    mill::VideoPlayer& video() override { return inner_.video(); }
    void vibrate() override { inner_.vibrate(); }
    void keepScreenAwake(bool on) override { inner_.keepScreenAwake(on); }
    void setTextInput(bool on) override { inner_.setTextInput(on); }
    mill::PlatformKind platform() const override { return inner_.platform(); }

private:
    mill::Backend& inner_;
};

// Processor seconds used so far by this process.
double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The Xvfb server started beside this process by run-under-xvfb.sh, if any.
std::optional<pid_t> xvfbBeside() {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state, parent;
        if (!(stat >> pid >> name >> state >> parent)) continue;
        if (name == "(Xvfb)" && std::stoi(parent) == getppid()) return std::stoi(pid);
    }
    return std::nullopt;
}

// Processor seconds used so far by `pid` (user and system time).
double cpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);  // utime and stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs `scene` on a 540 x 960 window as the game does for `settle` seconds,
// then measures `seconds` more.
void runScene(benchmark::State& state, const std::string& scene, int variation, double settle, double seconds) {
    std::unique_ptr<mill::sdl::SdlBackend> window;
    try {
        window = std::make_unique<mill::sdl::SdlBackend>(mill::sdl::SdlBackend::Options{.width = 540, .height = 960});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s (run through tests/platform_sdl/run-under-xvfb.sh)\n", e.what());
        return state.SkipWithError("no display");
    }
    mill::VideoBackend video(*window);
    CountingBackend backend(video);
    mill::MemorySettings settings;
    settings.setInt("GameVariation", variation);
    mill::Runtime runtime(backend);
    mill::registerScenes(runtime, settings);
    runtime.loadScene(scene);
    const auto runFor = [&](double span) {
        auto last = Clock::now();
        const auto end = last + std::chrono::duration<double>(span);
        while (Clock::now() < end) {
            const auto now = Clock::now();
            runtime.frame(std::chrono::duration<float>(now - last).count());
            last = now;
        }
    };
    runFor(settle);
    const std::optional<pid_t> xvfb = xvfbBeside();
    for (auto _ : state) {
        const int presentsBefore = backend.presents;
        const auto frameBefore = runtime.time().frameCount;
        const double ownBefore = ownCpuSeconds();
        const double xvfbBefore = xvfb ? cpuSecondsOf(*xvfb) : 0.0;
        runFor(seconds);
        state.counters["game_cpu_pct"] = (ownCpuSeconds() - ownBefore) / seconds * 100.0;
        if (xvfb) state.counters["xvfb_cpu_pct"] = (cpuSecondsOf(*xvfb) - xvfbBefore) / seconds * 100.0;
        state.counters["presents_per_s"] = static_cast<double>(backend.presents - presentsBefore) / seconds;
        state.counters["frames_per_s"] = static_cast<double>(runtime.time().frameCount - frameBefore) / seconds;
    }
}

// The tutorial's first page: nothing on it moves.
void BM_StillScreen(benchmark::State& state) { runScene(state, "Tutorial", 0, 2.0, 5.0); }
BENCHMARK(BM_StillScreen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The main menu once its panels are in, with its running animation.
void BM_Menu(benchmark::State& state) { runScene(state, "Menu", 0, 3.0, 5.0); }
BENCHMARK(BM_Menu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A two-player board waiting for the first tap, its turn timer running.
void BM_BoardWaitingForATap(benchmark::State& state) { runScene(state, "GameScene", 1, 1.0, 5.0); }
BENCHMARK(BM_BoardWaitingForATap)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
