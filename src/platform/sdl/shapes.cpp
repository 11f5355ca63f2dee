/*
 * Turns circles, rounded rectangles, lines and textured quads into vertices and indices that wait
 * in one batch until flush() hands them to SDL_RenderGeometry. A shape is first described by an
 * outline function that yields its points for a given offset. fill() and stroke() choose the
 * offsets and their alphas, and addRings() evaluates the outline at each and joins neighbours with
 * triangles. The alpha falling to zero across the outer ring gives the smooth edge, so no
 * multisampling is needed.
 */
#include "platform/sdl/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace mill::sdl {

namespace {

// Largest distance, in pixels, between an arc and the chords that stand for it.
constexpr float kArcTolerance = 0.2F;

// Chords needed for an arc of `angle` radians at `radius` pixels.
int arcSegments(float radius, float angle) {
    // Keeps the acos argument below within 0..1 and avoids dividing by a zero radius.
    if (radius <= kArcTolerance) return 1;
    // A chord spanning the angle s strays from its arc by radius * (1 - cos(s / 2)); solving that
    // for the tolerance gives the step. At radius 10 the step is about 0.40 radians, so a full
    // circle takes 16 chords.
    const float step = 2.0F * std::acos(1.0F - kArcTolerance / radius);
    return std::clamp(static_cast<int>(std::ceil(angle / step)), 1, 128);
}

// Expects t within 0..1, which keeps the mix of two byte values inside a byte.
std::uint8_t channel(float from, float to, float t) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
}

// Alpha across a soft edge from its inside (t = 0) to its outside (t = 1).
float softEdge(float t) { return 1.0F - t * t * (3.0F - 2.0F * t); }

// The outline of a circle moved out by `offset`; `reach` is the largest offset used.
ShapeBatch::Outline circleOutline(Vec2 center, float radius, float reach) {
    // Fixed once for the largest radius, not per offset: addRings() pairs the points of
    // neighbouring rings by index, so each ring needs the same count.
    const int count = std::max(arcSegments(radius + reach, 2.0F * std::numbers::pi_v<float>), 12);
    return [=](float offset, std::vector<Vec2>& points) {
        const float r = std::max(radius + offset, 0.0F);
        for (int i = 0; i < count; ++i) {
            const float angle = 2.0F * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
            points.push_back({center.x + r * std::cos(angle), center.y + r * std::sin(angle)});
        }
    };
}

// The outline of a rounded rectangle moved out by `offset`: same corner centres,
// radius grown by the offset; past a sharp corner the corners move inwards.
ShapeBatch::Outline roundRectOutline(Rect box, float radius, float reach) {
    const float r = std::clamp(radius, 0.0F, std::min(box.w, box.h) / 2.0F);
    const int segments = arcSegments(r + reach, std::numbers::pi_v<float> / 2.0F);
    return [=](float offset, std::vector<Vec2>& points) {
        const float grown = r + offset;
        const float corner = std::max(grown, 0.0F);
        // With a sharp corner (r = 0) and an offset of -0.5 the arc radius stays 0 and the corner
        // centres move in by 0.5 instead. The cap stops opposite centres from crossing: a 10 by 4
        // box moves in by 2 at most and shrinks to a line.
        const float inset = std::min(std::max(-grown, 0.0F), std::min(box.w, box.h) / 2.0F - r);
        const float left = box.x + r + inset;
        const float right = box.x + box.w - r - inset;
        const float top = box.y + r + inset;
        const float bottom = box.y + box.h - r - inset;
        // Corners clockwise on screen (y down), starting with the bottom-right one.
        const Vec2 centers[4] = {{right, bottom}, {left, bottom}, {left, top}, {right, top}};
        for (int c = 0; c < 4; ++c) {
            // Both ends of the quarter arc are included, so a corner gives segments + 1 points and
            // the straight sides arise between the last point of one corner and the first of the
            // next.
            for (int i = 0; i <= segments; ++i) {
                const float angle = std::numbers::pi_v<float> / 2.0F *
                                    (static_cast<float>(c) + static_cast<float>(i) / static_cast<float>(segments));
                points.push_back({centers[c].x + corner * std::cos(angle), centers[c].y + corner * std::sin(angle)});
            }
        }
    };
}

}  // namespace

