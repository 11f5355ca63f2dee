// The SDL back end on a real (virtual) display: what reaches the screen, how
// window positions map into the logical space, text caching and silent audio.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "board_scene.h"
#include "log/log.h"
#include "platform/frame_list.h"
#include "platform/sdl/letterbox.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_backend.h"

namespace mill::sdl {
namespace {

// A PNG read back as 24-bit RGB.
class Picture {
public:
    // A file that cannot be read leaves the surface null, and so does a failed conversion;
    // loaded() tells, and must be true before the other members are used. The conversion finishes
    // before reset() frees the surface it reads from.
    explicit Picture(const std::filesystem::path& png) : surface_(IMG_Load(png.c_str()), &SDL_FreeSurface) {
        if (surface_) surface_.reset(SDL_ConvertSurfaceFormat(surface_.get(), SDL_PIXELFORMAT_RGB24, 0));
    }
    bool loaded() const { return surface_ != nullptr; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }
    Color at(int x, int y) const {
        // Rows are `pitch` bytes apart, which can be more than 3 * width because of padding. The
        // coordinates are not checked, so they must lie inside the picture.
        const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
        const std::uint8_t* p = row + 3 * x;
        // The alpha is set to 255 so that a pixel compares equal to an opaque colour.
        return {p[0], p[1], p[2], 255};
    }

private:
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface_;
};

// Sum of the three channel differences, from 0 to 765; alpha does not count. {246, 104, 86}
// against {255, 0, 0} gives 9 + 104 + 86 = 199.
int distance(Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

std::filesystem::path outputFile(const std::string& name) { return std::filesystem::path(::testing::TempDir()) / name; }

TEST(Letterbox, MapsWindowPixelsToLogicalPoints) {
    struct Case {
        int width, height;
        Vec2 pixel, logical;
    };
    // The scale is the smaller of width / 720 and height / 1280, and the rest is split into two
    // equal bars. A 1440 x 1280 window has scale 1 and bars of 360, so pixel 1080 is logical 720.
    // A 360 x 1280 window has scale 0.5 and bars of 320, so pixel (180, 640) is logical (360,
    // 640).
    const Case cases[] = {
        {720, 1280, {0, 0}, {0, 0}},     // exact fit
        {1440, 1280, {360, 0}, {0, 0}},  // bars left and right
        {1440, 1280, {1080, 1280}, {720, 1280}},
        {360, 1280, {180, 640}, {360, 640}},  // bars above and below, half scale
        {360, 1280, {0, 320}, {0, 0}},
        {1000, 1000, {500, 500}, {360, 640}},  // centre stays the centre
    };
    for (const Case& c : cases) {
        const Letterbox box(c.width, c.height);
        const Vec2 logical = box.toLogical(c.pixel);
        EXPECT_NEAR(logical.x, c.logical.x, 0.01) << c.width << "x" << c.height;
        EXPECT_NEAR(logical.y, c.logical.y, 0.01) << c.width << "x" << c.height;
        // The way back must land on the pixel it came from, so the two mappings are held to being
        // inverses of each other.
        const Vec2 back = box.toPixels(logical);
        EXPECT_NEAR(back.x, c.pixel.x, 0.01);
        EXPECT_NEAR(back.y, c.pixel.y, 0.01);
    }
}

// Pushes a press at window position (x, y) and returns what the back end reports.
std::vector<InputEvent> pressAt(SdlBackend& backend, int x, int y) {
    std::vector<InputEvent> ignored;
    // Takes away what is already queued, such as window events from creation or a resize, so that
    // the second poll reports this press alone.
    backend.pollInput(ignored);
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
    // SDL_PushEvent() copies the event, so the same structure can be changed and sent again as the
    // release at the same place.
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    SDL_PushEvent(&event);
    std::vector<InputEvent> events;
    backend.pollInput(events);
    return events;
}

TEST(SdlBackend, MapsPressesIntoTheLogicalSpaceAtTwoWindowSizes) {
    struct Case {
        int width, height, x, y;
        Vec2 logical;
    };
    // In the first case (90, 480) becomes (90 / 0.5, (480 - 320) / 0.5) = (180, 320). In the
    // second, (500 - 275) / 0.625 = 360 and 400 / 0.625 = 640.
    const Case cases[] = {
        {360, 1280, 90, 480, {180, 320}},   // half scale, bars of 320 above and below
        {1000, 800, 500, 400, {360, 640}},  // scale 0.625, bars of 275 left and right
        {1000, 800, 275, 0, {0, 0}},
    };
    SdlBackend backend({.width = 360, .height = 1280});
    for (const Case& c : cases) {
        // One back end goes through several sizes, so a mapping kept from the size before would
        // show up as a wrong position.
        backend.resize(c.width, c.height);
        const std::vector<InputEvent> events = pressAt(backend, c.x, c.y);
        ASSERT_EQ(events.size(), 2U) << c.width << "x" << c.height;
        EXPECT_EQ(events[0].kind, InputEvent::Kind::PointerDown);
        EXPECT_EQ(events[1].kind, InputEvent::Kind::PointerUp);
        EXPECT_NEAR(events[0].position.x, c.logical.x, 0.5) << c.width << "x" << c.height;
        EXPECT_NEAR(events[0].position.y, c.logical.y, 0.5) << c.width << "x" << c.height;
    }
}

TEST(SdlBackend, MapsFingersIntoTheLogicalSpaceAndNumbersThem) {
    SdlBackend backend({.width = 1000, .height = 800});
    std::vector<InputEvent> events;
    backend.pollInput(events);
    // Sends one finger event and returns the single input event expected for it. SDL gives finger
    // positions as fractions of the window, not as pixels.
    const auto touch = [&](Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event event{};
        event.type = type;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        SDL_PushEvent(&event);
        events.clear();
        backend.pollInput(events);
        EXPECT_EQ(events.size(), 1U);
        // EXPECT_EQ does not stop the test, and ASSERT_EQ cannot be used in a function that
        // returns a value, so an empty list needs a stand-by result here.
        return events.empty() ? InputEvent{} : events[0];
    };
    // In a 1000 x 800 window the fractions (0.5, 0.25) are pixel (500, 200). With scale 0.625 and
    // side bars of 275 that is logical (360, 320).
    const InputEvent first = touch(SDL_FINGERDOWN, 77, 0.5F, 0.25F);
    EXPECT_EQ(first.kind, InputEvent::Kind::PointerDown);
    EXPECT_EQ(first.pointer, 1);
    EXPECT_NEAR(first.position.x, 360, 0.5);
    EXPECT_NEAR(first.position.y, 320, 0.5);
    // Pointer numbers start at 1 and follow the finger, not the order of events: 77 holds 1 and 78
    // holds 2 until they lift. Once 77 is up, the new finger 79 takes 1, while 78 keeps 2.
    EXPECT_EQ(touch(SDL_FINGERDOWN, 78, 0.5F, 0.5F).pointer, 2);
    EXPECT_EQ(touch(SDL_FINGERMOTION, 77, 0.5F, 0.3F).kind, InputEvent::Kind::PointerMove);
    EXPECT_EQ(touch(SDL_FINGERUP, 77, 0.5F, 0.3F).pointer, 1);
    EXPECT_EQ(touch(SDL_FINGERDOWN, 79, 0.5F, 0.5F).pointer, 1) << "a lifted finger's number is free again";
    EXPECT_EQ(touch(SDL_FINGERMOTION, 78, 0.5F, 0.6F).pointer, 2);
}

// Counts pixels in `area` (window pixels) within 30 of `color`.
int countNear(const Picture& picture, SDL_Rect area, Color color) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            // The comparison is strict, so a distance of exactly 30 does not count. The right and
            // bottom ends of `area` are left out, and the whole area must lie inside the picture.
            if (distance(picture.at(x, y), color) < 30) ++count;
        }
    }
    return count;
}

