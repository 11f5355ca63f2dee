// The game: opens the window and starts with the splash, which leads to the menu.
//
//   mill [--variation N] [--mode N] [--headless-frames N] [--script "STEPS"]
//     --variation N   stores "GameVariation" (0 computer, 1 two players, 2 online, 3 bot) and starts "GameScene"
//     --mode N        stores "Mode" (0 Easy, 1 Medium, 2 Hard, 3 Master) and starts "GameScene"
//     --headless-frames N  runs N frames without a window, then quits
//     --script STEPS  drives the game ("wait 2; tap Board/Point0; type Ann; shot a.png; quit");
//                     "wait" counts real seconds, so a dialog that pauses the game does not stall it
//   A value out of its range, or a script that does not read, is refused with
//   a line naming it before anything starts (exit status 2).
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dev_script.h"
#include "app/online_services.h"
#include "app/scenes.h"
#include "log/log.h"
#include "platform/headless.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/store/data_folder.h"
#include "platform/store/settings.h"
#include "scene/board/endgame_store.h"
#include "platform/video/video_backend.h"

namespace {

struct Options {
    std::optional<int> variation, mode, headlessFrames;
    std::vector<mill::ScriptStep> script;
};

// A flag that takes a whole number within a range.
struct NumberFlag {
    std::string_view name;
    std::optional<int> Options::*value;
    int lowest, highest;
    std::string_view meaning;
};

constexpr NumberFlag kNumberFlags[] = {
    {"--variation", &Options::variation, 0, 3, "0 computer, 1 two players, 2 online, 3 bot"},
    {"--mode", &Options::mode, 0, 3, "0 Easy, 1 Medium, 2 Hard, 3 Master"},
    {"--headless-frames", &Options::headlessFrames, 0, std::numeric_limits<int>::max(), "frames to run"},
};

// The options, or the reason they cannot be used.
struct Parsed {
    Options options;
    std::string error;
};

// `word` as a whole number of `flag`'s range.
std::optional<int> number(const NumberFlag& flag, std::string_view word) {
    int value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc() || stop != end || value < flag.lowest || value > flag.highest) return std::nullopt;
    return value;
}

Parsed parse(int argc, char** argv) {
    Parsed parsed;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) return {{}, std::string(flag) + " needs a value"};
        const std::string_view value = argv[i + 1];
        if (flag == "--script") {
            mill::ParsedScript script = mill::parseScript(value);
            if (!script.error.empty()) return {{}, "--script: " + script.error};
            parsed.options.script = std::move(script.steps);
            continue;
        }
        const auto* known = std::ranges::find(kNumberFlags, flag, &NumberFlag::name);
        if (known == std::end(kNumberFlags)) return {{}, "unknown option " + std::string(flag)};
        const std::optional<int> n = number(*known, value);
        if (!n) {
            return {{},
                    std::string(flag) + " takes a whole number from " + std::to_string(known->lowest) +
                        (known->highest == std::numeric_limits<int>::max() ? " up"
                                                                           : " to " + std::to_string(known->highest)) +
                        " (" + std::string(known->meaning) + "), not \"" + std::string(value) + "\""};
        }
        parsed.options.*(known->value) = n;
    }
    return parsed;
}

// The first scene: the splash, or straight into a match when one was chosen on the command line.
void play(mill::Runtime& runtime, mill::Settings& settings, mill::OnlineServices& online, const Options& options) {
    mill::registerScenes(runtime, settings, mill::assetsFolder(), &online);
    runtime.loadScene(options.variation || options.mode ? "GameScene" : "Splash");
}

}  // namespace

int main(int argc, char** argv) {
    const Parsed parsed = parse(argc, argv);
    if (!parsed.error.empty()) {
        std::cerr
            << "mill: " << parsed.error << "\n"
            << "usage: mill [--variation N] [--mode N] [--headless-frames N] [--script \"STEPS\"]\n"
            << "  STEPS: wait SECONDS (real seconds, 0 to 3600); tap OBJECT/PATH; type TEXT; shot FILE.png; quit\n"
            << "  a word in double quotes keeps its blanks and ';': tap \"SettingsPanelOBj/SettingsObj/Settings/\u266A "
               " SoundSlider\"\n";
        return 2;
    }
    const Options& options = parsed.options;
    const auto folder = mill::userDataFolder();
    mill::log::installFile(folder / "mill.log");
    // Read at start, before any other thread runs.
    const char* level = std::getenv("MILL_LOG");  // NOLINT(concurrency-mt-unsafe)
    if (level && std::string_view(level) == "debug") mill::log::setThreshold(mill::log::Level::Debug);
    mill::SqliteSettings settings(mill::SqliteSettings::defaultPath());
    if (options.variation) settings.setInt("GameVariation", *options.variation);
    if (options.mode) settings.setInt("Mode", *options.mode);
    if (options.mode == 3) mill::EndgameStore::prepare();
    mill::OnlineServices online = mill::makeOnlineServices();

    if (options.headlessFrames) {
        mill::Headless app(1.0F / 60.0F, true);
        play(app.runtime(), settings, online, options);
        app.step(*options.headlessFrames);
        return EXIT_SUCCESS;
    }
    try {
        // No fixed size: the back end fits a portrait window to the usable screen, and the scene scales to it.
        mill::sdl::SdlBackend window(mill::sdl::SdlBackend::Options{.title = "Mill"});
        mill::VideoBackend video(window);
        mill::ScriptedInputBackend backend(video);
        mill::Runtime runtime(backend);
        if (!options.script.empty()) {
            mill::SceneObject& driver = runtime.create("DevScript");
            runtime.keepAcrossLoads(driver);
            driver.add<mill::DevScript>(backend, options.script);
        }
        play(runtime, settings, online, options);
        runtime.keepScreenAwake(true);
        runtime.run();
    } catch (const std::exception& e) {
        mill::log::error(std::string("The game stopped: ") + e.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
