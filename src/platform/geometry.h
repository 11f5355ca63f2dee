// Arithmetic on the logical-space vectors of canvas.h.
#pragma once

#include <cmath>

#include "platform/canvas.h"

namespace mill {

constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
constexpr Vec2 operator*(float k, Vec2 a) { return {a.x * k, a.y * k}; }
// Component-wise product (a position under a scale).
constexpr Vec2 scaled(Vec2 a, Vec2 s) { return {a.x * s.x, a.y * s.y}; }
inline float length(Vec2 a) { return std::hypot(a.x, a.y); }
inline float distance(Vec2 a, Vec2 b) { return length(a - b); }
// The point a fraction `t` of the way from `a` to `b`.
constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
constexpr float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Euler angles in degrees (x and y turn the picture out of the screen plane, z within it).
struct Vec3 {
    float x = 0.0F, y = 0.0F, z = 0.0F;
    friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)}; }

}  // namespace mill
