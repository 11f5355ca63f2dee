// Which shapes the atlas keeps: those drawn again, not those that change every frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/sdl/shape_cache.h"

namespace mill::sdl {
namespace {

// Builds the cache under test on a real renderer over a hidden 64 by 64 window. Tests ask for
// circles through get, and draws_ counts how often the cache ran the drawing callback, which tells
// a shape being rendered from one merely looked up.
class ShapeCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("test", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        atlas_ = std::make_unique<Atlas>(renderer_);
        cache_ = std::make_unique<ShapeCache>(renderer_, *atlas_);
    }
    // Runs even when an assertion in SetUp fails, hence the null checks. The cache refers to the
    // atlas and both were built on the renderer, so they go in reverse order of creation.
    void TearDown() override {
        cache_.reset();
        atlas_.reset();
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    std::optional<SDL_Rect> get(int radius) {
        // The radius is part of the key, so each radius is a separate shape. Radius 30 asks for 64
        // by 64 pixels.
        const ShapeCache::Key key{1, {radius, 4, 0, 0}, 0xff0000ff, 0, 0};
        return cache_->get(key, {2 * radius + 4, 2 * radius + 4}, {1, 1}, [&](ShapeBatch& batch, Vec2 origin) {
            ++draws_;
            batch.fillCircle({origin.x + static_cast<float>(radius), origin.y + static_cast<float>(radius)},
                             static_cast<float>(radius),
                             {Color{255, 0, 0, 255}, origin.y, origin.y + 2.0F * static_cast<float>(radius)});
        });
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Atlas> atlas_;
    std::unique_ptr<ShapeCache> cache_;
    int draws_ = 0;
};

TEST_F(ShapeCacheTest, KeepsAShapeFromItsSecondUse) {
    EXPECT_FALSE(get(30)) << "a shape seen once is drawn as triangles";
    const std::optional<SDL_Rect> slot = get(30);
    ASSERT_TRUE(slot);
    cache_->endFrame();
    const std::optional<SDL_Rect> again = get(30);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->x, slot->x);
    EXPECT_EQ(again->y, slot->y);
    EXPECT_EQ(draws_, 1) << "rendered into the atlas once";
}

TEST_F(ShapeCacheTest, AShapeChangingEveryFrameStaysOutOfTheAtlas) {
    // Radii 10 to 199 give 190 different keys, each asked for once, so no shape reaches a second
    // use.
    for (int radius = 10; radius < 200; ++radius) {
        EXPECT_FALSE(get(radius));
        cache_->endFrame();
    }
    EXPECT_EQ(draws_, 0) << "nothing was rendered into the atlas";
}

TEST_F(ShapeCacheTest, ForgetsShapesNotDrawnForAWhile) {
    get(30);
    get(30);
    // The <= makes this kKeepFrames + 1 frame ends after the last use. Once dropped, the shape
    // counts as new again, so the next get returns nothing.
    for (std::uint64_t frame = 0; frame <= ShapeCache::kKeepFrames; ++frame) cache_->endFrame();
    EXPECT_EQ(cache_->size(), 0U);
    EXPECT_FALSE(get(30));
}

}  // namespace
}  // namespace mill::sdl
