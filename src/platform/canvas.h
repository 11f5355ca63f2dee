// Drawing in the game's logical portrait space: 720 × 1280 units, origin at the
// top-left corner, y pointing down. The runtime's draw pass calls it; each back
// end implements it (the SDL window draws anti-aliased shapes at the window's
// real pixel scale, the headless back end records the calls).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mill {

// Size of the logical space every scene is laid out in.
inline constexpr float kLogicalWidth = 720.0F;
inline constexpr float kLogicalHeight = 1280.0F;

// A colour with straight (not premultiplied) alpha.
struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    // The same colour with its alpha multiplied by `factor` (0..1).
    constexpr Color faded(float factor) const {
        const float scaled = static_cast<float>(a) * (factor < 0.0F ? 0.0F : factor > 1.0F ? 1.0F : factor);
        // `scaled` is never negative, so adding a half and truncating rounds (std::lround is not constexpr).
        return {r, g, b, static_cast<std::uint8_t>(scaled + 0.5F)};  // NOLINT(bugprone-incorrect-roundings)
    }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// A point or a size in logical units.
struct Vec2 {
    float x = 0.0F, y = 0.0F;
    friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

// An axis-aligned box: top-left corner and size, in logical units.
struct Rect {
    float x = 0.0F, y = 0.0F, w = 0.0F, h = 0.0F;

    constexpr Vec2 center() const { return {x + w / 2.0F, y + h / 2.0F}; }
    constexpr bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// How a shape is filled: one colour, or a vertical gradient from top to bottom.
struct Fill {
    Color top, bottom;

    constexpr Fill(Color c) : top(c), bottom(c) {}  // NOLINT: a colour is a fill
    constexpr Fill(Color topColor, Color bottomColor) : top(topColor), bottom(bottomColor) {}
    friend constexpr bool operator==(const Fill&, const Fill&) = default;
};

// A soft drop shadow under a filled shape.
struct Shadow {
    Vec2 offset{0.0F, 6.0F};
    float blur = 12.0F;  // width of the soft edge, logical units
    Color color{0, 0, 0, 90};
    friend constexpr bool operator==(const Shadow&, const Shadow&) = default;
};

// Where text sits inside its box, along one axis.
enum class Align { Start, Center, End };

// Where a span of `size` starts inside [start, start + room) for `align`.
constexpr float alignedStart(float start, float room, float size, Align align) {
    switch (align) {
        case Align::Start: return start;
        case Align::Center: return start + (room - size) / 2.0F;
        case Align::End: return start + room - size;
    }
    return start;
}

// How a piece of text is drawn.
struct TextStyle {
    float size = 32.0F;  // font size (em height) in logical units
    Color color{255, 255, 255, 255};
    Align horizontal = Align::Center;
    Align vertical = Align::Center;
    bool bold = false;
    bool wrap = false;  // break lines to the box width ('\n' always breaks)
    friend constexpr bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A picture loaded by a back end; 0 is no picture.
struct ImageHandle {
    std::uint32_t id = 0;

    constexpr explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(const ImageHandle&, const ImageHandle&) = default;
};

// The drawing surface of one frame. All coordinates are logical units.
class Canvas {
public:
    virtual ~Canvas() = default;

    // Fills the whole logical space.
    virtual void clear(Color color) = 0;

    virtual void fillCircle(Vec2 center, float radius, Fill fill, std::optional<Shadow> shadow = {}) = 0;
    virtual void strokeCircle(Vec2 center, float radius, float width, Color color) = 0;

    // A straight line of `width` with flat ends.
    virtual void line(Vec2 from, Vec2 to, float width, Color color) = 0;

    // A rectangle with corners rounded by `radius` (0 gives sharp corners).
    virtual void fillRoundRect(Rect box, float radius, Fill fill, std::optional<Shadow> shadow = {}) = 0;
    virtual void strokeRoundRect(Rect box, float radius, float width, Color color) = 0;

    // Loads a PNG once per path; a missing or unreadable file logs an error (once) and gives no picture.
    virtual ImageHandle loadImage(const std::string& path) = 0;
    // Natural size of a picture in pixels ({0, 0} for no picture).
    virtual Vec2 imageSize(ImageHandle image) const = 0;
    // Draws a picture stretched into `box`, tinted (white keeps it), turned by `degrees` clockwise.
    virtual void image(ImageHandle image, Rect box, Color tint = {255, 255, 255, 255}, float degrees = 0.0F) = 0;
    // A picture of `width` × `height` pixels whose content the caller keeps replacing
    // (video frames); no picture where the back end shows none.
    virtual ImageHandle createImage(int /*width*/, int /*height*/) { return {}; }
    // Replaces all of a created picture's pixels: rows of RGBA bytes, `pitch` bytes apart.
    virtual void updateImage(ImageHandle /*image*/, const std::uint8_t* /*rgba*/, int /*pitch*/) {}

    // Draws UTF-8 text placed in `box` as `style` says (it may overflow the box).
    virtual void text(std::string_view utf8, Rect box, const TextStyle& style) = 0;
    // Size the text takes on one line (or wrapped to `wrapWidth` when above 0).
    virtual Vec2 measureText(std::string_view utf8, float size, bool bold = false, float wrapWidth = 0.0F) = 0;

    // Limits drawing to `box` (intersected with the enclosing clip) until the matching popClip.
    virtual void pushClip(Rect box) = 0;
    virtual void popClip() = 0;
};

}  // namespace mill