TEST(SdlBackend, DrawsTheSceneAndCapturesItAtTwoWindowSizes) {
    // Both at scale 1: the logical space sits at (dx, dy) between two bars.
    struct Case {
        int width, height, dx, dy;
        SDL_Point bars[2];
    };
    // For 800 x 1280 the bars cover columns 0 to 39 and 760 to 799, which hold the sample points
    // at 10 and 789. For 720 x 1400 they cover rows 0 to 59 and 1340 to 1399.
    const Case cases[] = {
        {800, 1280, 40, 0, {{10, 640}, {789, 100}}},   // bars left and right
        {720, 1400, 0, 60, {{360, 30}, {100, 1370}}},  // bars above and below
    };
    const SdlBackend::Options options{.width = 800, .height = 1280};
    SdlBackend backend(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        backend.resize(c.width, c.height);
        for (int frame = 0; frame < 3; ++frame) {
            test::drawBoardScene(backend.canvas());
            backend.present();
        }
        const std::filesystem::path png = outputFile("sdl_board_scene_" + std::to_string(c.width) + ".png");
        // The checks that follow read pixels, so a missing file or a wrong size has to end the
        // test here instead of reading outside the picture.
        ASSERT_TRUE(backend.captureScreen(png));
        const Picture picture(png);
        ASSERT_TRUE(picture.loaded());
        ASSERT_EQ(picture.width(), c.width);
        ASSERT_EQ(picture.height(), c.height);
        // Logical position to picture pixel; a plain offset is enough because both cases have
        // scale 1.
        const auto at = [&](float x, float y) {
            return picture.at(c.dx + static_cast<int>(x), c.dy + static_cast<int>(y));
        };

        for (const SDL_Point& bar : c.bars) EXPECT_EQ(picture.at(bar.x, bar.y), options.bars);
        // Just inside two opposite corners of the logical space the background must already show,
        // so the bars may not reach over it.
        EXPECT_NE(at(2, 2), options.bars);
        EXPECT_NE(at(717, 1277), options.bars);

        // The red stone: red at its centre, a soft edge on the board beside it.
        const float cx = test::kRedStone.x;
        const float cy = test::kRedStone.y;
        const Color centre = at(cx, cy);
        // Both ends of the stone's gradient meet these bounds: red 246 and 186, green 104 and 36,
        // blue 86 and 40. The centre is clear of the highlight spot, so no exact shade has to be
        // known.
        EXPECT_GT(centre.r, 180);
        EXPECT_LT(centre.g, 110);
        EXPECT_LT(centre.b, 110);
        EXPECT_LT(distance(at(cx + 60, cy - 30), test::kBoardTop), 30);
        // Up and right from the centre (away from the shadow and the highlights),
        // where the edge crosses pixels part way.
        const Color inside = at(cx + 21, cy - 21);
        const Color outside = at(cx + 28, cy - 28);
        // Walks the diagonal in eight steps. At d = 21 the distance from the centre is about 29.7,
        // inside the radius of 34; at 28 it is about 39.6, outside. The edge falls near d = 24. A
        // pixel counts as part of the edge when it is more than 40 away from both end colours:
        // none means a hard edge, more than three a smeared one.
        int between = 0;
        for (float d = 21; d <= 28; ++d) {
            const Color p = at(cx + d, cy - d);
            if (distance(p, inside) > 40 && distance(p, outside) > 40) ++between;
        }
        EXPECT_GE(between, 1) << "the stone's edge is not anti-aliased";
        EXPECT_LE(between, 3) << "the stone's edge is blurred";

        // The title: bright glyph pixels on the dark background.
        const SDL_Rect title{c.dx + 200, c.dy + static_cast<int>(test::kTitle.y), 320,
                             static_cast<int>(test::kTitle.h)};
        // The rectangle has 320 x 120 = 38400 pixels around the middle of the title, and well over
        // a twentieth of them must be close to white.
        EXPECT_GT(countNear(picture, title, {255, 255, 255, 255}), 2000);
    }
}

