/*
 * Turns drawing calls in logical units into SDL rendering in pixels, using the letterbox given
 * when the frame begins. Shapes and atlas-held text collect in one batch, shapes_, which draws
 * from a single texture. Pictures and anything else with its own texture go straight to the
 * renderer, so they flush the batch first to keep the painting order. Filled and stroked shapes
 * pass through shape(), which reuses a cached picture where it can and otherwise draws afresh.
 * beginFrame() or beginFrameWithin() must come before drawing, since they set the scale and the
 * bottom of the clip stack, and endFrame() sends what is still queued.
 */
#include "platform/sdl/sdl_canvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "log/log.h"

namespace mill::sdl {

namespace {

// The shapes the atlas holds.
enum ShapeKind { kFillCircle = 1, kStrokeCircle, kFillRoundRect, kStrokeRoundRect };

// Largest shape, in pixels along each side, worth keeping in the atlas.
constexpr float kLargestCachedShape = 256.0F;

// Rounds outwards, so every pixel the box touches is covered: x 10.3 and width 5.2 give left 10,
// right 16 and width 6.
SDL_Rect outerPixels(Rect box) {
    const int left = static_cast<int>(std::floor(box.x));
    const int top = static_cast<int>(std::floor(box.y));
    return {left, top, static_cast<int>(std::ceil(box.x + box.w)) - left,
            static_cast<int>(std::ceil(box.y + box.h)) - top};
}

// Quarter pixels are the precision of the cache keys: 2.3 becomes 9, standing for 2.25, so sizes
// that differ by less can share a picture.
int quarters(float pixels) { return static_cast<int>(std::lround(pixels * 4.0F)); }

// The top colour fills the high 32 bits and the bottom colour the low ones. The casts come before
// the shifts, which keeps a red of 128 or more from running into the sign bit.
std::uint64_t pack(const Fill& fill) {
    const auto word = [](Color c) {
        return static_cast<std::uint64_t>(c.r) << 24 | static_cast<std::uint64_t>(c.g) << 16 |
               static_cast<std::uint64_t>(c.b) << 8 | c.a;
    };
    return word(fill.top) << 32 | word(fill.bottom);
}

// The fill with its alphas raised so that the larger is opaque.
Fill opaque(Fill fill, std::uint8_t peak) {
    // Needs peak to be above zero and no less than either alpha, or the result would not fit a
    // byte. Alphas 128 and 64 with peak 128 become 255 and 127.
    const auto raise = [peak](Color c) { return Color{c.r, c.g, c.b, static_cast<std::uint8_t>(c.a * 255 / peak)}; };
    return {raise(fill.top), raise(fill.bottom)};
}

Rect grown(Rect box, float by) { return {box.x - by, box.y - by, box.w + 2.0F * by, box.h + 2.0F * by}; }

}  // namespace

// Both caches get the same atlas, which is what lets shapes and text share a batch.
SdlCanvas::SdlCanvas(SDL_Renderer* renderer, const std::string& fontFamily)
    : renderer_(renderer),
      software_(isSoftwareRenderer(renderer)),
      atlas_(renderer),
      shapeCache_(renderer, atlas_),
      text_(renderer, atlas_, fontFamily) {}

// The canvas owns the textures of its pictures. SdlBackend declares it after the renderer, so it
// is destroyed while the renderer still exists.
SdlCanvas::~SdlCanvas() {
    for (const Picture& picture : pictures_) SDL_DestroyTexture(picture.texture);
}

void SdlCanvas::beginFrame(const Letterbox& letterbox, Color bars) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, bars.r, bars.g, bars.b, 255);
    SDL_RenderClear(renderer_);
    // Set ahead of startFrame() because logicalPixels(), evaluated for its argument, reads
    // letterbox_.
    letterbox_ = letterbox;
    startFrame(letterbox, logicalPixels());
}

// Leaves the pixels already there alone and limits drawing to the part of the area inside the
// logical view. The returned rectangle is that part in pixels. It is empty when the two do not
// meet, and clippedAway() then stops the shape, image and text calls.
SDL_Rect SdlCanvas::beginFrameWithin(const Letterbox& letterbox, Rect area) {
    flush();  // what was drawn within the area before
    letterbox_ = letterbox;
    const SDL_Rect view = logicalPixels();
    const SDL_Rect wanted = outerPixels(letterbox.toPixels(area));
    SDL_Rect within{view.x, view.y, 0, 0};
    SDL_IntersectRect(&view, &wanted, &within);
    startFrame(letterbox, within);
    return within;
}

