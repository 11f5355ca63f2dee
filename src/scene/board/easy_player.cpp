/*
 * Plays a side by weighted chance and simple line scans, without looking ahead. CPUTurn draws a
 * weight, CheckMode turns it into a strategy, and a strategy that finds nothing falls through in
 * one direction: closing a line, blocking the opponent, then any free point. Board state is read
 * from the manager, and each choice goes back to it as a request it may refuse. SetWeight and
 * SetFunctionProbabilty have to run before the first turn. Removal is a separate entry,
 * CPUKickDecesion, which works on a list given by its caller.
 */
#include "scene/board/easy_player.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "log/log.h"
#include "platform/random.h"
#include "scene/board/gamemanager.h"
#include "scene/board/point_data.h"
#include "scene/board/stone.h"

namespace mill {

namespace {

// A refusal is only logged. The callers do not try another choice, so the strategy ends there
// without a stone placed.
void logRefusal(const ActionResult& result) {
    if (!result) log::error("Easy player: its choice is refused: " + result.refusal);
}

}  // namespace

void EasyPlayer::SetStone(int side, PointData& to, bool sound) {
    logRefusal(manager_.RequestSet(side, to, Actor::Easy, sound));
}

void EasyPlayer::MoveStone(Stone& stone, PointData& to, bool sound) {
    logRefusal(manager_.RequestMove(stone, to, Actor::Easy, sound));
}

void EasyPlayer::RemoveStone(Stone& stone) { logRefusal(manager_.RequestRemoval(stone, Actor::Easy)); }

namespace {

// The stone of `side` standing on the point (or travelling to it), or null.
Stone* StoneOf(const PointData& point, int side) {
    Stone* stone = point.stone.get();
    return stone != nullptr && stone->StoneCode == side ? stone : nullptr;
}

}  // namespace

// --- Set-up

void EasyPlayer::SetWeight() {
    switch (manager_.Mode()) {
        case Gamemanager::Hard: Weight = HardWeight; break;
        case Gamemanager::Medium: Weight = MediumWeight; break;
        case Gamemanager::Easy: Weight = EasyWeight; break;
        // Any other mode leaves Weight and TotalWeight as they were; with a total of 0, CPUTurn
        // then logs and does nothing.
        default: return;
    }
    // Adds to the total, so TotalWeight has to be 0 beforehand to match the sum of Weight. A draw
    // beyond that sum makes WeightFor return -1.
    TotalWeight += std::accumulate(Weight.begin(), Weight.end(), 0);
}

// The keys are weights and lookup keys at once, so each must equal a value in its level's weight
// list and be unique within the level. Each level's keys add up to 100 and so read as rough
// percentages: 97 at Hard means that nearly every turn tries to close a line.
void EasyPlayer::SetFunctionProbabilty() {
    Easy = {{10, &EasyPlayer::StopFromMakingMile},
            {30, &EasyPlayer::TryToMakeMile},
            {60, &EasyPlayer::JustFindEmptyPlaceForStone}};
    Medium = {{5, &EasyPlayer::JustFindEmptyPlaceForStone},
              {15, &EasyPlayer::StopFromMakingMile},
              {80, &EasyPlayer::TryToMakeMile}};
    Hard = {{1, &EasyPlayer::JustFindEmptyPlaceForStone},
            {2, &EasyPlayer::StopFromMakingMile},
            {97, &EasyPlayer::TryToMakeMile}};
}

// --- The turn

void EasyPlayer::CPUTurn() {
    if (TotalWeight <= 0) {
        log::error("CPU turn: no strategy weights");
        return;
    }
    CheckMode(WeightFor(Random::range(0, TotalWeight)));
}

// Subtracts weights in order until the draw falls inside one. With weights 10, 30, 60 and r = 25,
// the 10 is too small and leaves 15, which 30 covers, so 30 is returned. The weight itself is
// returned, not its position, because CheckMode looks strategies up by it; -1 matches no key.
std::int32_t EasyPlayer::WeightFor(std::int32_t r) const {
    for (std::int32_t w : Weight) {
        if (w >= r) return w;
        r -= w;
    }
    return -1;
}

void EasyPlayer::CheckMode(std::int32_t Prob) {
    const auto& strategies = manager_.Mode() == Gamemanager::Hard     ? Hard
                             : manager_.Mode() == Gamemanager::Medium ? Medium
                                                                      : Easy;
    const auto found = strategies.find(Prob);
    if (found == strategies.end()) {
        log::error("CPU turn: no strategy for weight " + std::to_string(Prob) + " at level " +
                   std::to_string(manager_.Mode()));
        return;
    }
    (this->*found->second)();
}

// --- Strategies

void EasyPlayer::TryToMakeMile() { CheckForMileForamtion(manager_.ActivePlayer()); }

void EasyPlayer::StopFromMakingMile() { CheckForOpponenetMileForamtion(manager_.GetOpponentPlayerIndex()); }

void EasyPlayer::JustFindEmptyPlaceForStone() { CheckPossibleEmptyPos(); }

void EasyPlayer::StopFromMileFormation(int Player) { CheckForOpponenetMileForamtion(Player); }

// With one stone no line can be one short, so the scan is skipped in favour of blocking. In the
// moving phase a gap counts only if another stone of S can slide into it; otherwise the scan goes
// on with the next stone.
void EasyPlayer::CheckForMileForamtion(int S) {
    const int count = manager_.StoneCount(S);
    if (count == 0) {
        CheckPossibleEmptyPos();
        return;
    }
    if (count == 1) {
        CheckForOpponenetMileForamtion(manager_.Playersindex[static_cast<std::size_t>(S)]);
        return;
    }
    const bool setting = manager_.Moves() > 0;
    for (PointData* X : manager_.GetAllEnagedStonePoints(S)) {
        const auto line = manager_.Adjcent.at(X->PointIndex);
        // The horizontal line first; its vertical line is tried only when it offers no third point.
        PointData* P = manager_.CheckForHorizontalMile(S, line[0], line[1]);
        std::size_t partner = 0;
        if (P == nullptr) {
            P = manager_.CheckForVerticalmile(S, line[2], line[3]);
            partner = 2;
        }
        if (P == nullptr) continue;
        if (setting) {
            SetStone(manager_.ActivePlayer(), *P, false);
            return;
        }
        // `partner` selects the line being closed, seen from P: 0 for its horizontal mates, 2 for
        // its vertical ones. Those two points are left out of the search, since sliding one of
        // their stones into P would only move the gap along the same line.
        const auto own = manager_.Adjcent.at(P->PointIndex);
        if (Stone* T = CPUStoneisPresentOnMileAdjecentPoint(P, S, own[partner], own[partner + 1])) {
            MoveStone(*T, *P, false);
            return;
        }
    }
    CheckForOpponenetMileForamtion(manager_.Playersindex[static_cast<std::size_t>(S)]);
}

// O is the side to block, while the stone placed or moved belongs to the active player. When
// nothing can be blocked, the rest of the method improves the active player's own position.
void EasyPlayer::CheckForOpponenetMileForamtion(int O) {
    const int S = manager_.ActivePlayer();
    const bool setting = manager_.Moves() > 0;
    if (manager_.StoneCount(O) >= 2) {
        for (PointData* X : manager_.GetAllEnagedStonePoints(O)) {
            const auto line = manager_.Adjcent.at(X->PointIndex);
            PointData* P = manager_.CheckForHorizontalMile(O, line[0], line[1]);
            if (P == nullptr) P = manager_.CheckForVerticalmile(O, line[2], line[3]);
            if (P == nullptr) continue;
            if (setting) {
                SetStone(S, *P);
                return;
            }
            // Any adjacent own stone will do here, because the point only has to be occupied. If
            // none reaches it, O's next stone is tried.
            if (Stone* T = CPUStoneisPresentOnAdjecentPoint(P, S)) {
                MoveStone(*T, *P);
                return;
            }
        }
    }
    // A local list, because the random pickers below erase entries from it. CheckPossibleEmptyPos
    // fetches a fresh one.
    std::vector<PointData*> own = manager_.GetAllEnagedStonePoints(S);
    if (own.empty()) {
        CheckPossibleEmptyPos();
        return;
    }
    if (own.size() >= 2) {
        PointData* P = nullptr;
        if (!setting) {
            P = CheckForRandomMilePath(own);
            if (P == nullptr) P = CheckForRandomEmptyMilePosition(own);
            // The point may come from an empty line and have no own stone beside it, so a
            // neighbour is looked up before moving.
            Stone* T = P != nullptr ? CPUStoneisPresentOnAdjecentPoint(P, S) : nullptr;
            if (T != nullptr) {
                MoveStone(*T, *P);
                return;
            }
        } else {
            P = CheckGoldenPoints();
            if (P == nullptr) P = CheckForRandomEmptyMilePosition(own);
            if (P != nullptr) {
                SetStone(S, *P);
                return;
            }
        }
        CheckPossibleEmptyPos();
        return;
    }
    // A single own stone: in the moving phase nothing is done.
    if (!setting) return;
    PointData* Y = own.front();
    PointData* P = CheckGoldenPoints();
    if (P == nullptr) P = CPUPossibleMilePostions(Y);
    if (P == nullptr) P = CPUNineManPossibleMovablePostions(Y);
    if (P != nullptr)
        SetStone(S, *P);
    else
        CheckPossibleEmptyPos();
}

// The last resort of the other strategies; it calls none of them back, which is what ends the
// chain.
void EasyPlayer::CheckPossibleEmptyPos() {
    const int S = manager_.ActivePlayer();
    const bool setting = manager_.Moves() > 0;
    std::vector<PointData*> own = manager_.GetAllEnagedStonePoints(S);
    if (!own.empty() && !setting) {
        PointData* P = CheckForRandomEmptyPosition(own);
        // P was found from a randomly picked stone, but the one moved is P's first own neighbour
        // in table order, possibly a different stone. If no own stone has a free neighbour, no
        // request is made.
        if (Stone* T = P != nullptr ? CPUStoneisPresentOnAdjecentPoint(P, S) : nullptr) MoveStone(*T, *P);
        return;
    }
    if (!setting) return;  // the moving phase never sets a stone from the reserve
    if (!own.empty()) {
        PointData* P = CheckGoldenPoints();
        if (P == nullptr) P = CheckForRandomEmptyPosition(own);
        if (P != nullptr) {
            SetStone(S, *P);
            return;
        }
    }
    // Reached without own stones, or when neither a golden point nor a free neighbour of an own
    // stone was found. Starting from all 24 points widens the search to the whole board.
    PointData* P = CheckGoldenPoints();
    if (P == nullptr) {
        std::vector<PointData*> all;
        all.reserve(24);
        for (int i = 0; i < 24; ++i) all.push_back(&manager_.Point(i));
        P = CheckForRandomEmptyPosition(all);
    }
    if (P != nullptr && P->Empty()) SetStone(S, *P);
}

bool EasyPlayer::BothEmpty(int a, int b) const { return manager_.Point(a).Empty() && manager_.Point(b).Empty(); }

// --- Removal

void EasyPlayer::CPUKickDecesion(std::vector<PointData*> KicablePostion, int Player) {
    // Looks first for a pair of Player's stones whose third point is empty, horizontal before
    // vertical, and the first hit in list order wins. Only without such a pair is a stone drawn at
    // random.
    for (PointData* K : KicablePostion) {
        const auto line = manager_.Adjcent.at(K->PointIndex);
        Stone* stone = GetKicedStone(K, &manager_.Point(line[0]), &manager_.Point(line[1]), Player, KicablePostion);
        if (stone == nullptr)
            stone = GetKicedStone(K, &manager_.Point(line[2]), &manager_.Point(line[3]), Player, KicablePostion);
        if (stone != nullptr) {
            RemoveStone(*stone);
            return;
        }
    }
    if (KicablePostion.empty()) return;
    // The draw indexes the list, so its upper bound must be exclusive and the empty list has to be
    // ruled out first.
    const auto pick = static_cast<std::size_t>(Random::range(0, static_cast<int>(KicablePostion.size())));
    if (Stone* stone = KicablePostion[pick]->stone.get()) RemoveStone(*stone);
}

// Takes the partner stone of the threatened line if the list allows its removal, else K's own.
// With P1 held by H, P2 empty and P1 not in the list, the result is K's stone.
Stone* EasyPlayer::GetKicedStone(PointData* K, PointData* P1, PointData* P2, int H,
                                 const std::vector<PointData*>& list) {
    const auto removable = [&list](PointData* p) { return std::find(list.begin(), list.end(), p) != list.end(); };
    if (StoneOf(*P1, H) != nullptr && P2->Empty()) return (removable(P1) ? P1 : K)->stone.get();
    if (StoneOf(*P2, H) != nullptr && P1->Empty()) return (removable(P2) ? P2 : K)->stone.get();
    return nullptr;
}

// --- Scan helpers

PointData* EasyPlayer::CheckGoldenPoints() {
    const int S = manager_.ActivePlayer();
    // An own inner point leads to a free golden point listed for it, a free inner point is taken
    // itself, and one held by the opponent is passed over. Whatever is returned is empty, so
    // callers can set on it directly.
    for (int I : manager_.InnerCirclePoints) {
        PointData& inner = manager_.Point(I);
        if (StoneOf(inner, S) != nullptr) {
            if (!IsGoldenCirclePossible(I)) continue;
            if (PointData* G = GetAadjecentGoldenEmptyPoints(manager_.GoldenPointsDict.at(I))) return G;
        } else if (inner.Empty() && IsGoldenCirclePossible(I)) {
            return &inner;
        }
    }
    return nullptr;
}

bool EasyPlayer::IsGoldenCirclePossible(int I) {
    const int O = manager_.GetOpponentPlayerIndex();
    const auto& golden = manager_.GoldenPointsDict.at(I);
    return std::none_of(golden.begin(), golden.end(), [&](int g) { return StoneOf(manager_.Point(g), O) != nullptr; });
}

// Only entries 0 and 2 are offered, in that order, so G needs at least three entries.
PointData* EasyPlayer::GetAadjecentGoldenEmptyPoints(std::span<const std::int32_t> G) {
    for (std::size_t entry : {0U, 2U})
        if (PointData& point = manager_.Point(G[entry]); point.Empty()) return &point;
    return nullptr;
}

PointData* EasyPlayer::CPUNineManPossibleMovablePostions(PointData* P) {
    for (int n : manager_.AdjecentMoveablePositions.at(P->PointIndex))
        if (PointData& point = manager_.Point(n); point.Empty()) return &point;
    return nullptr;
}

PointData* EasyPlayer::CPUPossibleMilePostions(PointData* P) {
    // The first two entries are the horizontal line mates, the last two the vertical ones. A line
    // qualifies only with both mates empty, and the mate returned is not tested for being next to
    // P.
    const auto line = manager_.Adjcent.at(P->PointIndex);
    if (BothEmpty(line[0], line[1])) return &manager_.Point(line[0]);
    if (BothEmpty(line[2], line[3])) return &manager_.Point(line[2]);
    return nullptr;
}

namespace {

// A random pick's `first` result; while there is none, picks again with `later`,
// dropping each later pick that has none too.
template <class First, class Later>
PointData* RandomPick(std::vector<PointData*>& list, First first, Later later) {
    if (list.empty()) return nullptr;
    const auto pick = [&list] { return static_cast<std::size_t>(Random::range(0, static_cast<int>(list.size()))); };
    // A failed first pick stays in the list, since `later` may test something else and still
    // succeed on it. Each failed later pick shortens the list, so the loop ends, at worst with
    // null and the caller's list emptied.
    PointData* found = first(list[pick()]);
    while (found == nullptr && !list.empty()) {
        const std::size_t i = pick();
        found = later(list[i]);
        if (found == nullptr) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return found;
}

}  // namespace

PointData* EasyPlayer::CheckForRandomEmptyPosition(std::vector<PointData*>& list) {
    const auto empty = [this](PointData* p) { return CPUNineManPossibleMovablePostions(p); };
    return RandomPick(list, empty, empty);
}

// The first pick asks for any free neighbour; only the later ones ask for a line with both other
// points empty.
PointData* EasyPlayer::CheckForRandomEmptyMilePosition(std::vector<PointData*>& list) {
    return RandomPick(
        list, [this](PointData* p) { return CPUNineManPossibleMovablePostions(p); },
        [this](PointData* p) { return CPUPossibleMilePostions(p); });
}

PointData* EasyPlayer::CheckForRandomMilePath(const std::vector<PointData*>& list) {
    for (PointData* X : list)
        if (PointData* P = FindMileMakingPath(X)) return P;
    return nullptr;
}

PointData* EasyPlayer::FindMileMakingPath(PointData* X) {
    const auto line = manager_.Adjcent.at(X->PointIndex);
    // The vertical pair is considered only when the horizontal one is not wholly empty. Both
    // points of the chosen pair need an own stone beside them, and then chance decides which is
    // filled first.
    std::size_t pair = 0;
    if (!BothEmpty(line[0], line[1])) {
        if (!BothEmpty(line[2], line[3])) return nullptr;
        pair = 2;
    }
    PointData* first = &manager_.Point(line[pair]);
    PointData* second = &manager_.Point(line[pair + 1]);
    if (StonePresentAtFirstPoint(first) == nullptr || StonePresentAtSecondPoint(second) == nullptr) return nullptr;
    return ClockRandom().next(0, 2) == 0 ? first : second;
}

Stone* EasyPlayer::StonePresentAtFirstPoint(PointData* First) {
    return CPUStoneisPresentOnAdjecentPoint(First, manager_.ActivePlayer());
}

Stone* EasyPlayer::StonePresentAtSecondPoint(PointData* Second) {
    return CPUStoneisPresentOnAdjecentPoint(Second, manager_.ActivePlayer());
}

// The first match in table order wins, so the choice among several neighbouring stones is fixed,
// not random.
Stone* EasyPlayer::CPUStoneisPresentOnAdjecentPoint(PointData* P, int side) {
    for (int n : manager_.AdjecentMoveablePositions.at(P->PointIndex))
        if (Stone* stone = StoneOf(manager_.Point(n), side)) return stone;
    return nullptr;
}

Stone* EasyPlayer::CPUStoneisPresentOnMileAdjecentPoint(PointData* P, int side, int i1, int i2) {
    for (int n : manager_.AdjecentMoveablePositions.at(P->PointIndex)) {
        if (n == i1 || n == i2) continue;
        if (Stone* stone = StoneOf(manager_.Point(n), side)) return stone;
    }
    return nullptr;
}

}  // namespace mill
