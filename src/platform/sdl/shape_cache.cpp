/*
 * Keeps rendered pictures of shapes, in slots of the shared atlas or in textures of their own, and
 * hands them back by key. The first request for a key just records it and yields nothing, so the
 * caller draws the shape itself; a later one renders it through render(), which borrows the
 * renderer's target and clip. endFrame() advances the frame counter that decides what is
 * forgotten.
 */
#include "platform/sdl/shape_cache.h"

namespace mill::sdl {

std::optional<SDL_Rect> ShapeCache::get(const Key& key, SDL_Point size, Vec2 offset, const Draw& draw) {
    const auto [it, added] = entries_.try_emplace(key, Entry{std::nullopt, atlas_.generation(), frame_});
    Entry& entry = it->second;
    entry.lastUsed = frame_;
    if (added) return std::nullopt;
    // A slot from another atlas generation is not reused, and an entry left without a slot asks
    // the atlas again on each request.
    if (entry.slot && entry.generation == atlas_.generation()) return entry.slot;
    entry.slot = atlas_.allocate(size.x, size.y);
    entry.generation = atlas_.generation();
    if (entry.slot) render(atlas_.texture(), *entry.slot, offset, draw);
    return entry.slot;
}

SDL_Texture* ShapeCache::getLarge(const Key& key, SDL_Point size, Vec2 offset, const Draw& draw) {
    const auto [it, added] = large_.try_emplace(key, LargeEntry{nullptr, 0, frame_});
    LargeEntry& entry = it->second;
    entry.lastUsed = frame_;
    if (added || entry.texture) return entry.texture.get();
    const std::int64_t pixels = static_cast<std::int64_t>(size.x) * size.y;
    // Two textures of 2000 by 2000 pixels (8,000,000) fit under the limit of 8,388,608; a third
    // gets null until older ones expire.
    if (largePixels_ + pixels > kMostLargePixels) return nullptr;
    entry.texture.reset(
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size.x, size.y));
    if (!entry.texture) return nullptr;
    SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    entry.pixels = pixels;
    largePixels_ += pixels;
    const SDL_Rect all{0, 0, size.x, size.y};
    render(entry.texture.get(), all, offset, [&](ShapeBatch& batch, Vec2 origin) {
        // A new target texture has undefined content, so it is cleared first; render() has turned
        // blending off, so the zero alpha is really written.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderFillRect(renderer_, &all);
        draw(batch, origin);
    });
    return entry.texture.get();
}

void ShapeCache::render(SDL_Texture* target, const SDL_Rect& slot, Vec2 offset, const Draw& draw) {
    // Switching targets drops the clip; the caller's is put back afterwards.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_Rect clip{0, 0, 0, 0};
    const bool clipped = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    SDL_RenderGetClipRect(renderer_, &clip);

    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderSetClipRect(renderer_, &slot);
    // Written as they are, not blended: the slot keeps straight colour and alpha.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    draw(batch_, {static_cast<float>(slot.x) + offset.x, static_cast<float>(slot.y) + offset.y});
    batch_.flush(renderer_, nullptr);

    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(renderer_, previous);
    SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
}

void ShapeCache::endFrame() {
    ++frame_;
    std::erase_if(large_, [this](const auto& item) {
        // A shape last used in frame 10 survives while the counter is at most 130 and goes at 131,
        // giving its pixels back to the budget of getLarge().
        if (frame_ - item.second.lastUsed <= kKeepFrames) return false;
        largePixels_ -= item.second.pixels;
        return true;
    });
    std::erase_if(entries_, [this](const auto& item) { return frame_ - item.second.lastUsed > kKeepFrames; });
}

}  // namespace mill::sdl