SDL_Rect SdlCanvas::logicalPixels() const {
    const Rect view = letterbox_.viewport();
    const int left = static_cast<int>(std::lround(view.x));
    const int top = static_cast<int>(std::lround(view.y));
    return {left, top, static_cast<int>(std::lround(view.x + view.w)) - left,
            static_cast<int>(std::lround(view.y + view.h)) - top};
}

// Drops clips left from an earlier frame and makes the area the bottom of the stack, which
// popClip() never removes. The white texel is fetched after the atlas has begun its frame, so the
// batch uses its current place.
void SdlCanvas::startFrame(const Letterbox& letterbox, SDL_Rect area) {
    atlas_.beginFrame();
    shapes_.setWhite(atlas_.white());
    letterbox_ = letterbox;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    clips_.assign(1, area);
    applyClip();
}

// The flush comes first, so queued quads are drawn before the caches do their end-of-frame work on
// what those quads may refer to.
void SdlCanvas::endFrame() {
    flush();
    text_.endFrame();
    shapeCache_.endFrame();
}

// Must run before a direct call to the renderer or a change of clip. Otherwise queued shapes would
// land on top of later drawing, or be cut by a clip that was not theirs.
void SdlCanvas::flush() { shapes_.flush(renderer_, atlas_.texture()); }

// Halves round away from zero: 15 units at scale 1.5 are 22.5 pixels, giving 23. Text is drawn and
// measured with sizes from here, so both ask for the same glyph size.
int SdlCanvas::pixels(float logical) const { return static_cast<int>(std::lround(logical * letterbox_.scale())); }

// Draws through a cached picture when the size allows. The caller's key must hold whatever shapes
// the result, apart from place and colour, which are added here. `draw` gets the top left of the
// bounds as its origin, so the same code serves the cache and the screen.
void SdlCanvas::shape(ShapeCache::Key key, Rect bounds, Fill fill,
                      const std::function<void(ShapeBatch&, Vec2, Fill)>& draw) {
    const std::uint8_t peak = std::max(fill.top.a, fill.bottom.a);
    // A peak of zero must leave here, as opaque() divides by it.
    if (peak == 0 || outsideClip(bounds)) return;
    const bool small = bounds.w <= kLargestCachedShape && bounds.h <= kLargestCachedShape;
    const SDL_Rect view = logicalPixels();
    // Larger shapes get a texture of their own with the software renderer only. The two spare
    // pixels let in a shape as wide as the view, whose soft edge adds half a pixel on each side.
    const bool large =
        software_ && bounds.w <= static_cast<float>(view.w) + 2.0F && bounds.h <= static_cast<float>(view.h) + 2.0F;
    if (small || large) {
        // The picture keeps the shape's place within its first pixel, so it is
        // drawn one texel to one pixel at whole-pixel positions.
        const float left = std::floor(bounds.x) - 1.0F;
        const float top = std::floor(bounds.y) - 1.0F;
        // The extra pixel taken off left and top keeps the offset at 1 or more, leaving a clear
        // margin. A bounds.x of 10.3 gives left 9, offset 1.3, phase 5 and a snapped offset of
        // 1.25.
        const Vec2 offset{bounds.x - left, bounds.y - top};
        key.phaseX = quarters(offset.x);
        key.phaseY = quarters(offset.y);
        const Vec2 snapped{static_cast<float>(key.phaseX) / 4.0F, static_cast<float>(key.phaseY) / 4.0F};
        const Fill full = opaque(fill, peak);
        // Packed after the alphas are raised, so a shape that fades keeps one key: plain red at
        // alpha 64 and at alpha 200 both pack as alpha 255, and the peak is applied on drawing.
        key.colours = pack(full);
        // Rounded up with one more pixel for the far margin: a snapped offset of 1.25 and a width
        // of 20.6 end at 21.85, giving 23.
        const SDL_Point size{static_cast<int>(std::ceil(snapped.x + bounds.w)) + 1,
                             static_cast<int>(std::ceil(snapped.y + bounds.h)) + 1};
        // The cache may pass a batch other than shapes_, so the white texel is set here before
        // anything is drawn with it.
        const auto drawFull = [&](ShapeBatch& batch, Vec2 origin) {
            batch.setWhite(atlas_.white());
            draw(batch, origin, full);
        };
        const SDL_FRect to{left, top, static_cast<float>(size.x), static_cast<float>(size.y)};
        if (small) {
            if (const auto slot = shapeCache_.get(key, size, snapped, drawFull)) {
                // White leaves the picture's own colours as they are, and peak brings the alpha
                // back down.
                shapes_.quad(to, atlas_.coordinates(*slot), {255, 255, 255, peak});
                return;
            }
        } else if (SDL_Texture* picture = shapeCache_.getLarge(key, size, snapped, drawFull)) {
            // A large picture has its own texture and cannot join the batch.
            flush();
            SDL_SetTextureAlphaMod(picture, peak);
            SDL_RenderCopyF(renderer_, picture, nullptr, &to);
            return;
        }
    }
    // Reached when the shape is too big to cache or the cache gave nothing. It uses the exact
    // position and the fill's own alphas.
    draw(shapes_, {bounds.x, bounds.y}, fill);
}

