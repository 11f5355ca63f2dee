/*
 * Keeps a frame's drawing as plain data, compares it with another recorded frame and plays it back
 * on a canvas. The drawing methods turn their arguments into one Call through add, while questions
 * that need an answer at once, such as a text's size, go straight to the canvas given to begin.
 * difference pairs two lists by position, skips pairs that sameLook finds equal and collects the
 * bounds of the rest. Recording, bounds and replay share one layout of `at`, so a slot must change
 * in all three together.
 */
#include "platform/frame_list.h"

#include <algorithm>
#include <cmath>

namespace mill {
namespace {

// A length as whole device pixels.
float pixels(float logical, float pixelsPerUnit) { return std::round(logical * pixelsPerUnit); }

// Rounds each value first, so the pixel reached counts and not the distance: at 1 pixel per unit
// 10.6 and 11.4 are the same (both 11), but 10.4 and 10.6 are not (10 and 11).
bool samePixels(float a, float b, float pixelsPerUnit) { return pixels(a, pixelsPerUnit) == pixels(b, pixelsPerUnit); }

Rect around(Vec2 center, float radius) { return {center.x - radius, center.y - radius, 2 * radius, 2 * radius}; }

Rect grown(Rect box, float by) { return {box.x - by, box.y - by, box.w + 2 * by, box.h + 2 * by}; }

Rect united(Rect a, Rect b) {
    const float x = std::min(a.x, b.x);
    const float y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// Sizes are held at 0 when the boxes lie apart, which is how difference recognises a change off
// the screen.
Rect intersected(Rect a, Rect b) {
    const float x = std::max(a.x, b.x);
    const float y = std::max(a.y, b.y);
    return {x, y, std::max(0.0F, std::min(a.x + a.w, b.x + b.w) - x),
            std::max(0.0F, std::min(a.y + a.h, b.y + b.h) - y)};
}

// How far glyphs may reach beyond their measured box (rounding to whole pixels, soft edges).
constexpr float kGlyphOverhang = 2.0F;

bool overlap(Rect a, Rect b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }

bool sameShadow(const std::optional<Shadow>& a, const std::optional<Shadow>& b, float pixelsPerUnit) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->color == b->color && samePixels(a->offset.x, b->offset.x, pixelsPerUnit) &&
           samePixels(a->offset.y, b->offset.y, pixelsPerUnit) && samePixels(a->blur, b->blur, pixelsPerUnit);
}

}  // namespace

// The target is borrowed and must outlive the recording. The picture flag is reset here and not in
// clear, since a picture may be updated before the frame's clear is recorded.
void FrameList::begin(Canvas& target) {
    calls_.clear();
    target_ = &target;
    picturesChanged_ = false;
}

// The reference points into calls_ and holds until the next add, which may move the storage, so
// callers fill in extra fields at once. Fields a call doesn't use keep their defaults, which lets
// sameLook compare them whatever the kind.
FrameList::Call& FrameList::add(Call::Kind kind, std::array<float, 6> at, Color top, Color bottom) {
    Call& call = calls_.emplace_back();
    call.kind = kind;
    call.at = at;
    call.top = top;
    call.bottom = bottom;
    return call;
}

void FrameList::clear(Color color) {
    calls_.clear();
    add(Call::Kind::Clear, {}, color);
}

void FrameList::fillCircle(Vec2 center, float radius, Fill fill, std::optional<Shadow> shadow) {
    add(Call::Kind::FillCircle, {center.x, center.y, radius}, fill.top, fill.bottom).shadow = shadow;
}

void FrameList::strokeCircle(Vec2 center, float radius, float width, Color color) {
    add(Call::Kind::StrokeCircle, {center.x, center.y, radius, width}, color);
}

void FrameList::line(Vec2 from, Vec2 to, float width, Color color) {
    add(Call::Kind::Line, {from.x, from.y, to.x, to.y, width}, color);
}

void FrameList::fillRoundRect(Rect box, float radius, Fill fill, std::optional<Shadow> shadow) {
    add(Call::Kind::FillRoundRect, {box.x, box.y, box.w, box.h, radius}, fill.top, fill.bottom).shadow = shadow;
}

void FrameList::strokeRoundRect(Rect box, float radius, float width, Color color) {
    add(Call::Kind::StrokeRoundRect, {box.x, box.y, box.w, box.h, radius, width}, color);
}

// Passed on at once and not recorded, because the caller needs the handle now; before begin it
// gets an empty one.
ImageHandle FrameList::loadImage(const std::string& path) { return target_ ? target_->loadImage(path) : ImageHandle{}; }

Vec2 FrameList::imageSize(ImageHandle image) const { return target_ ? target_->imageSize(image) : Vec2{}; }

void FrameList::image(ImageHandle image, Rect box, Color tint, float degrees) {
    Call& call = add(Call::Kind::Image, {box.x, box.y, box.w, box.h}, tint);
    call.image = image;
    call.degrees = degrees;
}

ImageHandle FrameList::createImage(int width, int height) {
    return target_ ? target_->createImage(width, height) : ImageHandle{};
}

// The new pixels go to the target right away. The list holds just the handle, which stays equal,
// so the flag is what makes difference report the change.
void FrameList::updateImage(ImageHandle image, const std::uint8_t* rgba, int pitch) {
    if (target_) target_->updateImage(image, rgba, pitch);
    picturesChanged_ = true;
}

// Measures now and stores the result beside the box, because bounds has no canvas to ask. The text
// is copied, so the caller's view may end after the call.
void FrameList::text(std::string_view utf8, Rect box, const TextStyle& style) {
    const Vec2 extent = measureText(utf8, style.size, style.bold, style.wrap ? box.w : 0.0F);
    Call& call = add(Call::Kind::Text, {box.x, box.y, box.w, box.h, extent.x, extent.y});
    call.style = style;
    call.text = utf8;
}

Vec2 FrameList::measureText(std::string_view utf8, float size, bool bold, float wrapWidth) {
    return target_ ? target_->measureText(utf8, size, bold, wrapWidth) : Vec2{};
}

void FrameList::pushClip(Rect box) { add(Call::Kind::PushClip, {box.x, box.y, box.w, box.h}); }

void FrameList::popClip() { add(Call::Kind::PopClip, {}); }

void FrameList::replay(Canvas& canvas) const {
    using Kind = Call::Kind;
    for (const Call& c : calls_) {
        const auto& a = c.at;
        switch (c.kind) {
            case Kind::Clear: canvas.clear(c.top); break;
            case Kind::FillCircle: canvas.fillCircle({a[0], a[1]}, a[2], {c.top, c.bottom}, c.shadow); break;
            case Kind::StrokeCircle: canvas.strokeCircle({a[0], a[1]}, a[2], a[3], c.top); break;
            case Kind::Line: canvas.line({a[0], a[1]}, {a[2], a[3]}, a[4], c.top); break;
            case Kind::FillRoundRect:
                canvas.fillRoundRect({a[0], a[1], a[2], a[3]}, a[4], {c.top, c.bottom}, c.shadow);
                break;
            case Kind::StrokeRoundRect: canvas.strokeRoundRect({a[0], a[1], a[2], a[3]}, a[4], a[5], c.top); break;
            case Kind::Image: canvas.image(c.image, {a[0], a[1], a[2], a[3]}, c.top, c.degrees); break;
            case Kind::Text: canvas.text(c.text, {a[0], a[1], a[2], a[3]}, c.style); break;
            case Kind::PushClip: canvas.pushClip({a[0], a[1], a[2], a[3]}); break;
            case Kind::PopClip: canvas.popClip(); break;
        }
    }
}

bool FrameList::sameLook(const Call& a, const Call& b, float pixelsPerUnit) {
    if (a.kind != b.kind || a.top != b.top || a.bottom != b.bottom || a.image != b.image || a.text != b.text)
        return false;
    for (std::size_t i = 0; i < a.at.size(); ++i)
        if (!samePixels(a.at[i], b.at[i], pixelsPerUnit)) return false;
    if (!sameShadow(a.shadow, b.shadow, pixelsPerUnit)) return false;
    // A turn moves a picture's corners by its half diagonal times the angle.
    constexpr float kRadians = 3.14159265F / 180.0F;
    // Slots 2 and 3 are a picture's width and height. For 100 x 100 the half diagonal is about
    // 70.7, so at 1 pixel per unit a turn from 0 to 0.3 degrees moves the corners 0.37 and counts
    // as the same, while 0.5 degrees moves them 0.62 and does not.
    const float halfDiagonal = std::hypot(a.at[2], a.at[3]) / 2.0F;
    if (!samePixels(a.degrees * kRadians * halfDiagonal, b.degrees * kRadians * halfDiagonal, pixelsPerUnit))
        return false;
    const TextStyle& s = a.style;
    const TextStyle& t = b.style;
    return s.color == t.color && s.horizontal == t.horizontal && s.vertical == t.vertical && s.bold == t.bold &&
           s.wrap == t.wrap && samePixels(s.size, t.size, pixelsPerUnit);
}

// Clips in force are not taken into account, so the box may be larger than what shows. An empty
// result makes difference fall back to the whole space.
std::optional<Rect> FrameList::bounds(const Call& call) {
    using Kind = Call::Kind;
    const auto& a = call.at;
    Rect box;
    switch (call.kind) {
        case Kind::FillCircle: box = around({a[0], a[1]}, a[2]); break;
        case Kind::StrokeCircle: box = around({a[0], a[1]}, a[2] + a[3] / 2.0F); break;
        case Kind::Line: {
            const float x = std::min(a[0], a[2]);
            const float y = std::min(a[1], a[3]);
            box = grown({x, y, std::max(a[0], a[2]) - x, std::max(a[1], a[3]) - y}, a[4]);
            break;
        }
        case Kind::FillRoundRect: box = {a[0], a[1], a[2], a[3]}; break;
        case Kind::StrokeRoundRect: box = grown({a[0], a[1], a[2], a[3]}, a[5] / 2.0F); break;
        case Kind::Image:
            box = {a[0], a[1], a[2], a[3]};
            // The square around the circle through the corners holds the picture at any angle: 60
            // x 80 has a diagonal of 100 and gets a box of 100 x 100.
            if (call.degrees != 0.0F) box = around(box.center(), std::hypot(a[2], a[3]) / 2.0F);
            break;
        case Kind::Text: {
            // Placed in its box as the canvas places it; it may overflow the box.
            if (a[4] <= 0.0F || a[5] <= 0.0F) return std::nullopt;
            const Rect placed{alignedStart(a[0], a[2], a[4], call.style.horizontal),
                              alignedStart(a[1], a[3], a[5], call.style.vertical), a[4], a[5]};
            box = grown(placed, kGlyphOverhang);
            break;
        }
        case Kind::Clear:
        case Kind::PushClip:
        case Kind::PopClip: return std::nullopt;
    }
    // The shadow is the shape's box moved by the offset and grown by the blur: {0, 0, 100, 40}
    // with offset (0, 6) and blur 8 gives {-8, -2, 116, 56}.
    if (call.shadow) {
        const Shadow& s = *call.shadow;
        box = united(box, grown({box.x + s.offset.x, box.y + s.offset.y, box.w, box.h}, s.blur));
    }
    return box;
}

std::vector<Rect> FrameList::difference(const FrameList& shown, float pixelsPerUnit) const {
    const Rect everything{0.0F, 0.0F, kLogicalWidth, kLogicalHeight};
    if (picturesChanged_ || calls_.size() != shown.calls_.size() || calls_.empty()) return {everything};
    // More areas than this are drawn as the one box around them all.
    constexpr std::size_t kMostAreas = 8;
    std::vector<Rect> areas;
    for (std::size_t i = 0; i < calls_.size(); ++i) {
        if (sameLook(calls_[i], shown.calls_[i], pixelsPerUnit)) continue;
        // Both places matter: the old one has to be painted over and the new one drawn.
        const std::optional<Rect> now = bounds(calls_[i]);
        const std::optional<Rect> before = bounds(shown.calls_[i]);
        if (!now || !before) return {everything};
        // Soft edges reach a little beyond a shape; two pixels more are redrawn.
        Rect area = intersected(grown(united(*now, *before), 2.0F / pixelsPerUnit), everything);
        if (area.w <= 0.0F || area.h <= 0.0F) continue;  // off the screen
        // Keeps the areas apart. With areas from 0 to 10 and 20 to 30 on one row, a new one from 8
        // to 22 first becomes 0 to 22, then meets the second and becomes 0 to 30. The loop ends
        // because each restart has removed an area.
        for (auto other = areas.begin(); other != areas.end();) {
            if (overlap(area, *other)) {
                area = united(area, *other);
                other = areas.erase(other);
                other = areas.begin();  // the grown area may meet earlier ones
            } else {
                ++other;
            }
        }
        areas.push_back(area);
    }
    if (areas.size() > kMostAreas) {
        Rect all = areas.front();
        for (const Rect& area : areas) all = united(all, area);
        return {all};
    }
    return areas;
}

}  // namespace mill
