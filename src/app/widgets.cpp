/*
 * Builds the ready-styled scene objects that the screens are put together from, and paints the
 * mill board. The builders are layered: makeGroup creates and places an object, makeRect and
 * makeDisc give it a shape, and rings, cards, buttons and stones add outline, shadow, text or a
 * behaviour on top. What comes back is the new object or its behaviour, so a caller can go on
 * adjusting it. The board is the exception to this styling: BoardPicture draws its lines and
 * points itself from a spacing set by makeBoard.
 */
#include "app/widgets.h"

#include <algorithm>
#include <array>
#include <utility>

#include "scene/ui/scene_helpers.h"

namespace mill::ui {

using namespace palette;

SceneObject& makeGroup(Place in, std::string name, Vec2 at, Vec2 size) {
    SceneObject& o = in.create(std::move(name));
    o.position = at;
    o.size = size;
    return o;
}

SceneObject& makeLabel(Place in, std::string name, std::string text, Vec2 at, Vec2 size, TextStyle style) {
    SceneObject& o = makeGroup(in, std::move(name), at, size);
    o.visual.text = std::move(text);
    o.visual.textStyle = style;
    return o;
}

SceneObject& makeRect(Place in, std::string name, Vec2 at, Vec2 size, Fill fill, float cornerRadius) {
    SceneObject& o = makeGroup(in, std::move(name), at, size);
    o.visual.shape = Visual::Shape::Rect;
    o.visual.fill = fill;
    o.visual.cornerRadius = cornerRadius;
    return o;
}

SceneObject& makeDisc(Place in, std::string name, Vec2 at, float diameter, Fill fill) {
    SceneObject& o = makeGroup(in, std::move(name), at, {diameter, diameter});
    o.visual.shape = Visual::Shape::Circle;
    o.visual.fill = fill;
    return o;
}

SceneObject& makeRing(Place in, std::string name, Vec2 at, float diameter, Color line, float width, Color fill) {
    SceneObject& o = makeDisc(in, std::move(name), at, diameter, fill);
    o.visual.outline = line;
    o.visual.outlineWidth = width;
    return o;
}

// Ring sizes are fractions of `stone`, which is the stone's diameter, not the radius makeStone
// takes. For a stone of 60 this ring is 84 across with a line of 7.2, so it stands clear of the
// stone's edge.
SceneObject& makeSelectionRing(Place in, std::string name, Vec2 at, float stone) {
    return makeRing(in, std::move(name), at, stone * 1.4F, kHighlight, stone * 0.12F);
}

SceneObject& makeMillRing(Place in, std::string name, Vec2 at, float stone) {
    return makeRing(in, std::move(name), at, stone * 1.28F, kHighlight, stone * 0.1F, Color{255, 232, 140, 130});
}

// Slightly smaller than a stone (55.2 for a stone of 60), since it marks an empty point instead of
// surrounding a piece.
SceneObject& makeDestinationRing(Place in, std::string name, Vec2 at, float stone) {
    return makeRing(in, std::move(name), at, stone * 0.92F, Color{60, 190, 90, 255}, stone * 0.08F,
                    Color{110, 230, 130, 120});
}

// Its position is the middle of the logical screen, so children are placed relative to that
// centre, with negative y towards the top.
SceneObject& makeGround(Runtime& runtime, std::string name, Fill fill) {
    return makeRect(runtime, std::move(name), {kLogicalWidth / 2.0F, kLogicalHeight / 2.0F},
                    {kLogicalWidth, kLogicalHeight}, fill);
}

SceneObject& makeCard(Place in, std::string name, Vec2 at, Vec2 size) {
    SceneObject& o = makeRect(in, std::move(name), at, size, Fill{kCardTop, kCardBottom}, 36.0F);
    o.visual.shadow = Shadow{{0.0F, 14.0F}, 36.0F, {0, 0, 0, 150}};
    return o;
}

Button& makeButton(Place in, std::string name, std::string label, Vec2 at, Vec2 size, Fill fill, Color textColor,
                   float textSize) {
    // A corner radius of half the height gives rounded ends; with equal sides, as makeRoundButton
    // passes, the shape becomes a circle.
    SceneObject& o = makeRect(in, std::move(name), at, size, fill, size.y / 2.0F);
    o.visual.shadow = Shadow{{0.0F, 8.0F}, 18.0F, {0, 0, 0, 120}};
    o.visual.outlineWidth = 3.0F;
    o.visual.outline = Color{255, 255, 255, 90};
    o.visual.text = std::move(label);
    o.visual.textStyle = {textSize, textColor, Align::Center, Align::Center, true};
    return o.add<Button>();
}

Button& makeRoundButton(Place in, std::string name, std::string glyph, Vec2 at, float diameter, Fill fill,
                        Color glyphColor) {
    return makeButton(in, std::move(name), std::move(glyph), at, {diameter, diameter}, fill, glyphColor,
                      diameter * 0.5F);
}

// The badges are siblings of the slider under `parent`, not its children, so moving or hiding the
// slider's object alone leaves them behind. `name` is copied here because the OFF badge's name is
// built from it afterwards.
Switch makeSwitch(SceneObject& parent, std::string name, std::string onName, Vec2 at) {
    SceneObject& o = makeGroup(parent, name, at, {132.0F, 64.0F});
    Slider& s = o.add<Slider>();
    s.wholeNumbers = true;
    // 0 (on) at the right end: the green fill runs up to the knob; off leaves the grey track.
    s.minValue = 1.0F;
    s.maxValue = 0.0F;
    s.colors.track = Color{150, 150, 160, 255};
    s.colors.fill = Color{64, 186, 100, 255};
    o.add<SliderMovement>().slider = &s;
    SceneObject& off = makeRect(parent, name + "Off", {at.x + 120.0F, at.y}, {76.0F, 40.0F}, Color{0, 0, 0, 24}, 20.0F);
    off.visual.text = "OFF";
    off.visual.textStyle = {24.0F, {140, 130, 120, 255}, Align::Center, Align::Center, true};
    // Lies exactly over the OFF badge and is created after it. Only this one is returned with the
    // slider, so showing or hiding it switches the visible word.
    SceneObject& on = makeRect(parent, std::move(onName), off.position, off.size,
                               Fill{{90, 206, 120, 255}, {46, 160, 84, 255}}, 20.0F);
    on.visual.text = "ON";
    on.visual.textStyle = {24.0F, kWhite, Align::Center, Align::Center, true};
    return {s, on};
}

TextField& makeTextField(Place in, std::string name, Vec2 at, Vec2 size, std::string placeholder) {
    auto& field = makeRect(in, std::move(name), at, size, kWhite, 20.0F).add<TextField>();
    field.placeholder = std::move(placeholder);
    return field;
}

SceneObject& makeStone(Place in, std::string name, Vec2 at, float radius, bool red) {
    SceneObject& o = makeDisc(in, std::move(name), at, 2.0F * radius, red ? kRed : kBlue);
    o.visual.shadow = Shadow{{0.0F, 5.0F}, 10.0F, {40, 20, 10, 120}};
    o.visual.outlineWidth = 2.0F;
    o.visual.outline = Color{255, 255, 255, 80};
    // A child of the stone, so it moves along with it. For radius 30 it is 12.6 across, 10.5 left
    // of and 11.4 above the centre.
    makeDisc(o, "Shine", {-radius * 0.35F, -radius * 0.38F}, radius * 0.42F, Color{255, 255, 255, 110});
    return o;
}

SceneObject& makeBackdropRoot(Runtime& runtime, std::string name, Color tint) {
    SceneObject& o = runtime.create(std::move(name));
    makeBackdrop(o, tint);
    // Starts hidden; the caller has to activate it to show the backdrop and whatever is built
    // under it.
    o.setActive(false);
    return o;
}

void BoardPicture::draw(Canvas& canvas, const Placement& at) const {
    const float k = at.scale.x;
    const Vec2 c = at.position;
    const float s = spacing * k;
    // Grid cells run from 0 to 6 both ways with (3, 3) on the object's position. At spacing 88 and
    // scale 1, cell (0, 0) lies 264 left of and above the centre.
    auto point = [&](int x, int y) {
        return Vec2{c.x + static_cast<float>(x - 3) * s, c.y + static_cast<float>(y - 3) * s};
    };
    const Color faded = ink.faded(at.alpha);
    if (tile) {
        // Three cells to the outer ring plus a margin of 0.75 make 7.5 spacings across, the size
        // makeBoard gives the object; change both together.
        const float half = 3.0F * s + 0.75F * s;
        canvas.fillRoundRect({c.x - half, c.y - half, 2 * half, 2 * half}, 0.5F * s,
                             Fill{kBoardTop.faded(at.alpha), kBoardBottom.faded(at.alpha)},
                             Shadow{{0.0F, 16.0F * k}, 40.0F * k, Color{0, 0, 0, 150}.faded(at.alpha)});
    }
    // The floor of 2 keeps the lines visible when the board is drawn very small.
    const float width = std::max(2.0F, lineWidth * k);
    // Nested squares from (0, 0)-(6, 6) through (1, 1)-(5, 5) to (2, 2)-(4, 4).
    for (int ring = 0; ring < 3; ++ring) {
        const Vec2 a = point(ring, ring);
        const Vec2 b = point(6 - ring, 6 - ring);
        canvas.strokeRoundRect({a.x, a.y, b.x - a.x, b.y - a.y}, cornerRadius, width, faded);
    }
    // The four connecting lines stop at the inner square, leaving the centre (3, 3) empty.
    canvas.line(point(3, 0), point(3, 2), width, faded);
    canvas.line(point(3, 4), point(3, 6), width, faded);
    canvas.line(point(0, 3), point(2, 3), width, faded);
    canvas.line(point(4, 3), point(6, 3), width, faded);
    if (!dots) return;
    for (int ring = 0; ring < 3; ++ring) {
        const int lo = ring;
        const int hi = 6 - ring;
        // Corners and side middles of one square, eight for each of three squares: the 24 points
        // of the game. For ring 1 they start (1, 1), (3, 1), (5, 1), (5, 3).
        for (const auto& [x, y] : std::array<std::pair<int, int>, 8>{
                 {{lo, lo}, {3, lo}, {hi, lo}, {hi, 3}, {hi, hi}, {3, hi}, {lo, hi}, {lo, 3}}})
            canvas.fillCircle(point(x, y), width * 1.5F, faded);
    }
}

SceneObject& makeBoard(Place in, std::string name, Vec2 at, float spacing, bool tile) {
    SceneObject& o = makeGroup(in, std::move(name), at, {7.5F * spacing, 7.5F * spacing});
    auto& b = o.add<BoardPicture>();
    b.spacing = spacing;
    b.lineWidth = spacing * 0.09F;
    b.tile = tile;
    return o;
}

}  // namespace mill::ui