// The board scene with two stones that have moved by `shift` to the right.
void drawBoardWithMovedStones(Canvas& canvas, float shift) {
    test::drawBoardScene(canvas);
    // This stone goes right as `shift` grows and the small one below goes left. They lie far
    // apart, near the bottom and the top of the scene, so their changed areas do not merge.
    canvas.fillCircle({300 + shift, 1100}, 30, Fill{{246, 104, 86, 255}, {186, 36, 40, 255}}, Shadow{});
    canvas.fillCircle({300 - shift, 60}, 20, Color{255, 255, 255, 200});
}

// A frame drawn only within the areas that changed shows what the whole frame would.
TEST(SdlBackend, AFrameDrawnWithinItsChangedAreasShowsTheWholeFrame) {
    SdlBackend backend({.width = 540, .height = 960});
    FrameList shown, moved;
    shown.begin(backend.canvas());
    drawBoardWithMovedStones(shown, 0);
    // Twice, so that the shapes come from the atlas as they will later (SDL's
    // software renderer blends a shape's triangles a little differently).
    for (int frame = 0; frame < 2; ++frame) {
        shown.replay(backend.canvas());
        backend.present();
    }

    // The new frame is recorded against an empty area; its drawing comes from the replays further
    // down, one for each changed area.
    moved.begin(backend.canvasWithin({}));
    drawBoardWithMovedStones(moved, 40);
    // Compares the two recorded frames. The board scene is the same in both, so only the two moved
    // stones may turn up, each with its old and new place in one area.
    const std::vector<Rect> areas = moved.difference(shown, backend.pixelsPerUnit());
    ASSERT_EQ(areas.size(), 2U);
    for (const Rect& area : areas) {
        EXPECT_LT(area.w * area.h, 200.0F * 200.0F) << "only around a stone";
        moved.replay(backend.canvasWithin(area));
    }
    backend.present();
    // Drawing parts of a frame relies on the rest of the last one still being there, so the back
    // end must not be asking for a full redraw.
    EXPECT_FALSE(backend.mustRedraw());
    const auto partial = outputFile("sdl_partial_frame.png");
    ASSERT_TRUE(backend.captureScreen(partial));

    // The same recording is drawn again in full, so the two captures differ only in how much was
    // redrawn.
    moved.replay(backend.canvas());
    backend.present();
    const auto whole = outputFile("sdl_whole_frame.png");
    ASSERT_TRUE(backend.captureScreen(whole));

    const Picture a(partial);
    const Picture b(whole);
    ASSERT_TRUE(a.loaded() && b.loaded());
    ASSERT_EQ(a.width(), b.width());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += distance(a.at(x, y), b.at(x, y)) > 6 ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST(SdlBackend, CaptureBeforeAnyFrameFailsWithALine) {
    log::Capture lines;
    SdlBackend backend({.width = 360, .height = 640});
    // Nothing has been presented yet, so there is no frame to save: the call must return false and
    // say so in the log.
    EXPECT_FALSE(backend.captureScreen(outputFile("never.png")));
    EXPECT_TRUE(lines.contains("Screen capture failed"));
}

TEST(SdlBackend, KeepsTextTexturesWhileTheyAreDrawn) {
    SdlBackend backend({.width = 360, .height = 640});
    const TextCache& cache = backend.sdlCanvas().textCache();
    for (int frame = 0; frame < 10; ++frame) {
        // The alpha falls from 255 to 75 over the ten frames while the text, size and place stay
        // the same. Were alpha part of the cache key, each frame would add a render.
        const auto alpha = static_cast<std::uint8_t>(255 - frame * 20);
        backend.canvas().text("Score 12", {0, 0, 720, 100}, {40, {255, 255, 255, alpha}});
        backend.canvas().text("Coins", {0, 100, 720, 100}, {40, {255, 200, 0, 255}});
        backend.present();
    }
    // Each label once on first sight, once more into the atlas.
    EXPECT_EQ(cache.renders(), 4U) << "a fading label is rendered again";
    // Runs kKeepFrames + 1 frames without "Score 12", long enough for it to be dropped. "Coins" is
    // drawn in each of them and has to stay without being rendered again.
    for (std::uint64_t frame = 0; frame <= TextCache::kKeepFrames; ++frame) {
        backend.canvas().text("Coins", {0, 100, 720, 100}, {40, {255, 200, 0, 255}});
        backend.present();
    }
    EXPECT_EQ(cache.size(), 1U) << "an unused label is kept";
    EXPECT_EQ(cache.renders(), 4U);
}

// A name far too wide for a GPU texture; asked for every frame, it is tried once and is at most one short
// log line (the software renderer, which Xvfb's llvmpipe gets, can draw it and logs nothing).
TEST(SdlBackend, ATextThatCannotBeDrawnIsLoggedOnceAndShort) {
    log::Capture lines;
    SdlBackend backend({.width = 360, .height = 640});
    // 4 << 10 is 4096 letters.
    const std::string huge(4U << 10U, 'W');
    for (int frame = 0; frame < 20; ++frame) {
        backend.canvas().text(huge, {0, 0, 720, 100}, {40, {255, 255, 255, 255}});
        backend.present();
    }
    std::size_t failures = 0;
    for (const auto& line : lines.lines()) {
        // The 40 bytes on top leave room beyond the log's own limit. A message that quoted the
        // whole text would be far over it.
        EXPECT_LE(line.text.size(), log::kMaxLine + 40) << "a line of " << line.text.size() << " bytes";
        if (line.text.find("not rendered") != std::string::npos || line.text.find("not made") != std::string::npos)
            ++failures;
    }
    // No failure line is fine too, since some renderers can draw the text; what may not happen is
    // one line per frame.
    EXPECT_LE(failures, 1U);
}

TEST(SdlBackend, DrawsOnlyInsideTheClip) {
    constexpr Color kBlack{0, 0, 0, 255};
    constexpr Color kRed{255, 0, 0, 255};
    SdlBackend backend({.width = 720, .height = 1280});
    Canvas& canvas = backend.canvas();
    canvas.clear(kBlack);
    // Clips nest by intersection. The inner one alone would reach from 150 to 550 across and 0 to
    // 400 down; cut by the outer one it ends at 300 and starts at 100. The window is 720 x 1280,
    // so logical units and pixels are the same.
    canvas.pushClip({100, 100, 200, 200});
    canvas.pushClip({150, 0, 400, 400});  // within the outer one: 150..300 across, 100..300 down
    canvas.fillRoundRect({0, 0, 720, 1280}, 0, kRed);
    canvas.popClip();
    canvas.fillCircle({125, 200}, 20, Color{0, 255, 0, 255});
    canvas.popClip();
    canvas.fillCircle({500, 200}, 40, Color{0, 0, 255, 255});
    backend.present();
    const std::filesystem::path png = outputFile("sdl_clip.png");
    ASSERT_TRUE(backend.captureScreen(png));
    const Picture picture(png);
    // Every pixel of the intersection must be red, and the bands above and to the right of it
    // black. The right band ends at 450, short of the blue circle, which starts at 460.
    EXPECT_EQ(countNear(picture, {150, 100, 150, 200}, kRed), 150 * 200);
    EXPECT_EQ(countNear(picture, {0, 0, 720, 100}, kBlack), 720 * 100);
    EXPECT_EQ(countNear(picture, {300, 100, 150, 200}, kBlack), 150 * 200);
    // This strip is inside the outer clip but outside the inner one. The green circle lies in it,
    // so the check is for no red instead of for all black.
    EXPECT_EQ(countNear(picture, {100, 100, 50, 200}, kRed), 0);
    EXPECT_EQ(picture.at(125, 200), (Color{0, 255, 0, 255})) << "the outer clip holds again after a pop";
    EXPECT_EQ(picture.at(500, 200), (Color{0, 0, 255, 255})) << "no clip after the last pop";
}

TEST(SdlBackend, TextOfATweenedSizeDoesNotFillTheAtlas) {
    SdlBackend backend({.width = 720, .height = 1280});
    const TextCache& cache = backend.sdlCanvas().textCache();
    for (int frame = 0; frame < 40; ++frame) {  // a label growing, then resting
        // The size grows from 20 to 50 over frames 0 to 30, which makes 31 sizes, and then stays
        // at 50. The first repeat of 50 renders once more for the atlas: 31 + 1 = 32.
        const float size = 20.0F + static_cast<float>(std::min(frame, 30));
        backend.canvas().text("Daily bonus", {0, 0, 720, 100}, {size, {255, 255, 255, 255}});
        backend.present();
    }
    EXPECT_EQ(cache.renders(), 32U) << "each size once, the resting one again for the atlas";
}

TEST(SdlBackend, KeepsDrawingWhenTheAtlasIsFull) {
    SdlBackend backend({.width = 720, .height = 1280});
    const TextCache& cache = backend.sdlCanvas().textCache();
    // Far more distinct labels than the atlas holds, each drawn twice (so it
    // is meant for the atlas), then the first one alone.
    for (int i = 0; i < 6000; ++i) {
        // i / 2 gives each of 3000 labels two draws in a row, all within one frame. One render on
        // first sight and one for the atlas make 6000.
        backend.canvas().text("Label number " + std::to_string(i / 2), {0, 0, 720, 100}, {40, {255, 255, 255, 255}});
    }
    backend.present();
    const std::uint64_t renders = cache.renders();
    EXPECT_EQ(renders, 6000U);
    backend.canvas().clear({0, 0, 0, 255});
    backend.canvas().text("Label number 0", {0, 0, 720, 100}, {40, {255, 255, 255, 255}});
    backend.canvas().fillCircle({360, 640}, 50, Color{0, 255, 0, 255});
    backend.present();
    // One more render shows that the label was no longer held, and the pixels checked below show
    // that text and shapes still reach the screen afterwards.
    EXPECT_EQ(cache.renders(), renders + 1) << "the emptied atlas gets the label again";
    const std::filesystem::path png = outputFile("sdl_atlas.png");
    ASSERT_TRUE(backend.captureScreen(png));
    const Picture picture(png);
    EXPECT_GT(countNear(picture, {0, 0, 720, 100}, {255, 255, 255, 255}), 500);
    EXPECT_EQ(picture.at(360, 640), (Color{0, 255, 0, 255}));
}

TEST(SdlBackend, DrawsPicturesFromPngFilesTinted) {
    // A 2 x 2 picture: white on the left, black on the right.
    const std::filesystem::path file = outputFile("two_by_two.png");
    {
        const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
            SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32), &SDL_FreeSurface);
        auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
        const std::uint32_t white = SDL_MapRGBA(surface->format, 255, 255, 255, 255);
        const std::uint32_t black = SDL_MapRGBA(surface->format, 0, 0, 0, 255);
        // The pitch is in bytes and may include padding, so the second row starts at pitch / 4
        // pixels, not necessarily at 2.
        const std::size_t row = static_cast<std::size_t>(surface->pitch) / 4;
        pixels[0] = pixels[row] = white;
        pixels[1] = pixels[row + 1] = black;
        ASSERT_EQ(IMG_SavePNG(surface.get(), file.c_str()), 0);
    }
    SdlBackend backend({.width = 720, .height = 1280});
    Canvas& canvas = backend.canvas();
    // Capturing starts after the back end is made, so the count of one below covers just the two
    // failed loads.
    log::Capture lines;
    EXPECT_FALSE(canvas.loadImage("missing.png"));
    EXPECT_FALSE(canvas.loadImage("missing.png"));
    EXPECT_EQ(lines.lines().size(), 1U) << "a missing picture is reported once, not every frame";
    EXPECT_TRUE(lines.contains("Image missing.png not loaded"));
    const ImageHandle image = canvas.loadImage(file.string());
    ASSERT_TRUE(image);
    EXPECT_EQ(canvas.loadImage(file.string()), image) << "a picture is loaded once";
    EXPECT_EQ(canvas.imageSize(image), (Vec2{2, 2}));
    canvas.clear({0, 0, 255, 255});
    // The tint multiplies the picture's channels: white becomes the tint itself, and black stays
    // black whatever the tint is.
    canvas.image(image, {100, 100, 400, 400}, {255, 0, 0, 255});
    backend.present();
    const std::filesystem::path png = outputFile("sdl_image.png");
    ASSERT_TRUE(backend.captureScreen(png));
    const Picture picture(png);
    // The picture covers 100 to 500 and changes colour at 300. The samples at 120 and 480 keep
    // away from that middle, where scaling could mix the two halves; 50 is outside and shows the
    // background.
    EXPECT_EQ(picture.at(120, 300), (Color{255, 0, 0, 255})) << "white tinted red";
    EXPECT_EQ(picture.at(480, 300), (Color{0, 0, 0, 255}));
    EXPECT_EQ(picture.at(50, 300), (Color{0, 0, 255, 255}));
}

