// The runtime over the SDL window: a click in window pixels reaches the button
// under it through the letterbox, and the controls are drawn.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/controls.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_backend.h"

namespace mill::sdl {
namespace {

// Queues a left press and release at the same window pixel. Nothing is delivered here: the runtime
// sees both at its next frame(), so the call comes before it. SDL_PushEvent copies the event,
// which lets one struct serve for both.
void clickAt(Vec2 pixel) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.x = static_cast<int>(pixel.x);
    event.button.y = static_cast<int>(pixel.y);
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

TEST(SdlRuntime, AClickInTheWindowPressesTheButtonUnderIt) {
    SdlBackend backend({.width = 500, .height = 600});  // scale 0.46875, bars left and right
    Runtime runtime(backend);
    // The click handler holds a reference to this counter, so it must stay in scope while frame()
    // can deliver clicks.
    int clicks = 0;
    runtime.registerScene("Menu", [&](Runtime& rt) {
        SceneObject& play = rt.create("Play");
        play.position = {360, 1000};
        play.size = {400, 100};
        play.visual.shape = Visual::Shape::Rect;
        play.visual.cornerRadius = 50;
        play.visual.fill = Fill{{255, 206, 84, 255}, {238, 146, 30, 255}};
        play.visual.shadow = Shadow{};
        play.visual.text = "PLAY";
        play.visual.textStyle = {48, {90, 44, 10, 255}, Align::Center, Align::Center, true};
        play.add<Button>().onClick.subscribe([&] { ++clicks; });
    });
    runtime.loadScene("Menu");
    runtime.frame(1.0F / 60.0F);

    const Letterbox box = backend.letterbox();
    // Design coordinates become window pixels here, and the runtime has to undo that mapping. The
    // point is 150 right of the button's position, less than half its width of 400, so it hits
    // well away from the position itself.
    clickAt(box.toPixels(Vec2{360 + 150, 1000}));
    runtime.frame(1.0F / 60.0F);
    EXPECT_EQ(clicks, 1);
    // 80 up is more than half the button's height of 100, so this click misses. A count still at 1
    // also shows that the first click is not delivered twice.
    clickAt(box.toPixels(Vec2{360, 1000 - 80}));  // above the button
    runtime.frame(1.0F / 60.0F);
    EXPECT_EQ(clicks, 1);
}

// A still screen is drawn once; a resized window is drawn again at its new size.
TEST(SdlRuntime, AStillScreenIsDrawnAgainOnlyWhenTheWindowChanges) {
    SdlBackend backend({.width = 360, .height = 640});
    Runtime runtime(backend);
    SceneObject& label = runtime.create("Label");
    label.position = {360, 640};
    label.size = {400, 100};
    label.visual.text = "Still";
    EXPECT_TRUE(backend.mustRedraw()) << "nothing shown yet";
    runtime.frame(1.0F / 60.0F);
    EXPECT_FALSE(backend.mustRedraw());
    runtime.frame(1.0F / 60.0F);

    // 450x800 has the same 9:16 shape as 360x640, so the change of size alone has to ask for the
    // redraw.
    backend.resize(450, 800);
    EXPECT_TRUE(backend.mustRedraw());
    runtime.frame(1.0F / 60.0F);
    EXPECT_FALSE(backend.mustRedraw());
    const auto png = std::filesystem::temp_directory_path() / "mill_sdl_resized_still.png";
    // Reading the saved picture back checks the size of the pixels drawn, not just the size the
    // backend reports.
    ASSERT_TRUE(backend.captureScreen(png));
    SDL_Surface* picture = IMG_Load(png.c_str());
    // Must stop the test on failure, since the next lines read through the pointer.
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, 450);
    EXPECT_EQ(picture->h, 800);
    SDL_FreeSurface(picture);
}

// A resting loop wakes for work posted from another thread (a socket event, a
// backend reply) as it does for input.
TEST(SdlRuntime, ARestEndsWhenWorkIsPosted) {
    SdlBackend backend({.width = 360, .height = 640});
    Runtime runtime(backend);
    runtime.frame(1.0F / 60.0F);
    bool ran = false;
    std::thread poster([&runtime, &ran] { runtime.dispatcher().post([&ran] { ran = true; }); });
    const auto began = std::chrono::steady_clock::now();
    backend.rest(60.0);
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    runtime.frame(1.0F / 60.0F);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace mill::sdl
