// What a screen that waits costs: the game's own scenes on the SDL window,
// run on the real clock as the game runs them, with the processor time of
// this process and of the Xvfb server under it (when it is ours) per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "menu/menu_tween_anim.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/store/settings.h"
#include "platform/video/video_backend.h"
#include "scene/board/gamemanager.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/object_helpers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Passes everything on, counts the frames shown and adds taps.
class CountingBackend final : public mill::Backend {
public:
    explicit CountingBackend(mill::Backend& inner) : inner_(inner) {}
    int presents = 0;

    // A press and release at `position` in the next frame.
    void tapAt(mill::Vec2 position) {
        taps_.push_back({mill::InputEvent::Kind::PointerDown, position, 0, mill::Key::Back, {}});
        taps_.push_back({mill::InputEvent::Kind::PointerUp, position, 0, mill::Key::Back, {}});
    }

    void pollInput(std::vector<mill::InputEvent>& events) override {
        inner_.pollInput(events);
        events.insert(events.end(), taps_.begin(), taps_.end());
        taps_.clear();
    }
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
    void rest(double seconds) override { inner_.rest(seconds); }
    void wake() override { inner_.wake(); }
    bool captureScreen(const fs::path& png) override { return inner_.captureScreen(png); }
    mill::AudioDevice& audio() override { return inner_.audio(); }
    mill::VideoPlayer& video() override { return inner_.video(); }
    void vibrate() override { inner_.vibrate(); }
    void keepScreenAwake(bool on) override { inner_.keepScreenAwake(on); }
    void setTextInput(bool on) override { inner_.setTextInput(on); }
    mill::PlatformKind platform() const override { return inner_.platform(); }

private:
    mill::Backend& inner_;
    std::vector<mill::InputEvent> taps_;
};

// Processor seconds used so far by this process.
double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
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

// What a benchmark does to its scene once it has settled, with a way to run
// frames until a condition holds (false when it does not within `limit` seconds).
struct Stage {
    mill::Runtime& runtime;
    CountingBackend& input;
    std::function<bool(const std::function<bool()>& condition, double limit)> runUntil;
    std::function<void(double seconds)> runFor;
};
using Prepare = std::function<bool(Stage&)>;

// Runs `scene` on a 540 x 960 window as the game does (frames paced and
// rested as Runtime::run() does) for `settle` seconds,
// then `prepare`, then measures `seconds` more.
void runScene(benchmark::State& state, const std::string& scene, int variation, double settle, double seconds,
              const Prepare& prepare = {}, int mode = 0) {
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
    settings.setInt("Mode", mode);
    mill::Runtime runtime(backend);
    mill::registerScenes(runtime, settings);
    runtime.loadScene(scene);
    const auto runUntil = [&](const std::function<bool()>& condition, double limit) {
        auto last = Clock::now();
        const auto end = last + std::chrono::duration<double>(limit);
        while (!condition()) {
            const auto now = Clock::now();
            if (now >= end) return false;
            runtime.frame(std::chrono::duration<float>(now - last).count());
            last = now;
            // Rests as Runtime::run() does.
            const double left = std::chrono::duration<double>(end - Clock::now()).count();
            if (const double rest = std::min(runtime.restAfterFrame(), left); rest > 0.0) backend.rest(rest);
        }
        return true;
    };
    const auto runFor = [&](double span) {
        const auto end = Clock::now() + std::chrono::duration<double>(span);
        runUntil([&] { return Clock::now() >= end; }, span + 1.0);
    };
    runFor(settle);
    Stage stage{runtime, backend, runUntil, runFor};
    if (prepare && !prepare(stage)) return state.SkipWithError("the scene did not reach the state to measure");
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

// The menu with the daily-bonus panel open as the bonus check opens it: today's
// collect button usable and shaking every two seconds.
void BM_DailyBonusPanel(benchmark::State& state) {
    runScene(state, "Menu", 0, 3.0, 5.0, [](Stage& stage) {
        mill::MenuHandler* handler = mill::MenuHandler::menuhandler.get();
        mill::MenuTweenAnim* anim = handler ? handler->MenuAnim.get() : nullptr;
        if (!anim || handler->DailyBonusCollectButtons.empty()) return false;
        mill::show(handler->DailyBonusPanel, true);
        mill::setInteractable(handler->DailyBonusCollectButtons.front().get(), true);
        anim->DayBonus = 0;
        anim->PlayCollectButtonAnim();
        stage.runFor(0.5);
        return true;
    });
}
BENCHMARK(BM_DailyBonusPanel)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A match against `Hard` between the computer's moves: the player has set a
// stone, the computer has answered, and the board waits for the next tap.
void BM_MatchAgainstHardBetweenMoves(benchmark::State& state) {
    runScene(
        state, "GameScene", 0, 3.0, 5.0,
        [](Stage& stage) {
            const mill::SceneObject* point = stage.runtime.find("Board/Point0");
            if (!point) return false;
            stage.input.tapAt(point->worldPosition());
            const auto playersTurnAgain = [] {
                const mill::Gamemanager* gm = mill::Gamemanager::manager.get();
                return gm && gm->Moves() <= 16 && gm->ActivePlayer() == 1 && gm->Hasturn();
            };
            if (!stage.runUntil(playersTurnAgain, 60.0)) return false;
            stage.runFor(1.0);  // the computer's stone lands
            return true;
        },
        2);
}
BENCHMARK(BM_MatchAgainstHardBetweenMoves)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
