// A move of one side and the fixed-capacity list that move generation fills.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "rules/position.h"

namespace mill::rules {

// One move: a set (dest only), a slide or jump (src and dest), optionally with
// the removal of an opposing stone (kill); a removal-only move has only kill.
// Positions are shared references, never owned; generated moves point at the
// generating board's points and stay valid on any copy of it, since boards
// address points by coordinates.
class Move {
public:
    // The empty move (no positions).
    Move() = default;
    // Note the order: destination first.
    Move(const Position* dest, const Position* src, const Position* kill) : dest_(dest), src_(src), kill_(kill) {}

    const Position* getSrc() const { return src_; }
    const Position* getDest() const { return dest_; }
    const Position* getKill() const { return kill_; }
    double getEvaluation() const { return evaluation_; }
    void setEvaluation(double evaluation) { evaluation_ = evaluation; }

    // "src: " + src + " dest: " + dest + " kill: " + kill, a missing position as empty text.
    std::string ToString() const;
    // Same object, or src, dest and kill each both missing or Equals.
    bool Equals(const Move* o) const;
    // 31 * (31 * h(src) + h(dest)) + h(kill); h is the identity hash of a position, 0 when missing.
    std::int32_t GetHashCode() const;

private:
    const Position* dest_ = nullptr;
    const Position* src_ = nullptr;
    const Position* kill_ = nullptr;
    double evaluation_ = 0.0;
};

// The moves of one position, without heap use: a fixed buffer filled from its
// middle, removals pushed at the front and other moves at the back, so that
// iteration yields the generation order. Bounds (any board, any colours):
// at most 3 x 11 x 10 = 330 removal moves (three stones jumping to 10 or 11
// empty points, each closing a mill against 11 or 10 stones) and 63 others,
// for one generation per list.
class MoveList {
public:
    static constexpr std::size_t kMaxFront = 330;
    static constexpr std::size_t kMaxBack = 64;

    MoveList() = default;
    MoveList(const MoveList& other) { *this = other; }
    MoveList& operator=(const MoveList& other);

    void pushBack(const Move& move) { ::new (backSlot()) Move(move); }
    // Builds a move in place at the front or the back.
    void emplaceFront(const Position* dest, const Position* src, const Position* kill) {
        ::new (frontSlot()) Move(dest, src, kill);
    }
    void emplaceBack(const Position* dest, const Position* src, const Position* kill) {
        ::new (backSlot()) Move(dest, src, kill);
    }
    void clear() { first_ = last_ = kMaxFront; }

    Move* begin() { return data() + first_; }
    Move* end() { return data() + last_; }
    const Move* begin() const { return data() + first_; }
    const Move* end() const { return data() + last_; }
    std::size_t size() const { return last_ - first_; }
    bool empty() const { return first_ == last_; }
    Move& operator[](std::size_t i) { return begin()[i]; }
    const Move& operator[](std::size_t i) const { return begin()[i]; }

private:
    static constexpr std::size_t kCapacity = kMaxFront + kMaxBack;
    void* frontSlot() {
        assert(first_ > 0);
        return storage_ + --first_ * sizeof(Move);
    }
    void* backSlot() {
        assert(last_ < kCapacity);
        return storage_ + last_++ * sizeof(Move);
    }
    // The buffer is a byte array, in which the moves live as an implicitly created array.
    Move* data() { return reinterpret_cast<Move*>(storage_); }
    const Move* data() const { return reinterpret_cast<const Move*>(storage_); }

    alignas(Move) std::byte storage_[kCapacity * sizeof(Move)];
    std::size_t first_ = kMaxFront;
    std::size_t last_ = kMaxFront;
};

}  // namespace mill::rules