SDL_Color ShapeBatch::Gradient::at(float y, float alpha) const {
    // Without a height range (bottom not above top in value) t is 0 and the whole shape takes
    // fill.top; stroke() and line() rely on this for a flat colour.
    const float t = bottom > top ? std::clamp((y - top) / (bottom - top), 0.0F, 1.0F) : 0.0F;
    const Color& a = fill.top;
    const Color& b = fill.bottom;
    // The fill's own alpha is mixed first and then scaled by the ring's: from 200 to 100 at t =
    // 0.5 with a ring alpha of 0.5 gives 75.
    const float opacity = (static_cast<float>(a.a) + static_cast<float>(b.a - a.a) * t) * alpha;
    return {channel(a.r, b.r, t), channel(a.g, b.g, t), channel(a.b, b.b, t),
            static_cast<std::uint8_t>(std::lround(std::clamp(opacity, 0.0F, 255.0F)))};
}

void ShapeBatch::fillCircle(Vec2 center, float radius, const Gradient& gradient, float feather) {
    fill(circleOutline(center, radius, feather), center, gradient, feather);
}

void ShapeBatch::strokeCircle(Vec2 center, float radius, float width, Color color) {
    stroke(circleOutline(center, radius, width), width, color);
}

void ShapeBatch::fillRoundRect(Rect box, float radius, const Gradient& gradient, float feather) {
    fill(roundRectOutline(box, radius, feather), box.center(), gradient, feather);
}

void ShapeBatch::strokeRoundRect(Rect box, float radius, float width, Color color) {
    stroke(roundRectOutline(box, radius, width), width, color);
}

void ShapeBatch::line(Vec2 from, Vec2 to, float width, Color color) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::hypot(dx, dy);
    // Without a length there is no direction to divide out, so nothing is drawn.
    if (length <= 0.0F) return;
    const Vec2 along{dx / length, dy / length};
    const Vec2 across{-along.y, along.x};
    // A line thinner than a pixel is built one pixel wide and faded instead: a width of 0.25 gives
    // visible = 1 and a fade factor of 0.25.
    const float visible = std::max(width, 1.0F);
    const Color shown = color.faded(width / visible);
    const Vec2 center{(from.x + to.x) / 2.0F, (from.y + to.y) / 2.0F};
    const Outline outline = [=](float offset, std::vector<Vec2>& points) {
        const float halfLength = std::max(length / 2.0F + offset, 0.0F);
        const float halfWidth = std::max(visible / 2.0F + offset, 0.0F);
        // The signs walk the corners in the same turning order as the other outlines.
        for (const auto& [a, b] : {std::pair{1.0F, 1.0F}, {-1.0F, 1.0F}, {-1.0F, -1.0F}, {1.0F, -1.0F}}) {
            points.push_back({center.x + along.x * halfLength * a + across.x * halfWidth * b,
                              center.y + along.y * halfLength * a + across.y * halfWidth * b});
        }
    };
    fill(outline, center, Gradient{shown}, 1.0F);
}

