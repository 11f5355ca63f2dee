/*
 * Builds the shared pieces of the interface and draws the board. Each maker creates an object,
 * sets its place and look, and returns it or its control so the caller can go on adjusting it.
 * Child pieces all start from makeGroup, directly or through another maker, while grounds,
 * backdrops and markers are created at the root by the runtime. BoardPicture draws from its
 * spacing and placement alone, with the middle of a seven by seven grid as its origin.
 */
#include "scene/ui/widgets.h"

#include <array>
#include <utility>

#include "platform/runtime.h"
#include "scene/ui/scene_helpers.h"

namespace mill::ui {

using namespace palette;

SceneObject& makeGround(Runtime& runtime, std::string name) {
    SceneObject& o = runtime.create(std::move(name));
    // A position is the middle of an object, so half the logical size centres the ground and the
    // full size covers the screen.
    o.position = {kLogicalWidth / 2.0F, kLogicalHeight / 2.0F};
    o.size = {kLogicalWidth, kLogicalHeight};
    o.visual.shape = Visual::Shape::Rect;
    o.visual.fill = Fill{kNightTop, kNightBottom};
    return o;
}

SceneObject& makeGroup(SceneObject& parent, std::string name, Vec2 at, Vec2 size) {
    SceneObject& o = parent.createChild(std::move(name));
    o.position = at;
    o.size = size;
    return o;
}

SceneObject& makeLabel(SceneObject& parent, std::string name, std::string text, Vec2 at, Vec2 size, TextStyle style) {
    SceneObject& o = makeGroup(parent, std::move(name), at, size);
    o.visual.text = std::move(text);
    o.visual.textStyle = style;
    return o;
}

SceneObject& makeCard(SceneObject& parent, std::string name, Vec2 at, Vec2 size) {
    SceneObject& o = makeGroup(parent, std::move(name), at, size);
    o.visual.shape = Visual::Shape::Rect;
    o.visual.fill = Fill{kCardTop, kCardBottom};
    o.visual.cornerRadius = 36.0F;
    o.visual.shadow = Shadow{{0.0F, 14.0F}, 36.0F, {0, 0, 0, 150}};
    return o;
}

Button& makeButton(SceneObject& parent, std::string name, std::string label, Vec2 at, Vec2 size, Fill fill,
                   Color textColor, float textSize) {
    SceneObject& o = makeGroup(parent, std::move(name), at, size);
    o.visual.shape = Visual::Shape::Rect;
    o.visual.fill = fill;
    // Half the height rounds the ends fully; with equal width and height, as in makeRoundButton,
    // the shape is a circle.
    o.visual.cornerRadius = size.y / 2.0F;
    o.visual.shadow = Shadow{{0.0F, 8.0F}, 18.0F, {0, 0, 0, 120}};
    o.visual.outlineWidth = 3.0F;
    o.visual.outline = Color{255, 255, 255, 90};
    o.visual.text = std::move(label);
    o.visual.textStyle = {textSize, textColor, Align::Center, Align::Center, true};
    return o.add<Button>();
}

Button& makeRoundButton(SceneObject& parent, std::string name, std::string glyph, Vec2 at, float diameter, Fill fill,
                        Color glyphColor) {
    // The glyph is half the diameter: a button of 80 gets a corner radius of 40 and a text size of
    // 40.
    return makeButton(parent, std::move(name), std::move(glyph), at, {diameter, diameter}, fill, glyphColor,
                      diameter * 0.5F);
}

Slider& makeSwitch(SceneObject& parent, std::string name, Vec2 at, SceneObject*& onLabel) {
    // The name is copied, not moved, because both labels below build theirs from it.
    SceneObject& o = makeGroup(parent, name, at, {132.0F, 64.0F});
    Slider& s = o.add<Slider>();
    s.wholeNumbers = true;
    s.colors.track = Color{64, 186, 100, 255};  // the "on" side
    s.colors.fill = Color{150, 150, 160, 255};  // covers it when off
    // With the slider handed over here, SliderMovement::start has no need to look for it and only
    // turns dragging off; presses do the switching.
    o.add<SliderMovement>().slider = &s;
    // The labels are siblings of the switch, not children. The switch reaches 66 to the right of
    // its centre and the label begins at 82, which leaves a gap of 16.
    SceneObject& off = makeLabel(parent, name + "Off", "OFF", {at.x + 120.0F, at.y}, {76.0F, 40.0F},
                                 {24.0F, {140, 130, 120, 255}, Align::Center, Align::Center, true});
    off.visual.shape = Visual::Shape::Rect;
    off.visual.fill = Color{0, 0, 0, 24};
    off.visual.cornerRadius = 20.0F;
    // It has the place and size of the OFF label, so the caller toggles this one object: shown, it
    // covers OFF; hidden, it reveals it.
    SceneObject& on = makeLabel(parent, name + "On", "ON", off.position, off.size,
                                {24.0F, kWhite, Align::Center, Align::Center, true});
    on.visual.shape = Visual::Shape::Rect;
    on.visual.fill = Fill{{90, 206, 120, 255}, {46, 160, 84, 255}};
    on.visual.cornerRadius = 20.0F;
    onLabel = &on;
    return s;
}

SceneObject& makeStone(SceneObject& parent, std::string name, Vec2 at, float radius, bool red) {
    // The size is the diameter, whereas callers pass the radius.
    SceneObject& o = makeGroup(parent, std::move(name), at, {2.0F * radius, 2.0F * radius});
    o.visual.shape = Visual::Shape::Circle;
    o.visual.fill = red ? kRed : kBlue;
    o.visual.shadow = Shadow{{0.0F, 5.0F}, 10.0F, {40, 20, 10, 120}};
    o.visual.outlineWidth = 2.0F;
    o.visual.outline = Color{255, 255, 255, 80};
    // A child of the stone, so it moves and hides with it. For a radius of 40 it sits 14 left of
    // the centre and 15.2 above it, 16.8 across.
    SceneObject& shine = makeGroup(o, "Shine", {-radius * 0.35F, -radius * 0.38F}, {radius * 0.42F, radius * 0.42F});
    shine.visual.shape = Visual::Shape::Circle;
    shine.visual.fill = Color{255, 255, 255, 110};
    return o;
}

SceneObject& makeBackdropRoot(Runtime& runtime, std::string name, Color tint) {
    SceneObject& o = runtime.create(std::move(name));
    makeBackdrop(o, tint);
    // Starts hidden, so it has to be activated before it appears.
    o.setActive(false);
    return o;
}

SceneObject& makeMarker(Runtime& runtime, std::string name, Vec2 at) {
    // A marker has a position and no look of its own, which is enough for code that only reads
    // where it stands.
    SceneObject& o = runtime.create(std::move(name));
    o.position = at;
    return o;
}

Vec2 BoardPicture::cell(int x, int y) const {
    // Gives an offset from the board's middle, before scaling: with a spacing of 60, cell (3, 3)
    // is (0, 0), cell (0, 0) is (-180, -180) and cell (6, 3) is (180, 0).
    return {static_cast<float>(x - 3) * spacing, static_cast<float>(y - 3) * spacing};
}

void BoardPicture::draw(Canvas& canvas, const Placement& at) const {
    // The horizontal scale is used for both axes, which keeps the board square.
    const float k = at.scale.x;
    const Vec2 c = at.position;
    const float s = spacing * k;
    // The same grid as cell(), but scaled and in canvas coordinates; the two must agree, or pieces
    // placed by cell() would miss the drawn points.
    auto point = [&](int x, int y) { return Vec2{c.x + static_cast<float>(x - 3) * s, c.y + static_cast<float>(y - 3) * s}; };
    const Color ink = kInk.faded(at.alpha);
    if (tile) {
        // Three spacings to the outer ring and three quarters as a margin: with s at 60, half is
        // 225 and the tile 450 wide, the 7.5 spacings that makeBoard sets as the size.
        const float half = 3.0F * s + 0.75F * s;
        canvas.fillRoundRect({c.x - half, c.y - half, 2 * half, 2 * half}, 0.5F * s,
                             Fill{kBoardTop.faded(at.alpha), kBoardBottom.faded(at.alpha)},
                             Shadow{{0.0F, 16.0F * k}, 40.0F * k, Color{0, 0, 0, 150}.faded(at.alpha)});
    }
    const float width = std::max(2.0F, s * 0.09F);
    for (int ring = 0; ring < 3; ++ring) {
        // The rings run from (0, 0) to (6, 6), from (1, 1) to (5, 5) and from (2, 2) to (4, 4).
        const Vec2 a = point(ring, ring);
        const Vec2 b = point(6 - ring, 6 - ring);
        canvas.strokeRoundRect({a.x, a.y, b.x - a.x, b.y - a.y}, 0.0F, width, ink);
    }
    // Four lines join the side middles of the three rings. They stop at the inner ring, so the
    // centre (3, 3) stays empty.
    canvas.line(point(3, 0), point(3, 2), width, ink);
    canvas.line(point(3, 4), point(3, 6), width, ink);
    canvas.line(point(0, 3), point(2, 3), width, ink);
    canvas.line(point(4, 3), point(6, 3), width, ink);
    for (int ring = 0; ring < 3; ++ring) {
        const int lo = ring;
        const int hi = 6 - ring;
        // Corners and side middles, eight a ring and 24 in all. For ring 1, lo is 1 and hi is 5,
        // which gives (1, 1), (3, 1), (5, 1), (5, 3) and so on round.
        for (const auto& [x, y] : std::array<std::pair<int, int>, 8>{
                 {{lo, lo}, {3, lo}, {hi, lo}, {hi, 3}, {hi, hi}, {3, hi}, {lo, hi}, {lo, 3}}})
            canvas.fillCircle(point(x, y), width * 1.5F, ink);
    }
}

SceneObject& makeBoard(SceneObject& parent, std::string name, Vec2 at, float spacing, bool tile) {
    // The size includes the tile's margin even when the tile is not drawn.
    SceneObject& o = makeGroup(parent, std::move(name), at, {7.5F * spacing, 7.5F * spacing});
    auto& b = o.add<BoardPicture>();
    b.spacing = spacing;
    b.tile = tile;
    return o;
}

}  // namespace mill::ui