void SdlCanvas::clear(Color color) {
    flush();
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    const SDL_Rect& area = clips_.front();
    SDL_RenderFillRect(renderer_, &area);
}

// The shadow is the same disc, shifted and with a wider feather, drawn first so that the body
// covers it.
void SdlCanvas::fillCircle(Vec2 center, float radius, Fill fill, std::optional<Shadow> shadow) {
    if (clippedAway()) return;
    const float scale = letterbox_.scale();
    const auto soft = [this](Vec2 c, float r, Fill body, float feather) {
        // Half the feather lies outside the radius: radius 10 with feather 1 reaches 10.5, so the
        // bounds are 21 pixels square.
        const float reach = r + feather / 2.0F;
        shape({kFillCircle, {quarters(r), quarters(feather)}}, {c.x - reach, c.y - reach, 2 * reach, 2 * reach}, body,
              [=](ShapeBatch& batch, Vec2 origin, Fill f) {
                  const Vec2 at{origin.x + reach, origin.y + reach};
                  // The gradient runs over the circle itself, without the feather, so a wide blur
                  // does not stretch the colours.
                  batch.fillCircle(at, r, {f, at.y - r, at.y + r}, feather);
              });
    };
    const Vec2 c = letterbox_.toPixels(center);
    if (shadow) {
        soft({c.x + shadow->offset.x * scale, c.y + shadow->offset.y * scale}, radius * scale, shadow->color,
             std::max(shadow->blur * scale, 1.0F));
    }
    soft(c, radius * scale, fill, 1.0F);
}

void SdlCanvas::strokeCircle(Vec2 center, float radius, float width, Color color) {
    if (clippedAway()) return;
    const float scale = letterbox_.scale();
    const Vec2 c = letterbox_.toPixels(center);
    const float r = radius * scale;
    const float w = width * scale;
    // Room for half the stroke, counted as at least one pixel wide, plus half a pixel of soft
    // edge: radius 20 and width 3 reach 22.
    const float reach = r + std::max(w, 1.0F) / 2.0F + 0.5F;
    shape({kStrokeCircle, {quarters(r), quarters(w)}}, {c.x - reach, c.y - reach, 2 * reach, 2 * reach}, color,
          [=](ShapeBatch& batch, Vec2 origin, Fill f) {
              // The single colour was turned into a fill with equal ends, so taking the top one
              // loses nothing.
              batch.strokeCircle({origin.x + reach, origin.y + reach}, r, w, f.top);
          });
}