TEST(SdlBackend, ShowsPicturesWhoseContentChanges) {
    SdlBackend backend({.width = 720, .height = 1280});
    Canvas& canvas = backend.canvas();
    const ImageHandle frame = canvas.createImage(2, 1);
    ASSERT_TRUE(frame);
    EXPECT_EQ(canvas.imageSize(frame), (Vec2{2, 1}));
    const auto show = [&](std::array<std::uint8_t, 8> rgba) {
        // One row of two RGBA pixels, so the row length is 2 * 4 = 8 bytes.
        backend.canvas().updateImage(frame, rgba.data(), 8);
        backend.canvas().image(frame, {0, 0, 720, 1280});
        backend.present();
        const std::filesystem::path png = outputFile("sdl_frame.png");
        EXPECT_TRUE(backend.captureScreen(png));
        // Both calls write the same file. Picture holds the pixels in memory, so the first result
        // survives when the second capture replaces it.
        return Picture(png);
    };
    const Picture first = show({255, 0, 0, 255, 0, 255, 0, 255});
    EXPECT_EQ(first.at(10, 640), (Color{255, 0, 0, 255}));
    EXPECT_EQ(first.at(710, 640), (Color{0, 255, 0, 255}));
    // The same handle gets new content; a texture kept from the first frame would still show red
    // and green here.
    const Picture second = show({0, 0, 255, 255, 255, 255, 255, 255});
    EXPECT_EQ(second.at(10, 640), (Color{0, 0, 255, 255}));
    EXPECT_EQ(second.at(710, 640), (Color{255, 255, 255, 255}));
}

