// One frame's drawing kept as a list of canvas calls, so that the runtime can
// tell whether a frame looks like the one on screen before any of it is
// rasterised: a still screen is then drawn once, and a slowly moving element
// only when it has moved by a device pixel.
//
//   list.begin(backend.canvas());    // pictures and text sizes come from the real canvas
//   drawScene(list);
//   for (Rect area : list.difference(shown, pixelsPerUnit)) list.replay(backend.canvasWithin(area));
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace mill {

class FrameList final : public Canvas {
public:
    // Starts an empty list; pictures and text measures are asked of `target`.
    void begin(Canvas& target);
    // Draws the list on `canvas`.
    void replay(Canvas& canvas) const;
    // The areas (logical units, apart from each other) where this frame
    // looks different from `shown` on a screen of `pixelsPerUnit` device
    // pixels per logical unit; none when it looks the same: the same calls,
    // colours and texts, with places and sizes the same to the pixel, and no
    // picture's content changed. A change without known bounds (another text,
    // another number of calls, a text not measured) gives the whole logical space.
    std::vector<Rect> difference(const FrameList& shown, float pixelsPerUnit) const;
    bool empty() const { return calls_.empty(); }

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

private:
    // One canvas call. `at` holds its places and sizes in logical units:
    // circles {x, y, radius, width}, lines {x1, y1, x2, y2, width}, boxes
    // {x, y, w, h, corner radius, width}, texts {x, y, w, h, measured width,
    // measured height}; `top` and `bottom` its colours.
    struct Call {
        enum class Kind {
            Clear,
            FillCircle,
            StrokeCircle,
            Line,
            FillRoundRect,
            StrokeRoundRect,
            Image,
            Text,
            PushClip,
            PopClip
        };
        Kind kind = Kind::Clear;
        std::array<float, 6> at{};
        Color top, bottom;
        std::optional<Shadow> shadow;
        ImageHandle image;
        float degrees = 0.0F;
        TextStyle style;
        std::string text;
    };
    static bool sameLook(const Call& a, const Call& b, float pixelsPerUnit);
    // Where a call may draw, or nothing when that is not known.
    static std::optional<Rect> bounds(const Call& call);
    Call& add(Call::Kind kind, std::array<float, 6> at, Color top = {}, Color bottom = {});

    std::vector<Call> calls_;
    Canvas* target_ = nullptr;
    bool picturesChanged_ = false;
};

}  // namespace mill
