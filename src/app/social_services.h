// The social parts of the menu scene: the service stand-ins, the two
// sign-ins, the leaderboard, sharing and the rewarded advertisement, bound to
// the menu's buttons and panels.
#pragma once

#include "platform/runtime.h"
#include "scene/ui/menu_manager.h"

namespace mill {

struct OnlineServices;

// Builds them on a root "Social"; without `online` the sign-ins cannot link and the leaderboard has no probe.
void buildSocial(Runtime& runtime, MenuManager& menu, OnlineServices* online);

}  // namespace mill