TEST(SdlBackend, TakesAVideoPlayer) {
    // Does no more than remember whether it was started, which is enough to tell which player the
    // back end calls.
    class Player final : public VideoPlayer {
    public:
        void play(const std::string&) override { playing_ = true; }
        void stop() override { playing_ = false; }
        bool isPlaying() const override { return playing_; }

    private:
        bool playing_ = false;
    };
    SdlBackend backend({.width = 360, .height = 640});
    {
        log::Capture lines;
        // Until a player is set, play() leaves one line in the log and isPlaying() stays false, so
        // a caller that waits for the video to end does not hang.
        backend.video().play("splash.mp4");
        EXPECT_FALSE(backend.video().isPlaying());
        EXPECT_TRUE(lines.contains("Video playback not available: splash.mp4", log::Level::Info));
    }
    backend.setVideo(std::make_unique<Player>());
    backend.video().play("splash.mp4");
    EXPECT_TRUE(backend.video().isPlaying());
}

TEST(SdlBackend, MeasuresLinesAndWrappedText) {
    SdlBackend backend({.width = 720, .height = 1280});
    Canvas& canvas = backend.canvas();
    const Vec2 line = canvas.measureText("Nine stones a side", 30);
    EXPECT_GT(line.x, 200);
    EXPECT_NEAR(line.y, 35, 6);
    EXPECT_GT(canvas.measureText("Nine stones a side", 30, true).x, line.x) << "bold is wider";
    // A wrap width of 150 is less than the single line needs, as its width was just found to be
    // above 200. The text must break into more than two lines' height and stay within the limit.
    const Vec2 wrapped = canvas.measureText("Nine stones a side", 30, false, 150);
    EXPECT_LE(wrapped.x, 150);
    EXPECT_GT(wrapped.y, 2 * line.y);
    // A line break in the text counts even without a wrap width.
    EXPECT_NEAR(canvas.measureText("One\nTwo", 30).y, 2 * line.y, 4);
}

