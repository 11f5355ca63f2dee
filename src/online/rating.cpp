/*
 * Fetches this player's rating from the server's leaderboard and puts it on two menu labels.
 * start() begins the read at once when the account details are already in, and otherwise leaves it
 * to SignedInEvent. Read() awaits the reply and passes the rating to Show(); a failed read is
 * logged and leaves the labels as they were.
 */
#include "online/rating.h"

#include <exception>
#include <string>

#include "log/log.h"
#include "scene/ui/object_helpers.h"

namespace mill {

PlayerRating::PlayerRating(Ref<SessionManager> session, Ref<MenuManager> menu)
    : session_(std::move(session)), menu_(std::move(menu)) {}

void PlayerRating::start() {
    SessionManager* session = session_.get();
    if (!session) return;
    if (session->IsDeatilsFetched()) {
        startRoutine(Read());
        return;
    }
    session->SignedInEvent.subscribe([this](const SignedIn&) { startRoutine(Read()); }, this);
}

void PlayerRating::onDestroy() {
    // The sign-in lambda holds `this`, so it must be dropped before this object goes.
    if (SessionManager* session = session_.get()) session->SignedInEvent.unsubscribeOwner(this);
}

// The player's own line of the leaderboard carries the rating.
Routine PlayerRating::Read() {
    const SessionManager* session = session_.get();
    if (!session || !session->sorvoClient || !session->session) co_return;
    Quorlane::Sorvo::Leaderboard board;
    try {
        auto read = session->sorvoClient->GetLeaderboard(session->session->AuthToken().value_or(""), 1);
        board = co_await read;
    } catch (const std::exception& e) {
        log::error(std::string("Rating: the server's leaderboard could not be read: ") + e.what());
        co_return;
    }
    if (board.status != 1 || !board.self) {
        log::error("Rating: the server's leaderboard has no line of this player: " + board.message.value_or(""));
        co_return;
    }
    Show(board.self->rating);
}

void PlayerRating::Show(std::int32_t rating) {
    // Kept before the menu is looked up, so the rating is recorded even when there is no menu to
    // show it.
    Rating = rating;
    MenuManager* menu = menu_.get();
    if (!menu) return;
    const std::string text = "Rating " + std::to_string(rating);
    for (const Ref<SceneObject>& label : {menu->Rating, menu->OnlineSelfRating}) {
        setText(label, text);
        show(label, true);
    }
}

}  // namespace mill
