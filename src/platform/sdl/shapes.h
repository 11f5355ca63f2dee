// Anti-aliased convex shapes as triangles for SDL_RenderGeometry. Every shape is
// built in window pixels from rings of its outline pushed in or out: a solid
// core, then a feathered edge one pixel wide (or a wide soft edge for shadows).
// Shapes are batched with textured quads and drawn in one call on flush.
#pragma once

#include <SDL.h>

#include <functional>
#include <vector>

#include "platform/canvas.h"

namespace mill::sdl {

// Whether `renderer` is SDL's own software one: it drops the fraction of each
// vertex position and blends a batch's triangles one by one.
bool isSoftwareRenderer(SDL_Renderer* renderer);

class ShapeBatch {
public:
    // Writes the shape's outline moved outwards by `offset` (inwards when
    // negative); always the same number of points, clockwise on screen.
    using Outline = std::function<void(float offset, std::vector<Vec2>& points)>;

    // Colours by height: `fill.top` at `top`, `fill.bottom` at `bottom` (pixels).
    struct Gradient {
        Fill fill;
        float top = 0.0F, bottom = 0.0F;
        SDL_Color at(float y, float alpha) const;
    };

    // All sizes in window pixels; `feather` is the width of the soft edge.
    void fillCircle(Vec2 center, float radius, const Gradient& gradient, float feather = 1.0F);
    void strokeCircle(Vec2 center, float radius, float width, Color color);
    void fillRoundRect(Rect box, float radius, const Gradient& gradient, float feather = 1.0F);
    void strokeRoundRect(Rect box, float radius, float width, Color color);
    void line(Vec2 from, Vec2 to, float width, Color color);

    // A rectangle `to` (pixels) showing `from` (texture coordinates) multiplied by `color`.
    void quad(const SDL_FRect& to, const SDL_FRect& from, SDL_Color color);
    // Texture coordinates of a white texel, given to the vertices of shapes.
    void setWhite(SDL_FPoint white) { white_ = white; }

    bool empty() const { return indices_.empty(); }
    // Draws what was batched, in order, with `texture` (may be null), and empties the batch.
    void flush(SDL_Renderer* renderer, SDL_Texture* texture);

private:
    // One ring of the outline: its offset and the alpha there (0..1).
    struct Ring {
        float offset, alpha;
    };

    void fill(const Outline& outline, Vec2 center, const Gradient& gradient, float feather);
    void stroke(const Outline& outline, float width, Color color);
    // Adds the outline at each ring and joins neighbouring rings with quads.
    void addRings(const Outline& outline, const std::vector<Ring>& rings, const Gradient& gradient);

    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<Vec2> points_;
    SDL_FPoint white_{0.0F, 0.0F};
};

}  // namespace mill::sdl