TEST(SdlBackend, ReportsKeysTextAndClosing) {
    SdlBackend backend({.width = 360, .height = 640});
    std::vector<InputEvent> events;
    backend.pollInput(events);
    events.clear();
    // Escape and the Android back key both become Key::Back. The letter A gives no event, because
    // typed characters arrive as text; so seven pushed events come out as six.
    for (const SDL_Scancode code :
         {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_RETURN, SDL_SCANCODE_A}) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = code;
        SDL_PushEvent(&event);
    }
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "é", sizeof text.text.text);
    SDL_PushEvent(&text);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    backend.pollInput(events);

    using Kind = InputEvent::Kind;
    ASSERT_EQ(events.size(), 6U);
    const Key keys[] = {Key::Back, Key::Back, Key::Backspace, Key::Enter};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].kind, Kind::KeyDown);
        EXPECT_EQ(events[i].key, keys[i]);
    }
    EXPECT_EQ(events[4].kind, Kind::Text);
    // The character takes two bytes in UTF-8 and must come through whole.
    EXPECT_EQ(events[4].text, "é");
    EXPECT_EQ(events[5].kind, Kind::Quit);
}

TEST(SdlBackend, KeepsTheScreenAwakeAndTakesTextOnRequest) {
    SdlBackend backend({.width = 360, .height = 640});
    // SDL turns the screen saver off by default when video starts, so this shows that the back end
    // lets the screen sleep until it is asked not to.
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    backend.keepScreenAwake(true);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    backend.keepScreenAwake(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    // SDL may start with text input on, so the first check shows that the back end has it off
    // until a text field wants it.
    EXPECT_FALSE(SDL_IsTextInputActive());
    backend.setTextInput(true);
    EXPECT_TRUE(SDL_IsTextInputActive());
}

TEST(SdlBackend, VibrationWithoutAHapticDeviceIsLogged) {
    SdlBackend backend({.width = 360, .height = 640});
    log::Capture lines;
    // Relies on a machine without a haptic device; the call must then do nothing but log.
    backend.vibrate();
    EXPECT_TRUE(lines.contains("Vibrate: no haptic device", log::Level::Info));
}

// A short silent 16-bit mono WAV.
std::filesystem::path writeClip() {
    const std::filesystem::path path = outputFile("click.wav");
    std::ofstream out(path, std::ios::binary);
    // The numbers go out in the byte order of the host, which has to be little-endian as RIFF is.
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    constexpr std::uint32_t kSamples = 2205;
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 36 bytes of headers and 2205 * 2 = 4410 bytes of
    // samples. At 22050 samples a second the clip lasts a tenth of a second.
    u32(36 + kSamples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    // Bytes per second: 22050 samples of 2 bytes on one channel. It has to agree with the block
    // size and the sample width written next.
    u32(44100);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(kSamples * 2);
    for (std::uint32_t i = 0; i < kSamples; ++i) u16(0);
    return path;
}

TEST(SdlAudio, PlaysClipsAndMusicOnADevice) {
    // SDL reads the driver name when audio is opened, so the variable must be set before SdlAudio
    // is made. The dummy driver needs no sound hardware.
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    log::Capture lines;
    SdlAudio audio;
    ASSERT_TRUE(audio.available());
    const std::string clip = writeClip().string();
    audio.playClip(clip, 0.5F);
    audio.playMusic(clip, 1.0F);
    audio.setMusicVolume(0.0F);
    audio.stopMusic();
    audio.playClip("no such clip.wav", 1.0F);
    audio.playClip("no such clip.wav", 1.0F);
    // The count covers the constructor and the calls above as well, so playing the good clip and
    // the music must log nothing, and the second try of the bad one must stay quiet.
    EXPECT_EQ(lines.lines().size(), 1U) << "one line for the unreadable clip";
    EXPECT_TRUE(lines.contains("Sound no such clip.wav not loaded"));
}

TEST(SdlAudio, FallsBackToSilenceWithoutADevice) {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
    log::Capture lines;
    {
        // The inner block ends the audio object before the lines are counted, so a message from
        // its destructor would be noticed too.
        SdlAudio audio;
        EXPECT_FALSE(audio.available());
        audio.playClip(writeClip().string(), 1.0F);
        audio.playMusic("music.ogg", 1.0F);
        audio.setMusicVolume(0.5F);
        audio.stopMusic();
    }
    ASSERT_EQ(lines.lines().size(), 1U);
    EXPECT_TRUE(lines.contains("No audio device", log::Level::Info));
    // The environment belongs to the whole process, so the dummy driver is put back for tests that
    // run later.
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
}

// What a call writes to standard error (the file descriptor, as C libraries do).
std::string standardErrorOf(const std::function<void()>& call) {
    const std::filesystem::path file = outputFile("stderr.txt");
    // Text still buffered belongs to the old target and must be written before descriptor 2 is
    // switched.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int into = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(into, 2);
    ::close(into);
    call();
    // The other way round here: what the call left in the buffer has to reach the file before
    // descriptor 2 goes back to its saved copy.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string written(std::filesystem::file_size(file), '\0');
    std::ifstream(file, std::ios::binary).read(written.data(), static_cast<std::streamsize>(written.size()));
    return written;
}

// A failed device search of the sound library leaves the console to our one line.
TEST(SdlAudio, AFailedSoundCardSearchWritesNothingToTheConsole) {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "alsa", 1), 0);
    ASSERT_EQ(setenv("AUDIODEV", "hw:97", 1), 0);
    log::Capture lines;
    // The object is made and destroyed inside the call, so output from opening and from closing
    // the library is caught alike.
    const std::string console = standardErrorOf([] { SdlAudio audio; });
    EXPECT_EQ(console, "");
    EXPECT_TRUE(lines.contains("No audio device", log::Level::Info));
    // Both variables would also steer later tests in this process, so the device name is removed
    // and the dummy driver set again.
    ASSERT_EQ(unsetenv("AUDIODEV"), 0);
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
}

}  // namespace
}  // namespace mill::sdl
