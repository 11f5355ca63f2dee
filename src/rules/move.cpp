/*
 * Gives moves their text, equality and hash, and copies move lists; the helpers accept missing
 * positions, so the Move methods pass their pointers on unchecked.
 */
#include "rules/move.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace mill::rules {
namespace {

std::string text(const Position* pos) { return pos ? pos->ToString() : std::string(); }

bool samePosition(const Position* a, const Position* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->Equals(b);
}

std::uint32_t identityHash(const Position* pos) {
    return pos ? static_cast<std::uint32_t>(std::hash<const Position*>{}(pos)) : 0u;
}

}  // namespace

std::string Move::ToString() const { return "src: " + text(src_) + " dest: " + text(dest_) + " kill: " + text(kill_); }

bool Move::Equals(const Move* o) const {
    if (o == this) return true;
    if (o == nullptr) return false;
    return samePosition(src_, o->src_) && samePosition(dest_, o->dest_) && samePosition(kill_, o->kill_);
}

std::int32_t Move::GetHashCode() const {
    // Unsigned arithmetic lets the products wrap around, where signed overflow would be undefined.
    const std::uint32_t h = 31u * (31u * identityHash(src_) + identityHash(dest_)) + identityHash(kill_);
    return static_cast<std::int32_t>(h);
}

MoveList& MoveList::operator=(const MoveList& other) {
    if (this == &other) return *this;
    first_ = other.first_;
    last_ = other.last_;
    // Copies just the used slots, to the same offsets, so both ends keep their room: with first_
    // 328 and last_ 332, slots 328 to 331 are written.
    std::uninitialized_copy(other.begin(), other.end(), data() + first_);
    return *this;
}

}  // namespace mill::rules
