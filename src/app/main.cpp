// The game: opens the window and starts with the splash, which leads to the menu.
//
//   mill [--variation N] [--mode N] [--headless-frames N] [--script "STEPS"]
//     --variation N   stores "GameVariation" (0 computer, 1 two players, 2 online, 3 bot) and starts "GameScene"
//     --mode N        stores "Mode" (0 Easy, 1 Medium, 2 Hard) and starts "GameScene"
//     --headless-frames N  runs N frames without a window, then quits
//     --script STEPS  drives the game ("wait 2; tap Board/Point0; shot a.png; quit")
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/dev_script.h"
#include "app/online_services.h"
#include "app/scenes.h"
#include "log/log.h"
#include "platform/headless.h"
#include "platform/log_file.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/store/data_folder.h"
#include "platform/store/settings.h"
#include "platform/video/video_backend.h"

namespace {

struct Options {
    std::optional<int> variation, mode, headlessFrames;
    std::string script;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        try {
            if (flag == "--variation")
                o.variation = std::stoi(value);
            else if (flag == "--mode")
                o.mode = std::stoi(value);
            else if (flag == "--headless-frames")
                o.headlessFrames = std::stoi(value);
            else if (flag == "--script")
                o.script = value;
            else
                return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return o;
}

// The first scene: the splash, or straight into a match when one was chosen on the command line.
void play(mill::Runtime& runtime, mill::Settings& settings, mill::OnlineServices& online, const Options& options) {
    mill::registerScenes(runtime, settings, mill::assetsFolder(), &online);
    runtime.loadScene(options.variation || options.mode ? "GameScene" : "Splash");
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: mill [--variation N] [--mode N] [--headless-frames N] [--script \"STEPS\"]\n";
        return 2;
    }
    const auto folder = mill::userDataFolder();
    mill::installLogFile(folder / "mill.log");
    mill::SqliteSettings settings(mill::SqliteSettings::defaultPath());
    if (options->variation) settings.setInt("GameVariation", *options->variation);
    if (options->mode) settings.setInt("Mode", *options->mode);
    mill::OnlineServices online = mill::makeOnlineServices();

    if (options->headlessFrames) {
        mill::Headless app;
        play(app.runtime(), settings, online, *options);
        app.step(*options->headlessFrames);
        return EXIT_SUCCESS;
    }
    try {
        mill::sdl::SdlBackend window(mill::sdl::SdlBackend::Options{.title = "Mill", .width = 540, .height = 960});
        mill::VideoBackend video(window);
        mill::ScriptedInputBackend backend(video);
        mill::Runtime runtime(backend);
        if (!options->script.empty()) {
            mill::SceneObject& driver = runtime.create("DevScript");
            runtime.keepAcrossLoads(driver);
            driver.add<mill::DevScript>(backend, options->script);
        }
        play(runtime, settings, online, *options);
        runtime.keepScreenAwake(true);
        runtime.run();
    } catch (const std::exception& e) {
        mill::log::error(std::string("The game stopped: ") + e.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
