/*
 * Renders text through SDL_ttf and keeps the results by key, along with the measured sizes of
 * single lines. A text asked for the first time gets a texture of its own; when asked for again it
 * is rendered into the shared atlas, or into a lasting texture if that does not work out. get()
 * drives this through render() and store(), and font() supplies the face at the needed size.
 * endFrame() advances the frame counter by which unused entries are dropped.
 */
#include "platform/sdl/text_cache.h"

#include <algorithm>
#include <string>

#include "log/log.h"
#include "platform/sdl/fonts.h"

namespace mill::sdl {

TextCache::TextCache(SDL_Renderer* renderer, Atlas& atlas, const std::string& family)
    : renderer_(renderer), atlas_(atlas) {
    for (const bool bold : {false, true}) {
        // Just the path is looked up here; font() opens the file when a size is first needed.
        faces_[bold].file = findFont(family, bold);
        if (faces_[bold].file.empty()) log::error("No font found for \"" + family + "\": text is not drawn");
    }
}

// Has to run while the renderer and SDL_ttf are still up, because both textures and fonts are
// released here.
TextCache::~TextCache() {
    for (auto& [key, entry] : entries_) {
        if (entry.texture != nullptr) SDL_DestroyTexture(entry.texture);
    }
    for (Face& face : faces_) {
        if (face.font != nullptr) TTF_CloseFont(face.font);
    }
}

// One font object per weight is resized on demand, so a returned pointer has the requested size
// just until the next call for that weight. A file that fails to open is not tried again, while a
// failed resize gives null and is tried again on the next call.
TTF_Font* TextCache::font(int size, bool bold) {
    Face& face = faces_[bold];
    if (face.font == nullptr && !face.tried && !face.file.empty()) {
        face.tried = true;
        face.font = TTF_OpenFont(face.file.c_str(), size);
        if (face.font == nullptr) {
            log::error("Font " + face.file + " not opened: " + TTF_GetError());
            return nullptr;
        }
        face.size = size;
        TTF_SetFontHinting(face.font, TTF_HINTING_LIGHT);
    }
    if (face.font != nullptr && face.size != size && TTF_SetFontSize(face.font, size) == 0) face.size = size;
    return face.font != nullptr && face.size == size ? face.font : nullptr;
}

const TextCache::Entry* TextCache::get(const Key& key) {
    if (key.text.empty() || key.size <= 0) return nullptr;
    const auto [it, added] = entries_.try_emplace(key);
    Entry& entry = it->second;
    entry.lastUsed = frame_;
    // lastUsed was already refreshed, so a failed text stays failed while it keeps being asked for
    // and gets a new try after it has expired.
    if (entry.failed) return nullptr;
    const bool inAtlas = entry.texture == nullptr && entry.generation == atlas_.generation();
    // Reused as it is: a texture that is not the provisional first one, or a slot of the current
    // atlas generation. The `added` test is needed because a fresh entry has no texture either.
    if (!added && ((entry.texture != nullptr && !entry.seenOnce) || inAtlas)) return &entry;

    SDL_Surface* surface = render(key);
    const bool stored = surface != nullptr && store(surface, entry, !added);
    SDL_FreeSurface(surface);
    if (!stored) {
        entry.failed = true;
        return nullptr;
    }
    ++renders_;
    return &entry;
}

SDL_Surface* TextCache::render(const Key& key) {
    TTF_Font* face = font(key.size, key.bold);
    if (face == nullptr) return nullptr;
    // White lets any text colour be multiplied in when the picture is drawn.
    constexpr SDL_Color kWhite{255, 255, 255, 255};
    SDL_ClearError();  // a failure below names its own reason, not an earlier one
    SDL_Surface* surface = nullptr;
    // The plain call does not break lines, so a text with a newline takes the wrapped one too; a
    // wrap width of 0 then breaks at newlines alone.
    if (key.wrapWidth > 0 || key.text.find('\n') != std::string::npos) {
        TTF_SetFontWrappedAlign(face, key.align == Align::Center ? TTF_WRAPPED_ALIGN_CENTER
                                      : key.align == Align::End  ? TTF_WRAPPED_ALIGN_RIGHT
                                                                 : TTF_WRAPPED_ALIGN_LEFT);
        surface = TTF_RenderUTF8_Blended_Wrapped(face, key.text.c_str(), kWhite, static_cast<Uint32>(key.wrapWidth));
    } else {
        surface = TTF_RenderUTF8_Blended(face, key.text.c_str(), kWhite);
    }
    if (surface == nullptr) {
        // Logged once per reason: a text that cannot be drawn is asked for every frame.
        const std::string reason = *TTF_GetError() ? TTF_GetError() : "no reason given";
        log::once(log::Level::Error, "text render: " + reason,
                  "Text \"" + log::clip(key.text) + "\" not rendered: " + reason);
    }
    return surface;
}

bool TextCache::store(SDL_Surface* surface, Entry& entry, bool inAtlas) {
    // A texture obtained from an earlier get() of this key is gone from here on.
    if (entry.texture != nullptr) SDL_DestroyTexture(entry.texture);
    entry = {{0, 0, 0, 0}, nullptr, surface->w, surface->h, 0, frame_, !inAtlas};
    // SDL_UpdateTexture copies pixels without converting them, so a surface in another format goes
    // to a texture of its own.
    const std::optional<SDL_Rect> slot = inAtlas && surface->format->format == SDL_PIXELFORMAT_ARGB8888
                                             ? atlas_.allocate(surface->w, surface->h)
                                             : std::nullopt;
    if (slot && SDL_UpdateTexture(atlas_.texture(), &*slot, surface->pixels, surface->pitch) == 0) {
        entry.slot = *slot;
        entry.generation = atlas_.generation();
        return true;
    }
    entry.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    if (entry.texture == nullptr) {
        log::once(log::Level::Error, std::string("text texture: ") + SDL_GetError(),
                  std::string("Text texture not made: ") + SDL_GetError());
        return false;
    }
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    return true;
}

SDL_Point TextCache::measureLine(std::string_view utf8, int size, bool bold) {
    Key key{std::string(utf8), size, bold};
    if (const auto known = lines_.find(key); known != lines_.end()) {
        known->second.lastUsed = frame_;
        return known->second.extent;
    }
    SDL_Point extent{0, 0};
    TTF_Font* face = font(size, bold);
    // Returned without being stored, so the size is worked out anew once a font is available.
    if (face == nullptr || size <= 0) return extent;
    if (utf8.empty()) {
        // An empty line has no width but keeps the height of the font.
        extent = {0, TTF_FontHeight(face)};
    } else {
        // Measures the key's copy, since a string_view need not end in a null character.
        TTF_SizeUTF8(face, key.text.c_str(), &extent.x, &extent.y);
    }
    lines_.emplace(std::move(key), Measure{extent, frame_});
    return extent;
}

void TextCache::endFrame() {
    ++frame_;
    std::erase_if(lines_, [this](const auto& item) { return frame_ - item.second.lastUsed > kKeepFrames; });
    std::erase_if(entries_, [this](auto& item) {
        if (frame_ - item.second.lastUsed <= kKeepFrames) return false;
        // Entries hold plain pointers, so erasing one would not free its texture.
        if (item.second.texture != nullptr) SDL_DestroyTexture(item.second.texture);
        return true;
    });
}

}  // namespace mill::sdl
