// Fixed geometry of the 24-point board: points in board order, the index of a
// grid cell, neighbours, the 16 lines and mill queries over whole sets of
// points. Board order is row-major (row 0 first, increasing x within a row); a
// point's index is its place in it and its bit in a PointSet.
#pragma once

#include <array>
#include <cstdint>

namespace mill::rules::geometry {

using PointIndex = std::uint8_t;
// One bit per point, bit i = point i in board order.
using PointSet = std::uint32_t;

struct Coord {
    std::int32_t x;
    std::int32_t y;
};

inline constexpr std::int32_t kLength = 7;
inline constexpr PointIndex kPointCount = 24;
// Index of a grid cell that holds no point (and of a missing neighbour).
inline constexpr PointIndex kNoPoint = 24;
inline constexpr PointSet kAllPoints = (PointSet{1} << kPointCount) - 1;

// Neighbour slots, in the order the board lists them.
enum Direction : std::uint8_t { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };

constexpr PointSet bit(PointIndex point) { return PointSet{1} << point; }

// The 24 points in board order.
inline constexpr std::array<Coord, kPointCount> kCoords{{
    {0, 0}, {3, 0}, {6, 0}, {1, 1}, {3, 1}, {5, 1}, {2, 2}, {3, 2}, {4, 2}, {0, 3}, {1, 3}, {2, 3},
    {4, 3}, {5, 3}, {6, 3}, {2, 4}, {3, 4}, {4, 4}, {1, 5}, {3, 5}, {5, 5}, {0, 6}, {3, 6}, {6, 6},
}};

// The 16 lines as coordinates, each from its first point to its last:
// 8 horizontal (left to right), then 8 vertical (top to bottom).
inline constexpr std::array<std::array<Coord, 3>, 16> kLineCoords{{
    {{{0, 0}, {3, 0}, {6, 0}}},
    {{{1, 1}, {3, 1}, {5, 1}}},
    {{{2, 2}, {3, 2}, {4, 2}}},
    {{{0, 3}, {1, 3}, {2, 3}}},
    {{{4, 3}, {5, 3}, {6, 3}}},
    {{{2, 4}, {3, 4}, {4, 4}}},
    {{{1, 5}, {3, 5}, {5, 5}}},
    {{{0, 6}, {3, 6}, {6, 6}}},
    {{{0, 0}, {0, 3}, {0, 6}}},
    {{{1, 1}, {1, 3}, {1, 5}}},
    {{{2, 2}, {2, 3}, {2, 4}}},
    {{{3, 0}, {3, 1}, {3, 2}}},
    {{{3, 4}, {3, 5}, {3, 6}}},
    {{{4, 2}, {4, 3}, {4, 4}}},
    {{{5, 1}, {5, 3}, {5, 5}}},
    {{{6, 0}, {6, 3}, {6, 6}}},
}};
inline constexpr std::size_t kHorizontalLines = 8;

namespace detail {

constexpr auto makeIndexAt() {
    std::array<std::array<PointIndex, kLength>, kLength> table{};
    for (auto& row : table) row.fill(kNoPoint);
    for (PointIndex i = 0; i < kPointCount; ++i)
        table[static_cast<std::size_t>(kCoords[i].y)][static_cast<std::size_t>(kCoords[i].x)] = i;
    return table;
}
inline constexpr auto kIndexAt = makeIndexAt();

}  // namespace detail

// Index of the point at (x, y), kNoPoint for a cell without one or outside the grid.
constexpr PointIndex indexAt(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= kLength || y >= kLength) return kNoPoint;
    return detail::kIndexAt[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

namespace detail {

constexpr auto makeLines() {
    std::array<std::array<PointIndex, 3>, 16> lines{};
    for (std::size_t l = 0; l < lines.size(); ++l)
        for (std::size_t k = 0; k < 3; ++k) lines[l][k] = indexAt(kLineCoords[l][k].x, kLineCoords[l][k].y);
    return lines;
}

}  // namespace detail

// The 16 lines as point indexes, in the order of kLineCoords.
inline constexpr auto kLines = detail::makeLines();

namespace detail {

constexpr auto makeNeighbors() {
    std::array<std::array<PointIndex, 4>, kPointCount> neighbors{};
    for (auto& n : neighbors) n.fill(kNoPoint);
    for (std::size_t l = 0; l < kLines.size(); ++l) {
        const bool horizontal = l < kHorizontalLines;
        const Direction back = horizontal ? kLeft : kUp;
        const Direction ahead = horizontal ? kRight : kDown;
        for (std::size_t k = 0; k + 1 < 3; ++k) {
            neighbors[kLines[l][k]][ahead] = kLines[l][k + 1];
            neighbors[kLines[l][k + 1]][back] = kLines[l][k];
        }
    }
    return neighbors;
}

// For each point, the other two points of each of its two lines (horizontal first).
constexpr auto makeLineMates() {
    std::array<std::array<PointSet, 2>, kPointCount> mates{};
    for (std::size_t l = 0; l < kLines.size(); ++l) {
        const PointSet line = bit(kLines[l][0]) | bit(kLines[l][1]) | bit(kLines[l][2]);
        const std::size_t slot = l < kHorizontalLines ? 0 : 1;
        for (PointIndex p : kLines[l]) mates[p][slot] = line & ~bit(p);
    }
    return mates;
}

constexpr auto makeNeighborSets(const std::array<std::array<PointIndex, 4>, kPointCount>& neighbors) {
    std::array<PointSet, kPointCount> sets{};
    for (std::size_t p = 0; p < kPointCount; ++p)
        for (PointIndex n : neighbors[p])
            if (n != kNoPoint) sets[p] |= bit(n);
    return sets;
}

}  // namespace detail

namespace detail {

constexpr auto makeLineSets() {
    std::array<PointSet, 16> sets{};
    for (std::size_t l = 0; l < kLines.size(); ++l) sets[l] = bit(kLines[l][0]) | bit(kLines[l][1]) | bit(kLines[l][2]);
    return sets;
}

}  // namespace detail

// The points of each line, in the order of kLineCoords.
inline constexpr auto kLineSets = detail::makeLineSets();
// Neighbour of each point by Direction, kNoPoint where there is none.
inline constexpr auto kNeighbors = detail::makeNeighbors();
// The other two points of the horizontal [0] and the vertical [1] line through each point.
inline constexpr auto kLineMates = detail::makeLineMates();
// All neighbours of each point.
inline constexpr auto kNeighborSets = detail::makeNeighborSets(kNeighbors);

namespace detail {

constexpr auto makeSlideOrder() {
    std::array<std::array<PointIndex, 4>, kPointCount> order{};
    for (std::size_t p = 0; p < kPointCount; ++p)
        order[p] = {kNeighbors[p][kUp], kNeighbors[p][kDown], kNeighbors[p][kRight], kNeighbors[p][kLeft]};
    return order;
}

}  // namespace detail

// Neighbours of each point in the order slides are generated: up, down, right, left.
inline constexpr auto kSlideOrder = detail::makeSlideOrder();

// Number of points in `set`. Written out because std::popcount becomes a
// library call on x86-64 builds without the POPCNT instruction.
constexpr int countPoints(PointSet set) {
    set = set - ((set >> 1) & 0x55555555u);
    set = (set & 0x33333333u) + ((set >> 2) & 0x33333333u);
    return static_cast<int>((((set + (set >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// Whether `stones` holds the other two points of a line through `point`.
constexpr bool closesMill(PointIndex point, PointSet stones) {
    const auto& mates = kLineMates[point];
    return (stones & mates[0]) == mates[0] || (stones & mates[1]) == mates[1];
}

// Whole sets at once. The rows of the board are its horizontal lines and lie
// in board order as consecutive triples (points 3k, 3k + 1, 3k + 2), so shifts
// by one point move along them; mirrored on its diagonal, the board turns its
// columns into rows.

// The first, middle and last point of every row.
inline constexpr PointSet kRowFirsts = 0x249249u;
inline constexpr PointSet kRowMiddles = kRowFirsts << 1;
inline constexpr PointSet kRowLasts = kRowFirsts << 2;

namespace detail {

constexpr bool rowsAreTriples() {
    for (std::size_t l = 0; l < kHorizontalLines; ++l)
        if (kLineSets[l] != PointSet{7} << (3 * l)) return false;
    return true;
}
static_assert(rowsAreTriples());

// The mirror image of each byte of a PointSet.
constexpr auto makeMirrorBytes() {
    std::array<std::array<PointSet, 256>, 3> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        for (std::size_t value = 0; value < 256; ++value)
            for (std::size_t b = 0; b < 8; ++b)
                if ((value >> b & 1u) != 0) {
                    const Coord c = kCoords[byte * 8 + b];
                    table[byte][value] |= bit(indexAt(c.y, c.x));
                }
    return table;
}
inline constexpr auto kMirrorBytes = makeMirrorBytes();

}  // namespace detail

// `set` mirrored on the diagonal from (0,0) to (6,6): the point at (x, y) goes
// to (y, x), so columns become rows and rows columns.
constexpr PointSet mirrored(PointSet set) {
    return detail::kMirrorBytes[0][set & 0xFFu] | detail::kMirrorBytes[1][(set >> 8) & 0xFFu] |
           detail::kMirrorBytes[2][(set >> 16) & 0xFFu];
}

// The points whose row holds `stones` on its other two points.
constexpr PointSet rowClosingPoints(PointSet stones) {
    return (kRowFirsts & (stones >> 1) & (stones >> 2)) | (kRowMiddles & (stones << 1) & (stones >> 1)) |
           (kRowLasts & (stones << 1) & (stones << 2));
}

// The points whose column holds `stones` on its other two points.
constexpr PointSet columnClosingPoints(PointSet stones) { return mirrored(rowClosingPoints(mirrored(stones))); }

// Every point for which closesMill(point, stones) holds.
constexpr PointSet closingPoints(PointSet stones) { return rowClosingPoints(stones) | columnClosingPoints(stones); }

// How many slides along the rows take a stone of `stones` to a point of `targets`.
constexpr int rowSlides(PointSet stones, PointSet targets) {
    return countPoints((stones << 1) & ~kRowFirsts & targets) + countPoints((stones >> 1) & ~kRowLasts & targets);
}

}  // namespace mill::rules::geometry
