/*
 * Keeps one side's state consistent: a refused argument is logged and thrown as
 * std::invalid_argument before the field changes, so the old value survives. Identity is the
 * colour alone, and both Equals and the hash rest on it, so equal players hash alike.
 */
#include "rules/player.h"

#include "log/log.h"

namespace mill::rules {
namespace {

[[noreturn]] void refuse(const std::string& message) {
    log::error(message);
    throw std::invalid_argument(message);
}

}  // namespace

Player::Player(GameColor color) : color_(color) {}

Player::Player(const Player& other)
    : setCount_(other.setCount_),
      color_(other.color_),
      difficulty_(other.difficulty_),
      otherPlayer_(other.otherPlayer_) {}

void Player::setHuman(bool flag, Difficulties difficulties) {
    isHuman_ = flag;
    difficulty_ = flag ? Difficulties::NONE : difficulties;
}

void Player::refuseSetCount() const {
    refuse("setSetCount: setCount of player: " + std::string(toString(color_)) + " may not be set below 0");
}

// Links one direction only, so the opponent needs its own call to point back. Null passes both
// checks and clears the link. The pointer is borrowed, not owned.
void Player::setOtherPlayer(Player* otherPlayer) {
    if (otherPlayer == this) refuse("setOtherPlayer: other player may not reference the same player");
    if (otherPlayer != nullptr && otherPlayer->color_ == color_)
        refuse("setOtherPlayer: other player may not have the same color");
    otherPlayer_ = otherPlayer;
}

bool Player::Equals(const Player* o) const { return o == this || (o != nullptr && o->color_ == color_); }

std::int32_t Player::GetHashCode() const { return static_cast<std::int32_t>(color_); }

std::string Player::ToString() const {
    return "Player " + std::string(toString(color_)) + " on " + std::string(toString(difficulty_));
}

}  // namespace mill::rules
