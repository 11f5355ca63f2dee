/*
 * Scores a position as a weighted difference of counts between the two sides. evaluate picks one
 * weight row from the position's phase and applies it to both sides' features, so the two are
 * compared on one scale.
 */
#include "ai/evaluation.h"

#include <bit>

namespace mill::ai {

using geometry::bit;

Phase phaseOf(const BoardState& state) {
    // Tested before the stone counts, because a side can have three stones on the board while it
    // still holds others in hand.
    if (!state.settingDone()) return Phase::Setting;
    if (state.count(0) == 3 || state.count(1) == 3) return Phase::Jumping;
    return Phase::Moving;
}

std::array<int, kFeatures> features(const BoardState& state, int side) {
    const std::size_t s = static_cast<std::size_t>(side);
    const PointSet own = state.stones[s];
    const PointSet theirs = state.stones[s ^ 1];
    const PointSet empty = state.empty();
    std::array<int, kFeatures> f{};
    f[kMaterial] = geometry::countPoints(own) + state.inHand[s];
    for (PointSet rest = own; rest != 0; rest &= rest - 1) {
        const auto point = static_cast<PointIndex>(std::countr_zero(rest));
        const PointSet free = geometry::kNeighborSets[point] & empty;
        f[kMobility] += geometry::countPoints(free);
        if (free == 0) ++f[kBlocked];
        // A stone of a closed mill that closes another by sliding to a free neighbour.
        if (geometry::closesMill(point, own)) {
            // The stone is taken off its point before the test; otherwise it would still count
            // towards a line through its new point. The break counts a stone once, however many of
            // its slides close a mill.
            for (PointSet to = free; to != 0; to &= to - 1)
                if (geometry::closesMill(static_cast<PointIndex>(std::countr_zero(to)), own & ~bit(point))) {
                    ++f[kDoubleMills];
                    break;
                }
        }
    }
    for (PointSet line : geometry::kLineSets) {
        const int mine = geometry::countPoints(own & line);
        if (mine == 3) ++f[kClosedMills];
        if (mine == 2 && (theirs & line) == 0) ++f[kOpenMills];
    }
    return f;
}

int evaluate(const BoardState& state, const Weights& weights) {
    const PhaseWeights& w = weights[static_cast<std::size_t>(phaseOf(state))];
    const auto mine = features(state, state.side);
    const auto theirs = features(state, state.side ^ 1);
    int score = 0;
    for (std::size_t i = 0; i < kFeatures; ++i) score += w[i] * (mine[i] - theirs[i]);
    return score;
}

}  // namespace mill::ai
