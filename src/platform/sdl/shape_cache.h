// Small shapes rendered once into the atlas and then drawn as one quad each:
// many stones, points and buttons cost a few triangles instead of hundreds.
// A shape enters the atlas when it is drawn a second time, so one that changes
// size every frame (a tween) is drawn as triangles and does not fill the atlas.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/sdl/atlas.h"
#include "platform/sdl/shapes.h"

namespace mill::sdl {

class ShapeCache {
public:
    // A shape as rendered: everything that changes its pixels.
    struct Key {
        int kind = 0;                   // which shape, the caller's numbering
        std::array<int, 4> measures{};  // its sizes in quarter pixels
        std::uint64_t colours = 0;      // its fill, packed
        int phaseX = 0, phaseY = 0;     // where it sits inside its first pixel, quarter pixels
        auto operator<=>(const Key&) const = default;
    };
    // Draws the shape into a batch with its top-left corner at a pixel position.
    using Draw = std::function<void(ShapeBatch& batch, Vec2 origin)>;

    ShapeCache(SDL_Renderer* renderer, Atlas& atlas) : renderer_(renderer), atlas_(atlas) {}

    // The atlas slot of `size` pixels holding the shape (drawn with `draw` at
    // `offset` inside it when it is made); none for a shape not seen before, or
    // when the atlas is full.
    std::optional<SDL_Rect> get(const Key& key, SDL_Point size, Vec2 offset, const Draw& draw);
    // A shape too large for the atlas in a texture of its own, for SDL's
    // software renderer (it blends large triangles slowly and a texture
    // quickly); null for a shape not seen before, or while the textures kept
    // hold `kMostLargePixels`.
    SDL_Texture* getLarge(const Key& key, SDL_Point size, Vec2 offset, const Draw& draw);
    // Ends a frame: forgets shapes not drawn for `kKeepFrames` frames.
    void endFrame();
    std::size_t size() const { return entries_.size(); }

    static constexpr std::uint64_t kKeepFrames = 120;
    static constexpr std::int64_t kMostLargePixels = 8 << 20;

private:
    struct Entry {
        std::optional<SDL_Rect> slot;  // none while seen only once
        std::uint64_t generation, lastUsed;
    };

    struct Destroy {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };
    struct LargeEntry {
        std::unique_ptr<SDL_Texture, Destroy> texture;  // none while seen only once
        std::int64_t pixels;
        std::uint64_t lastUsed;
    };

    void render(SDL_Texture* target, const SDL_Rect& slot, Vec2 offset, const Draw& draw);

    SDL_Renderer* renderer_;
    Atlas& atlas_;
    ShapeBatch batch_;
    std::map<Key, Entry> entries_;
    std::map<Key, LargeEntry> large_;
    std::int64_t largePixels_ = 0;  // held by large_'s textures
    std::uint64_t frame_ = 0;
};

}  // namespace mill::sdl