// Lines go straight into the batch without the shape cache.
void SdlCanvas::line(Vec2 from, Vec2 to, float width, Color color) {
    if (clippedAway()) return;
    const Vec2 a = letterbox_.toPixels(from);
    const Vec2 b = letterbox_.toPixels(to);
    const float w = width * letterbox_.scale();
    // A level or upright line has a box with no height or width, so the test below relies on
    // growing it.
    const Rect reach{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
    if (outsideClip(grown(reach, w / 2.0F + 1.0F))) return;  // the soft edge included
    shapes_.line(a, b, w, color);
}

// Works as fillCircle() does, with the shadow keeping the box's size and corner radius. The key
// holds width, height, radius and feather, since each changes the picture.
void SdlCanvas::fillRoundRect(Rect box, float radius, Fill fill, std::optional<Shadow> shadow) {
    if (clippedAway()) return;
    const float scale = letterbox_.scale();
    const float r = radius * scale;
    const auto soft = [this, r](Rect area, Fill body, float feather) {
        const float reach = feather / 2.0F;
        shape({kFillRoundRect, {quarters(area.w), quarters(area.h), quarters(r), quarters(feather)}},
              grown(area, reach), body, [=](ShapeBatch& batch, Vec2 origin, Fill f) {
                  const Rect at{origin.x + reach, origin.y + reach, area.w, area.h};
                  batch.fillRoundRect(at, r, {f, at.y, at.y + at.h}, feather);
              });
    };
    const Rect area = letterbox_.toPixels(box);
    if (shadow) {
        soft({area.x + shadow->offset.x * scale, area.y + shadow->offset.y * scale, area.w, area.h}, shadow->color,
             std::max(shadow->blur * scale, 1.0F));
    }
    soft(area, fill, 1.0F);
}

void SdlCanvas::strokeRoundRect(Rect box, float radius, float width, Color color) {
    if (clippedAway()) return;
    const float scale = letterbox_.scale();
    const Rect area = letterbox_.toPixels(box);
    const float r = radius * scale;
    const float w = width * scale;
    // Added on all four sides, and again to the origin in the callback, so that the outer half of
    // the stroke stays inside the cached picture.
    const float reach = std::max(w, 1.0F) / 2.0F + 0.5F;
    shape({kStrokeRoundRect, {quarters(area.w), quarters(area.h), quarters(r), quarters(w)}}, grown(area, reach), color,
          [=](ShapeBatch& batch, Vec2 origin, Fill f) {
              batch.strokeRoundRect({origin.x + reach, origin.y + reach, area.w, area.h}, r, w, f.top);
          });
}

// Each path is tried once. A failure is remembered as an empty handle, so a file that appears
// later is not picked up by this canvas.
ImageHandle SdlCanvas::loadImage(const std::string& path) {
    if (const auto it = picturesByPath_.find(path); it != picturesByPath_.end()) return it->second;
    SDL_Texture* texture = IMG_LoadTexture(renderer_, path.c_str());
    if (texture == nullptr) {
        log::error("Image " + path + " not loaded: " + IMG_GetError());
        picturesByPath_.emplace(path, ImageHandle{});  // one line, not one a frame
        return {};
    }
    const ImageHandle handle = addPicture(texture);
    picturesByPath_.emplace(path, handle);
    return handle;
}

// The pixel format has its bytes in the order red, green, blue, alpha on any machine, matching
// what updateImage() is given. The content is undefined until that first update.
ImageHandle SdlCanvas::createImage(int width, int height) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture == nullptr) {
        log::error("Image of " + std::to_string(width) + "x" + std::to_string(height) + " not made: " + SDL_GetError());
        return {};
    }
    return addPicture(texture);
}

// Replaces the whole picture, so rgba must hold `pitch` bytes for each of its rows. An unknown
// handle is ignored.
void SdlCanvas::updateImage(ImageHandle image, const std::uint8_t* rgba, int pitch) {
    if (const Picture* shown = picture(image)) SDL_UpdateTexture(shown->texture, nullptr, rgba, pitch);
}

// Takes ownership of the texture. The id is the index plus one, so the first picture gets 1 and 0
// remains free for the empty handle. Pictures are not removed before the canvas goes, so handles
// stay good.
ImageHandle SdlCanvas::addPicture(SDL_Texture* texture) {
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    Picture added{texture, 0, 0};
    SDL_QueryTexture(texture, nullptr, nullptr, &added.width, &added.height);
    pictures_.push_back(added);
    return {static_cast<std::uint32_t>(pictures_.size())};
}

// The pointer leads into a vector, so it must not be kept across addPicture(), which can move the
// elements.
const SdlCanvas::Picture* SdlCanvas::picture(ImageHandle image) const {
    return image && image.id <= pictures_.size() ? &pictures_[image.id - 1] : nullptr;
}

// In the picture's own pixels, not logical units, and zero for an unknown handle.
Vec2 SdlCanvas::imageSize(ImageHandle image) const {
    const Picture* shown = picture(image);
    return shown != nullptr ? Vec2{static_cast<float>(shown->width), static_cast<float>(shown->height)} : Vec2{};
}

