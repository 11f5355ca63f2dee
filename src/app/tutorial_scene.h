// Builds the tutorial scene ("Tutorial"): seven steps over a pictured board.
#pragma once

#include "platform/runtime.h"

namespace mill {

void buildTutorialScene(Runtime& runtime);

}  // namespace mill
