/*
 * Computes one scale and one centred viewport when built, then converts points and rectangles with
 * them. A Letterbox does not follow its window, so a new one is needed after a resize.
 */
#include "platform/sdl/letterbox.h"

#include <algorithm>

namespace mill::sdl {

Letterbox::Letterbox(int pixelWidth, int pixelHeight) {
    // Sizes below 1 count as 1, which keeps the scale above zero for the division in toLogical.
    const auto width = static_cast<float>(std::max(pixelWidth, 1));
    const auto height = static_cast<float>(std::max(pixelHeight, 1));
    // The smaller ratio lets both sides fit; the other side has pixels left over, split evenly
    // into the bars.
    scale_ = std::min(width / kLogicalWidth, height / kLogicalHeight);
    const float w = kLogicalWidth * scale_;
    const float h = kLogicalHeight * scale_;
    viewport_ = {(width - w) / 2.0F, (height - h) / 2.0F, w, h};
}

Vec2 Letterbox::toPixels(Vec2 logical) const {
    return {viewport_.x + logical.x * scale_, viewport_.y + logical.y * scale_};
}

// Undoes toPixels: with the viewport at x = 100 and a scale of 0.5, logical 40 becomes pixel 120,
// and (120 - 100) / 0.5 gives 40 again. Points on the bars come out outside the logical space and
// are not clamped.
Vec2 Letterbox::toLogical(Vec2 pixels) const {
    return {(pixels.x - viewport_.x) / scale_, (pixels.y - viewport_.y) / scale_};
}

Rect Letterbox::toPixels(Rect logical) const {
    const Vec2 corner = toPixels(Vec2{logical.x, logical.y});
    return {corner.x, corner.y, logical.w * scale_, logical.h * scale_};
}

}  // namespace mill::sdl