void SdlCanvas::image(ImageHandle image, Rect box, Color tint, float degrees) {
    const Picture* shown = picture(image);
    if (shown == nullptr || tint.a == 0 || clippedAway()) return;
    const Rect area = letterbox_.toPixels(box);
    // SDL turns the picture about its centre, so a square around that circle holds it at any
    // angle: 30 by 40 pixels have a diagonal of 50 and reach 25.
    const float turnedReach = std::hypot(area.w, area.h) / 2.0F;  // a turned picture's half diagonal
    const Rect reach = degrees == 0.0F ? area
                                       : Rect{area.center().x - turnedReach, area.center().y - turnedReach,
                                              2.0F * turnedReach, 2.0F * turnedReach};
    if (outsideClip(grown(reach, 1.0F))) return;
    flush();
    // Tint and alpha stay on the texture between draws, so both are set each time.
    SDL_SetTextureColorMod(shown->texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(shown->texture, tint.a);
    const SDL_FRect destination{area.x, area.y, area.w, area.h};
    SDL_RenderCopyExF(renderer_, shown->texture, nullptr, &destination, static_cast<double>(degrees), nullptr,
                      SDL_FLIP_NONE);
}

void SdlCanvas::text(std::string_view utf8, Rect box, const TextStyle& style) {
    if (style.color.a == 0 || clippedAway()) return;
    const Rect area = letterbox_.toPixels(box);
    // The key leaves out the colour, which is applied on drawing, so recoloured text reuses its
    // entry. A wrap width of 0 stands for no wrapping.
    const TextCache::Entry* entry = text_.get({std::string(utf8), pixels(style.size), style.bold,
                                               style.wrap ? static_cast<int>(area.w) : 0, style.horizontal});
    if (entry == nullptr) return;
    // Whole pixels, one texel to one pixel: the glyphs stay as crisp as rendered.
    const SDL_Rect destination{
        static_cast<int>(std::lround(alignedStart(area.x, area.w, static_cast<float>(entry->width), style.horizontal))),
        static_cast<int>(std::lround(alignedStart(area.y, area.h, static_cast<float>(entry->height), style.vertical))),
        entry->width, entry->height};
    if (outsideClip({static_cast<float>(destination.x), static_cast<float>(destination.y),
                     static_cast<float>(destination.w), static_cast<float>(destination.h)}))
        return;
    // An entry without its own texture lives in the atlas and can join the batch.
    if (entry->texture == nullptr) {
        const SDL_FRect to{static_cast<float>(destination.x), static_cast<float>(destination.y),
                           static_cast<float>(destination.w), static_cast<float>(destination.h)};
        shapes_.quad(to, atlas_.coordinates(entry->slot), {style.color.r, style.color.g, style.color.b, style.color.a});
        return;
    }
    flush();
    SDL_SetTextureColorMod(entry->texture, style.color.r, style.color.g, style.color.b);
    SDL_SetTextureAlphaMod(entry->texture, style.color.a);
    SDL_RenderCopy(renderer_, entry->texture, nullptr, &destination);
}

// Gives logical units by dividing the pixel extent by the scale: 90 pixels at scale 2 are 45.
// Wrapped text or text with line breaks is measured from its laid-out entry, a single line by
// measureLine(). When no entry comes back the size is zero.
Vec2 SdlCanvas::measureText(std::string_view utf8, float size, bool bold, float wrapWidth) {
    const float scale = letterbox_.scale();
    SDL_Point extent{0, 0};
    if (wrapWidth > 0.0F || utf8.find('\n') != std::string_view::npos) {
        const TextCache::Entry* entry =
            text_.get({std::string(utf8), pixels(size), bold, pixels(std::max(wrapWidth, 0.0F)), Align::Start});
        if (entry != nullptr) extent = {entry->width, entry->height};
    } else {
        extent = text_.measureLine(utf8, pixels(size), bold);
    }
    return {static_cast<float>(extent.x) / scale, static_cast<float>(extent.y) / scale};
}

void SdlCanvas::pushClip(Rect box) {
    flush();
    const SDL_Rect wanted = outerPixels(letterbox_.toPixels(box));
    SDL_Rect shown{0, 0, 0, 0};
    // A nested clip can narrow the current one but not widen it. Without an overlap an empty clip
    // is still pushed, so the matching popClip() has something to remove.
    if (!SDL_IntersectRect(&clips_.back(), &wanted, &shown)) shown = {clips_.back().x, clips_.back().y, 0, 0};
    clips_.push_back(shown);
    applyClip();
}

void SdlCanvas::popClip() {
    // The bottom entry is the frame's area, which clear() and the clip tests need, so a surplus
    // pop changes nothing.
    if (clips_.size() <= 1) {
        log::error("popClip without a matching pushClip");
        return;
    }
    flush();
    clips_.pop_back();
    applyClip();
}

// An empty clip is not handed to the renderer, which keeps the one before. The shape, image and
// text methods therefore check clippedAway() themselves.
void SdlCanvas::applyClip() {
    if (!clippedAway()) SDL_RenderSetClipRect(renderer_, &clips_.back());
}

bool SdlCanvas::clippedAway() const { return clips_.back().w <= 0 || clips_.back().h <= 0; }

// Edges that merely touch count as outside: with a clip from 0 to 100, a box starting at 100 is
// skipped and one at 99.5 is drawn.
bool SdlCanvas::outsideClip(Rect pixels) const {
    const SDL_Rect& clip = clips_.back();
    return pixels.x >= static_cast<float>(clip.x + clip.w) || pixels.y >= static_cast<float>(clip.y + clip.h) ||
           pixels.x + pixels.w <= static_cast<float>(clip.x) || pixels.y + pixels.h <= static_cast<float>(clip.y);
}

}  // namespace mill::sdl
