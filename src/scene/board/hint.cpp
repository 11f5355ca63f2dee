/*
 * Looks for a move on a worker thread and shows it with three rings. Ask rebuilds the positions
 * from the match record and starts the search; update polls done_, and Arrive joins the worker and
 * shows the answer if the record still has as many turns as when it was asked. found_ needs no
 * lock, because the worker writes it before done_ and it is read only after the join.
 */
#include "scene/board/hint.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "ai/master_player.h"
#include "ai/master_search.h"
#include "log/log.h"
#include "review/review.h"
#include "scene/board/endgame_store.h"
#include "scene/board/gamemanager.h"
#include "scene/board/match_record.h"
#include "scene/board/stone.h"
#include "scene/ui/object_helpers.h"

namespace mill {
namespace {

void place(const Ref<SceneObject>& ring, ai::PointIndex at, const std::array<Vec2, 24>& points) {
    SceneObject* o = ring.get();
    if (!o) return;
    o->setActive(at != ai::kNoPoint);
    if (at != ai::kNoPoint) o->position = points[at];
}

}  // namespace

void MoveRings::Show(const std::optional<ai::Turn>& turn, const std::array<Vec2, 24>& points) const {
    // With no turn, a default Turn stands in; its points must be kNoPoint for place to switch all
    // three rings off.
    const ai::Turn none{};
    const ai::Turn& shown = turn ? *turn : none;
    place(mover, shown.from, points);
    place(destination, shown.to, points);
    place(removal, shown.kill, points);
}

Hint::Hint(Gamemanager& match, MatchRecord& record, MoveRings rings, const std::array<Vec2, 24>& points)
    : match_(&match), record_(&record), rings_(std::move(rings)), points_(points) {}

// A std::thread destroyed while joinable ends the program, and the worker uses this object's
// members, so it must be joined first.
Hint::~Hint() { StopSearch(); }

bool Hint::Possible() const {
    const Gamemanager* match = match_.get();
    if (!match || !record_.get() || Thinking() || match->Online() || match->IsBoatPlayer() || match->Gameover())
        return false;
    if (match->State() != Gamemanager::IDLE || !match->Hasturn()) return false;
    if (match->Gamemode() == Gamemanager::PlayervsCPU && match->ActivePlayer() != 1) return false;
    return std::none_of(match->StoneContainer().begin(), match->StoneContainer().end(), [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && (s->StartMove || s->Isout || s->Removable());
    });
}

bool Hint::Ask() {
    const Gamemanager* match = match_.get();
    const MatchRecord* record = record_.get();
    if (!match || !record || !Possible()) return false;
    std::vector<ai::BoardState> positions;
    try {
        positions = review::replay(record->Notation());
    } catch (const review::IllegalMove& e) {
        log::error(std::string("Hint: the match record does not replay: ") + e.what());
        return false;
    }
    const ai::BoardState position = positions.back();
    // The match numbers its sides 1 and 0, the search 0 and 1, so active player 1 must meet side 0
    // here.
    if (position.side != (match->ActivePlayer() == 1 ? 0 : 1)) {
        log::error("Hint: the match record has the other side to move");
        return false;
    }
    std::vector<std::uint64_t> earlier;
    // Keys of the positions before the current one: with 5 positions, i runs from 0 to 3.
    for (std::size_t i = 0; i + 1 < positions.size(); ++i) earlier.push_back(positions[i].key);
    Hide();
    askedAt_ = record->Turns().size();
    // Both flags are cleared before the thread starts: a done_ left from the last search would
    // make update join at once and stall the frame, and a stop_ left set would reach the new
    // search.
    done_.store(false);
    stop_.store(false);
    worker_ = std::thread([this, position, earlier = std::move(earlier)] {
        std::optional<ai::Turn> best;
        // An exception leaving a thread function ends the program; caught here, it leaves best
        // empty and Arrive shows nothing.
        try {
            ai::MasterSearch search(EndgameStore::tableIfReady());
            ai::SearchLimits limits;
            limits.budget = ai::MasterPlayer::kBudget;
            limits.stop = &stop_;
            best = search.search(position, limits, earlier).best;
        } catch (const std::exception& e) {
            log::error(std::string("Hint: the search failed: ") + e.what());
        }
        found_ = best;
        done_.store(true);
    });
    return true;
}

bool Hint::Stale() const {
    const Gamemanager* match = match_.get();
    const MatchRecord* record = record_.get();
    return !match || !record || match->Gameover() || record->Turns().size() != askedAt_;
}

void Hint::Arrive() {
    worker_.join();
    if (!found_ || Stale()) return;
    rings_.Show(found_, points_);
    shown_ = ai::toNotation(*found_);
    if (Gamemanager* match = match_.get()) match->ShowNotice("Hint: " + shown_);
    ++taken_;
    setText(note, taken_ == 1 ? "1 hint taken" : std::to_string(taken_) + " hints taken");
    show(note, true);
}

void Hint::Hide() {
    rings_.Show(std::nullopt, points_);
    shown_.clear();
}

void Hint::StopSearch() {
    // The flag goes first, or the join could wait out the search's whole budget. A second call
    // finds no joinable thread and does nothing more.
    stop_.store(true);
    if (worker_.joinable()) worker_.join();
}

void Hint::update() {
    if (Thinking() && Stale()) stop_.store(true);  // the answer would come too late
    if (Thinking() && done_.load()) Arrive();
    if (!shown_.empty() && Stale()) Hide();
    if (Button* b = button.get()) b->interactable = Possible();
}

void Hint::onDestroy() { StopSearch(); }

}  // namespace mill
