// One large texture that holds rendered text and small shapes side by side, so
// a frame draws them (and its other shapes, through a white patch) with one
// texture in as few draw calls as possible. Space is handed out on shelves;
// when it runs out, the atlas is emptied at the start of the next frame and
// its users render what they still need again.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace mill::sdl {

class Atlas {
public:
    static constexpr int kSize = 2048;

    explicit Atlas(SDL_Renderer* renderer);

    SDL_Texture* texture() const { return texture_.get(); }
    // Counts the times the atlas was emptied; a slot is good while it holds.
    std::uint64_t generation() const { return generation_; }
    // Texture coordinates of a white texel (for untextured shapes).
    SDL_FPoint white() const { return white_; }
    // Texture coordinates of `slot`.
    SDL_FRect coordinates(const SDL_Rect& slot) const;

    // Free space of `width` × `height` pixels; none when full or too big (the
    // atlas is then emptied at the next beginFrame).
    std::optional<SDL_Rect> allocate(int width, int height);
    // Empties the atlas if it ran out of space. Call between frames.
    void beginFrame();

private:
    struct Shelf {
        int y, height, used;
    };
    struct Destroy {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };

    void reset();

    SDL_Renderer* renderer_;
    std::unique_ptr<SDL_Texture, Destroy> texture_;
    std::vector<Shelf> shelves_;
    std::uint64_t generation_ = 0;
    bool full_ = false;
    SDL_FPoint white_{0.0F, 0.0F};
};

}  // namespace mill::sdl
