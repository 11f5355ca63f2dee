// The canvas of the SDL window: logical coordinates mapped through the
// letterbox to window pixels, so shapes and text are drawn at the window's
// real resolution (smooth edges and crisp text at any scale). Shapes, text and
// small shapes cached in the atlas go out together in one textured batch.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/sdl/atlas.h"
#include "platform/sdl/letterbox.h"
#include "platform/sdl/shape_cache.h"
#include "platform/sdl/shapes.h"
#include "platform/sdl/text_cache.h"

namespace mill::sdl {

class SdlCanvas final : public Canvas {
public:
    SdlCanvas(SDL_Renderer* renderer, const std::string& fontFamily);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    // Starts a frame on the current render target of `letterbox`'s size: paints
    // the whole target with `bars` and limits drawing to the logical space.
    void beginFrame(const Letterbox& letterbox, Color bars);
    // Starts a frame over the picture already on the render target (or
    // goes on with the open one in another area): drawing is limited to
    // `area` (logical units) of the logical space. Returns the pixels drawing is limited to.
    SDL_Rect beginFrameWithin(const Letterbox& letterbox, Rect area);
    // Draws what is still batched and ends the frame.
    void endFrame();

    void clear(Color color) override;
    void fillCircle(Vec2 center, float radius, Fill fill, std::optional<Shadow> shadow = {}) override;
    void strokeCircle(Vec2 center, float radius, float width, Color color) override;
    void line(Vec2 from, Vec2 to, float width, Color color) override;
    void fillRoundRect(Rect box, float radius, Fill fill, std::optional<Shadow> shadow = {}) override;
    void strokeRoundRect(Rect box, float radius, float width, Color color) override;
    ImageHandle loadImage(const std::string& path) override;
    Vec2 imageSize(ImageHandle image) const override;
    void image(ImageHandle image, Rect box, Color tint = {255, 255, 255, 255}, float degrees = 0.0F) override;
    ImageHandle createImage(int width, int height) override;
    void updateImage(ImageHandle image, const std::uint8_t* rgba, int pitch) override;
    void text(std::string_view utf8, Rect box, const TextStyle& style) override;
    Vec2 measureText(std::string_view utf8, float size, bool bold = false, float wrapWidth = 0.0F) override;
    void pushClip(Rect box) override;
    void popClip() override;

    // The text kept for drawing (for tests and measurements).
    const TextCache& textCache() const { return text_; }

private:
    struct Picture {
        SDL_Texture* texture;
        int width, height;
    };

    int pixels(float logical) const;
    ImageHandle addPicture(SDL_Texture* texture);
    // The picture of a handle, or null.
    const Picture* picture(ImageHandle image) const;
    // Draws a shape whose soft edges lie within `bounds` (pixels): from the
    // atlas when small (`draw` renders it there once), else as triangles.
    void shape(ShapeCache::Key key, Rect bounds, Fill fill,
               const std::function<void(ShapeBatch&, Vec2 origin, Fill fill)>& draw);
    void flush();
    // Starts the caches' frame with drawing limited to `area`, in pixels.
    void startFrame(const Letterbox& letterbox, SDL_Rect area);
    // The logical space in whole pixels, so its edge against the bars is sharp.
    SDL_Rect logicalPixels() const;
    void applyClip();
    // Whether the current clip leaves nothing to draw on.
    bool clippedAway() const;
    // Whether drawing within `pixels` misses the current clip (a frame drawn
    // within a small area skips most of its calls).
    bool outsideClip(Rect pixels) const;

    SDL_Renderer* renderer_;
    bool software_;  // SDL's own renderer: shapes too large for the atlas get pictures of their own
    Letterbox letterbox_{static_cast<int>(kLogicalWidth), static_cast<int>(kLogicalHeight)};
    Atlas atlas_;
    ShapeBatch shapes_;
    ShapeCache shapeCache_;
    TextCache text_;
    std::vector<Picture> pictures_;  // handle id - 1
    std::map<std::string, ImageHandle> picturesByPath_;
    std::vector<SDL_Rect> clips_;  // in pixels; the first is the logical space
};

}  // namespace mill::sdl
