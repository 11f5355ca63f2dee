/*
 * Gives both sides their roles, passing the level to black besides storing it.
 */
#include "ai/ai_option.h"

namespace mill::ai {

using rules::Difficulties;

AIOption::AIOption(rules::MillVariant m, rules::Difficulties d) : mMillVariant(m), mDifficulties(d) {
    playerWhite.setHuman(true, Difficulties::EASIER);
    playerBlack.setHuman(false, d);
}

}  // namespace mill::ai
