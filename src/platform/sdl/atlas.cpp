/*
 * Packs small pictures into one texture by laying them left to right on shelves stacked from the
 * top. A slot from allocate stays valid until reset wipes the texture and raises the generation,
 * so users must compare generations before they reuse a slot. Running out of room only sets a
 * flag; beginFrame does the wipe, so slots already handed out in a frame stay good until that
 * frame is over. Each reset also places the white patch first, in the top left corner.
 */
#include "platform/sdl/atlas.h"

#include <stdexcept>
#include <string>

namespace mill::sdl {

namespace {

constexpr int kGap = 1;  // empty pixels between slots, so filtering never mixes them

}  // namespace

Atlas::Atlas(SDL_Renderer* renderer)
    : renderer_(renderer),
      texture_(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kSize, kSize)) {
    // texture_ is a member that is already built, so throwing here leaks nothing. Once the texture
    // exists, reset must run before any use, as it clears the pixels and sets the white point; it
    // also makes the first generation 1.
    if (!texture_) throw std::runtime_error(std::string("Atlas texture not made: ") + SDL_GetError());
    SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeLinear);
    reset();
}

SDL_FRect Atlas::coordinates(const SDL_Rect& slot) const {
    constexpr auto kScale = 1.0F / static_cast<float>(kSize);
    return {static_cast<float>(slot.x) * kScale, static_cast<float>(slot.y) * kScale,
            static_cast<float>(slot.w) * kScale, static_cast<float>(slot.h) * kScale};
}

std::optional<SDL_Rect> Atlas::allocate(int width, int height) {
    // A slot may be at most 2047 wide and 511 high, so one tall item cannot take more than a
    // quarter of the atlas. A refusal here leaves full_ alone, since emptying the atlas would not
    // make the item fit.
    if (width <= 0 || height <= 0 || width + kGap > kSize || height + kGap > kSize / 4) return std::nullopt;
    // The lowest shelf the item fits without wasting more than a third of it.
    for (Shelf& shelf : shelves_) {
        // A shelf 30 high takes items from 20 to 30 high: 20 * 3 = 60 reaches 30 * 2, while 19 * 3
        // = 57 does not and moves on to another shelf.
        if (height <= shelf.height && height * 3 >= shelf.height * 2 && shelf.used + width + kGap <= kSize) {
            const SDL_Rect slot{shelf.used, shelf.y, width, height};
            shelf.used += width + kGap;
            return slot;
        }
    }
    // After a reset the white patch has a shelf of height 4 at 0, so a 100 × 20 item opens the
    // next one at 0 + 4 + 1 = 5 and leaves 101 pixels of it used.
    const int top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height + kGap;
    if (top + height > kSize) {
        full_ = true;
        return std::nullopt;
    }
    shelves_.push_back({top, height, width + kGap});
    return SDL_Rect{0, top, width, height};
}

void Atlas::beginFrame() {
    if (full_) reset();
}

void Atlas::reset() {
    ++generation_;
    full_ = false;
    shelves_.clear();
    // Everything transparent, then a white patch whose centre texel stays white under filtering.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, texture_.get());
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // The shelves were just cleared, so this request cannot fail and the result can be read
    // unchecked.
    const SDL_Rect patch = *allocate(4, 4);
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
    SDL_RenderFillRect(renderer_, &patch);
    // The caller's render target comes back, but the draw colour and blend mode stay as set here.
    SDL_SetRenderTarget(renderer_, target);
    // Two pixels in is the middle of the 4 × 4 patch, where a linear filter mixes four white
    // texels and nothing from outside.
    white_ = {(static_cast<float>(patch.x) + 2.0F) / kSize, (static_cast<float>(patch.y) + 2.0F) / kSize};
}

}  // namespace mill::sdl
