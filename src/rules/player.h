// One side of a game: its colour, stones still to set, level and opponent.
#pragma once

#include <cstdint>
#include <string>

#include "rules/types.h"

namespace mill::rules {

class Player {
public:
    // setCount 0, difficulty NONE, not human, no other player.
    explicit Player(GameColor color);
    // Copies setCount, color, difficulty and the link to the same other player; isHuman stays false.
    Player(const Player& other);
    Player& operator=(const Player&) = delete;

    // isHuman = flag; difficulty NONE for a human, otherwise `difficulties`.
    void setHuman(bool flag, Difficulties difficulties);
    // Refuses (log + std::invalid_argument) a value below 0 and keeps the old count.
    void setSetCount(std::int32_t setCount) {
        if (setCount < 0) [[unlikely]]
            refuseSetCount();
        setCount_ = setCount;
    }
    // Refuses this same object, then a player of the same colour.
    void setOtherPlayer(Player* otherPlayer);
    void setDifficulty(Difficulties difficulty) { difficulty_ = difficulty; }

    bool isHuman() const { return isHuman_; }
    std::int32_t getSetCount() const { return setCount_; }
    Player* getOtherPlayer() const { return otherPlayer_; }
    GameColor getColor() const { return color_; }
    Difficulties getDifficulty() const { return difficulty_; }

    // Same object, or a player of the same colour; false for null.
    bool Equals(const Player* o) const;
    // The colour's value.
    std::int32_t GetHashCode() const;
    // "Player " + colour + " on " + difficulty, e.g. "Player BLACK on HARDEST".
    std::string ToString() const;

private:
    [[noreturn]] void refuseSetCount() const;

    bool isHuman_ = false;
    std::int32_t setCount_ = 0;
    GameColor color_;
    Difficulties difficulty_ = Difficulties::NONE;
    Player* otherPlayer_ = nullptr;
};

}  // namespace mill::rules
