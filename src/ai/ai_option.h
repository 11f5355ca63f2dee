// Options of one match against the computer: board variant, the computer's
// level, the two sides and who moves first. The human is white and starts.
#pragma once

#include "rules/player.h"
#include "rules/types.h"

namespace mill::ai {

class AIOption {
public:
    // White a human side, black a computer side at level d; white starts.
    AIOption(rules::MillVariant m, rules::Difficulties d);
    // The sides are linked by address, so options are never copied or moved.
    AIOption(const AIOption&) = delete;
    AIOption& operator=(const AIOption&) = delete;

    rules::Player& getPlayerWhite() { return playerWhite; }
    rules::Player& getPlayerBlack() { return playerBlack; }
    rules::GameColor getBotColor() const { return mBotColor; }
    void setBotColor(rules::GameColor color) { mBotColor = color; }
    rules::MillVariant getMillVariant() const { return mMillVariant; }
    void setMillVariant(rules::MillVariant variant) { mMillVariant = variant; }
    rules::Difficulties getDifficulties() const { return mDifficulties; }
    void setDifficulties(rules::Difficulties difficulties) { mDifficulties = difficulties; }

    // The side that moves first.
    rules::GameColor whoStarts = rules::GameColor::WHITE;
    rules::MillVariant mMillVariant;
    // The computer's level.
    rules::Difficulties mDifficulties;
    // The computer's colour (informational: the sides carry their roles).
    rules::GameColor mBotColor = rules::GameColor::BLACK;
    rules::Player playerWhite{rules::GameColor::WHITE};
    rules::Player playerBlack{rules::GameColor::BLACK};
};

}  // namespace mill::ai