// The rings straddle the true edge, from half the feather inside to half outside. The core is a
// fan of triangles from `center` to the innermost ring, so the centre must lie inside the outline,
// as it does for these convex shapes.
void ShapeBatch::fill(const Outline& outline, Vec2 center, const Gradient& gradient, float feather) {
    std::vector<Ring> rings;
    if (feather <= 1.5F) {
        rings = {{-feather / 2.0F, 1.0F}, {feather / 2.0F, 0.0F}};
    } else {
        constexpr int kSteps = 6;
        for (int i = 0; i <= kSteps; ++i) {
            // A feather of 12 gives offsets -6, -4, -2, 0, 2, 4 and 6, with alpha 0.5 on the true
            // edge; several rings are needed because colours are interpolated linearly between
            // vertices.
            const float t = static_cast<float>(i) / kSteps;
            rings.push_back({feather * (t - 0.5F), softEdge(t)});
        }
    }
    const int core = static_cast<int>(vertices_.size());
    vertices_.push_back({{center.x, center.y}, gradient.at(center.y, 1.0F), white_});
    addRings(outline, rings, gradient);
    // Points per ring, recovered from the vertices added after the centre: two rings of 16 add 32.
    // The innermost ring comes first, so it starts at core + 1.
    const int count =
        static_cast<int>(vertices_.size() - static_cast<std::size_t>(core) - 1) / static_cast<int>(rings.size());
    for (int i = 0; i < count; ++i) {
        indices_.insert(indices_.end(), {core, core + 1 + i, core + 1 + (i + 1) % count});
    }
}

void ShapeBatch::stroke(const Outline& outline, float width, Color color) {
    const float visible = std::max(width, 1.0F);
    const float half = visible / 2.0F;
    // A width of 3 gives offsets -2, -1, 1 and 2: full alpha between -1 and 1, fading out over one
    // pixel on both sides. There is no core, so the inside stays empty.
    addRings(outline, {{-half - 0.5F, 0.0F}, {-half + 0.5F, 1.0F}, {half - 0.5F, 1.0F}, {half + 0.5F, 0.0F}},
             Gradient{color.faded(width / visible)});
}

void ShapeBatch::addRings(const Outline& outline, const std::vector<Ring>& rings, const Gradient& gradient) {
    // Indices count from the start of the whole batch, so shapes already waiting in it must be
    // skipped.
    const int first = static_cast<int>(vertices_.size());
    int count = 0;
    for (const Ring& ring : rings) {
        points_.clear();
        outline(ring.offset, points_);
        count = static_cast<int>(points_.size());
        for (const Vec2& p : points_) {
            vertices_.push_back({{p.x, p.y}, gradient.at(p.y, ring.alpha), white_});
        }
    }
    for (int r = 0; r + 1 < static_cast<int>(rings.size()); ++r) {
        const int inner = first + r * count;
        const int outer = inner + count;
        for (int i = 0; i < count; ++i) {
            // The last point joins the first again, which closes the ring.
            const int next = (i + 1) % count;
            indices_.insert(indices_.end(),
                            {inner + i, outer + i, outer + next, inner + i, outer + next, inner + next});
        }
    }
}

void ShapeBatch::quad(const SDL_FRect& to, const SDL_FRect& from, SDL_Color color) {
    const int first = static_cast<int>(vertices_.size());
    vertices_.push_back({{to.x, to.y}, color, {from.x, from.y}});
    vertices_.push_back({{to.x + to.w, to.y}, color, {from.x + from.w, from.y}});
    vertices_.push_back({{to.x + to.w, to.y + to.h}, color, {from.x + from.w, from.y + from.h}});
    vertices_.push_back({{to.x, to.y + to.h}, color, {from.x, from.y + from.h}});
    indices_.insert(indices_.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

// A failed query counts as not being the software renderer.
bool isSoftwareRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && std::string_view(info.name) == "software";
}

void ShapeBatch::flush(SDL_Renderer* renderer, SDL_Texture* texture) {
    if (!indices_.empty()) {
        if (isSoftwareRenderer(renderer)) {
            // Half a pixel more makes its dropping of fractions the rounding a GPU's sampling gives.
            for (SDL_Vertex& v : vertices_) {
                v.position.x += 0.5F;
                v.position.y += 0.5F;
            }
        }
        SDL_RenderGeometry(renderer, texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                           static_cast<int>(indices_.size()));
    }
    vertices_.clear();
    indices_.clear();
}

}  // namespace mill::sdl
