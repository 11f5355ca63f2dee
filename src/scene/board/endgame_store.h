// The Master level's endgame table for the game: read from the user's cache
// folder, or made and written there, on a thread of its own once a Master
// match is chosen, so that no move waits for it. Until it is ready the Master
// level plays on without it.
#pragma once

#include "ai/endgame_table.h"

namespace mill::EndgameStore {

// Starts reading or making the table, once a run.
void prepare();
// The table once it is ready (it then stays for the rest of the run), else null.
const ai::EndgameTable* tableIfReady();

}  // namespace mill::EndgameStore
