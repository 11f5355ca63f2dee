// The player's rating as the server keeps it (an Elo rating moved by every
// online match the server decided), on the menu's player card and its
// vs-world panel: read once the player is signed in, and again each time a
// menu opens in a signed-in run (a match may have moved it).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/object.h"
#include "platform/routine.h"
#include "scene/ui/menu_manager.h"
#include "session/session_manager.h"

namespace mill {

class PlayerRating final : public Behaviour {
public:
    PlayerRating(Ref<SessionManager> session, Ref<MenuManager> menu);

    // Reads the rating now when signed in, else once the sign-in ends.
    void start() override;
    void onDestroy() override;

    // The rating last read; none before the first answer.
    std::optional<std::int32_t> Rating;

private:
    Routine Read();
    void Show(std::int32_t rating);

    Ref<SessionManager> session_;
    Ref<MenuManager> menu_;
};

}  // namespace mill
