/*
 * Builds the key table on the first call of keys() by drawing every word from one running
 * generator.
 */
#include "ai/zobrist.h"

namespace mill::ai::zobrist {
namespace {

Keys makeKeys() {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    // The draw order fixes the values: swapping these loops or drawing in between changes every
    // later key.
    Keys keys{};
    for (auto& side : keys.stone)
        for (auto& key : side) key = next();
    for (auto& side : keys.inHand)
        for (auto& key : side) key = next();
    keys.blackToMove = next();
    return keys;
}

}  // namespace

const Keys& keys() {
    static const Keys table = makeKeys();
    return table;
}

}  // namespace mill::ai::zobrist
