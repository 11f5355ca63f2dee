// Text rendered by SDL2_ttf, kept while it is drawn. Text is rendered white and
// tinted when drawn, so a label that changes colour or fades is not rendered
// again. Text drawn a second time goes to the atlas; text seen once (perhaps a
// size in the middle of a tween), text too large for the atlas, and text that
// came while the atlas was full get textures of their own. Text unused for a
// while is released.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/canvas.h"
#include "platform/sdl/atlas.h"

namespace mill::sdl {

class TextCache {
public:
    // A piece of text as it is rendered: all sizes in pixels.
    struct Key {
        std::string text;
        int size = 0;
        bool bold = false;
        int wrapWidth = 0;           // 0: break only at '\n'
        Align align = Align::Start;  // of the lines among themselves
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        SDL_Rect slot{0, 0, 0, 0};       // white text on transparent, in the atlas...
        SDL_Texture* texture = nullptr;  // ...or in a texture of its own
        int width = 0, height = 0;
        std::uint64_t generation = 0;  // of the atlas when rendered there
        std::uint64_t lastUsed = 0;
        bool seenOnce = true;  // in its own texture until drawn again
        bool failed = false;   // could not be drawn: not tried again while it is asked for
    };

    // Text in the fonts of `family` (found through fontconfig), kept in `atlas`.
    TextCache(SDL_Renderer* renderer, Atlas& atlas, const std::string& family);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The rendered text, made on first use; null for empty text or a failure (logged).
    const Entry* get(const Key& key);
    // Size of one line of text without rendering it; kept while it is asked
    // for (a frame measures each of its texts, and each new size of a font
    // empties its glyph cache).
    SDL_Point measureLine(std::string_view utf8, int size, bool bold);
    // Ends a frame: releases text not drawn for `kKeepFrames` frames.
    void endFrame();
    std::size_t size() const { return entries_.size(); }
    // Pieces of text rendered since the cache was made.
    std::uint64_t renders() const { return renders_; }

    static constexpr std::uint64_t kKeepFrames = 120;

private:
    // One open font per style, set to the size asked for.
    struct Face {
        std::string file;
        TTF_Font* font = nullptr;
        int size = 0;
        bool tried = false;  // opening failed once: not again
    };

    TTF_Font* font(int size, bool bold);
    SDL_Surface* render(const Key& key);
    // Stores the rendered text in the atlas (when `inAtlas` and it fits) or a
    // texture of its own; false (logged) on failure.
    bool store(SDL_Surface* surface, Entry& entry, bool inAtlas);

    SDL_Renderer* renderer_;
    Atlas& atlas_;
    Face faces_[2];  // regular, bold
    std::map<Key, Entry> entries_;
    struct Measure {
        SDL_Point extent;
        std::uint64_t lastUsed;
    };
    std::map<Key, Measure> lines_;  // by text, size and boldness
    std::uint64_t frame_ = 0;
    std::uint64_t renders_ = 0;
};

}  // namespace mill::sdl
