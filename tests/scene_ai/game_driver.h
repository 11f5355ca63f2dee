// Plays the headless game scene against the computer: the human side (red)
// taps random legal actions, the computer plays its own. Every quiet frame
// (nothing travels, nobody computes) the rules-engine board is compared with
// the screen; each computer move and each removal is checked as it happens.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scene/board/board_numbering.h"
#include "scene/board/rules_engine_controller.h"
#include "scene_board/game_scene_fixture.h"

namespace mill::test {

// What one game showed.
struct GameRecord {
    bool over = false;      // ended by a result (removal, blockade or time-out)
    bool timedOut = false;  // the result came from the turn timer
    bool blocked = false;   // the side to move could not move
    int humanActions = 0;
    int computerMoves = 0;
    int computerSlides = 0;
    int humanRemovals = 0;
    int computerRemovals = 0;
    std::vector<std::string> faults;  // empty for a sound game
};

class GameDriver {
public:
    // Actions of the human side after which a game counts as finished without a result.
    static constexpr int kMaxHumanActions = 150;

    GameDriver(GameSceneFixture& game, std::uint32_t seed) : game_(game), random_(seed) {}

    Gamemanager& manager() const { return game_.manager(); }
    // The rules-engine controller when it plays, else null.
    AI* ai() const { return manager().RulesEnginePlays() ? manager().mAI.get() : nullptr; }
    bool engine() const { return ai() != nullptr; }
    bool computing() const {
        const AI* a = ai();
        return a != nullptr && a->isComputing();
    }
    // The board's points, each alive.
    std::vector<PointData*> points() const {
        std::vector<PointData*> out;
        for (const auto& ref : manager().Points())
            if (PointData* p = ref.get()) out.push_back(p);
        return out;
    }
    // The board's points by grid cell.
    PointsByGrid grid() const {
        PointsByGrid byCell;
        for (PointData* p : points()) byCell.Add(*p);
        return byCell;
    }
    static bool shown(const Ref<SceneObject>& object) {
        const SceneObject* o = object.get();
        return o != nullptr && o->activeSelf();
    }
    // The stone standing on p when it is of `side`, else null.
    static Stone* standing(const PointData& p, int side) {
        Stone* s = p.IsTaken ? p.stone.get() : nullptr;
        return s != nullptr && s->StoneCode == side ? s : nullptr;
    }

    // A search that takes longer than this is stuck.
    static constexpr std::chrono::seconds kSearchLimit{60};

    // One frame. While the search runs, real time passes instead of game time,
    // so a fast headless loop never runs the turn timer out on a computation.
    // Throws when the search has not finished within kSearchLimit.
    void step() {
        if (const AI* a = ai()) {
            const auto deadline = std::chrono::steady_clock::now() + kSearchLimit;
            while (a->isComputing() && !a->IsThreadComplete.load()) {
                if (std::chrono::steady_clock::now() > deadline)
                    throw std::runtime_error("the computer's search did not finish within " +
                                             std::to_string(kSearchLimit.count()) + " s");
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
        game_.app.step();
    }

    // Steps until the waiting step has applied the computation in progress; whether it has.
    bool stepUntilApplied(int maxFrames = 1000) {
        for (int i = 0; i < maxFrames && computing(); ++i) step();
        return !computing();
    }

    // Where the rules-engine board and the screen differ ("" when they agree).
    std::string boardDifference() const {
        const AI* a = ai();
        if (a == nullptr || !a->field) return {};
        std::string diff;
        for (const PointData* point : points()) {
            const PointData& p = *point;
            const rules::GameColor board = a->field->getColorAt(p.x, p.y);
            if (screenColor(p) != board)
                diff += "point " + std::to_string(p.PointIndex) + " shows " + name(screenColor(p)) + ", board has " +
                        name(board) + "; ";
        }
        return diff;
    }

    // The computer's stones the human may remove now.
    std::vector<Stone*> removableBlueStones() const {
        std::vector<Stone*> out;
        for (const auto& ref : manager().BlueStonesList)
            if (Stone* s = ref.get(); s != nullptr && s->Destination && shown(s->Selector)) out.push_back(s);
        return out;
    }

    // Plays until a result, a fault or kMaxHumanActions.
    GameRecord play() {
        GameRecord record;
        const int maxFrames = 200000;
        for (int frame = 0; frame < maxFrames && record.faults.empty(); ++frame) {
            if (!Gamemanager::manager) {
                record.faults.push_back("the game scene is gone; active scene \"" + game_.app.runtime().activeScene() +
                                        "\" after " + std::to_string(record.humanActions) + " human actions");
                return record;
            }
            Gamemanager& m = manager();
            if (m.Gameover()) {
                record.over = true;
                record.timedOut = m.CurrentTurnTime() > m.MaxturnTime;
                record.blocked = m.SideBlocked(m.ActivePlayer());
                if (record.timedOut) checkTimeOut(record);
                if (record.blocked) checkBlocked(record);
                return record;
            }
            if (record.humanActions >= kMaxHumanActions) return record;
            const bool quiet = !game_.stonesBusy() && !computing();
            if (quiet) {
                checkQuiet(record);
                if (m.ActivePlayer() == 1 && humanAct(record)) continue;
            }
            stepChecked(record);
        }
        if (record.faults.empty()) record.faults.push_back("the game neither ended nor reached the action limit");
        return record;
    }

private:
    static std::string name(rules::GameColor c) { return std::string(rules::toString(c)); }
    static rules::GameColor screenColor(const PointData& p) {
        const Stone* s = p.IsTaken ? p.stone.get() : nullptr;
        if (s == nullptr) return rules::GameColor::NOTHING;
        return s->StoneCode == 1 ? rules::GameColor::WHITE : rules::GameColor::BLACK;
    }

    template <class T>
    T pick(const std::vector<T>& items) {
        return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random_)];
    }

    void checkQuiet(GameRecord& record) {
        if (std::string diff = boardDifference(); !diff.empty()) record.faults.push_back("desynchronised: " + diff);
        Gamemanager& m = manager();
        for (int side : {0, 1}) {
            const auto reserve = static_cast<int>(side == 1 ? m.RedStones().size() : m.BlueStones().size());
            if (m.StoneCount(side) + reserve != 9)
                record.faults.push_back("side " + std::to_string(side) + " has " + std::to_string(m.StoneCount(side)) +
                                        " stones on the board and " + std::to_string(reserve) + " in reserve");
        }
    }

    // A time-out is sound only for a side that had no move (or for the Easy player, which may find none).
    void checkTimeOut(GameRecord& record) {
        Gamemanager& m = manager();
        if (m.ActivePlayer() == 1) {
            if (hasHumanMove()) record.faults.push_back("the human's turn timed out with a move at hand");
        } else if (const AI* a = ai()) {
            if (a->field->movesPossible(*a->playerBlack))
                record.faults.push_back("the computer's turn timed out with a move at hand");
        }
    }

    // A blockade is sound only when the rules engine agrees that the side to move has no move.
    void checkBlocked(GameRecord& record) {
        const AI* a = ai();
        if (a == nullptr || !a->field) return;
        const rules::Player& side = manager().ActivePlayer() == 1 ? *a->playerWhite : *a->playerBlack;
        if (a->field->movesPossible(side)) record.faults.push_back("a side with a move at hand was declared blocked");
    }

    bool hasHumanMove() const {
        Gamemanager& m = manager();
        if (!removableBlueStones().empty()) return true;
        if (!m.Hasturn()) return false;
        if (m.Moves() > 0) return true;
        const bool jumps = m.StoneCount(1) == 3;
        for (const PointData* point : points()) {
            const PointData& p = *point;
            if (standing(p, 1) == nullptr) continue;
            for (int n : m.AdjecentMoveablePositions.at(p.PointIndex))
                if (m.Point(n).Empty()) return true;
            if (jumps) return m.StoneCount(1) + m.StoneCount(0) < 24;
        }
        return false;
    }

public:
    // Taps one random legal action; false when the human has none now.
    bool humanAct(GameRecord& record) {
        Gamemanager& m = manager();
        if (auto blue = removableBlueStones(); !blue.empty()) {
            Stone* victim = pick(blue);
            const PointData* at = victim->Destination.get();
            game_.app.tapAt(victim->object().worldPosition());
            ++record.humanActions;
            ++record.humanRemovals;
            const AI* a = ai();
            if (a != nullptr && at != nullptr && a->field->getColorAt(at->x, at->y) != rules::GameColor::NOTHING)
                record.faults.push_back("the human's removal on point " + std::to_string(at->PointIndex) +
                                        " did not reach the board");
            return true;
        }
        if (!m.Hasturn() || m.State() != Gamemanager::IDLE) return false;
        if (m.Moves() > 0) {
            std::vector<int> empty;
            for (const PointData* p : points())
                if (p->Empty()) empty.push_back(p->PointIndex);
            game_.tapPoint(pick(empty));
            ++record.humanActions;
            return true;
        }
        std::vector<int> red;
        for (const PointData* p : points())
            if (standing(*p, 1) != nullptr) red.push_back(p->PointIndex);
        std::shuffle(red.begin(), red.end(), random_);
        for (int from : red) {
            if (m.Gameover()) return false;  // the timer may run out between taps
            game_.tapStoneOn(from);
            std::vector<int> targets;
            for (const PointData* p : points())
                if (p->Empty() && shown(p->Selector)) targets.push_back(p->PointIndex);
            if (targets.empty()) continue;
            game_.tapPoint(pick(targets));
            ++record.humanActions;
            return true;
        }
        return false;
    }

private:
    // One frame, checking a computer move that the waiting step applies in it.
    void stepChecked(GameRecord& record) {
        Gamemanager& m = manager();
        const bool wasComputing = computing();
        const Stone* head = m.BlueStones().empty() ? nullptr : m.BlueStones().front().get();
        const int moves = m.Moves();
        const int opponentMoves = m.OpponentMovsCount();
        std::vector<Stone*> before;  // by point index
        for (const PointData* p : points()) before.push_back(p->stone.get());
        std::vector<const PointData*> blueAt;
        for (const auto& ref : m.BlueStonesList) blueAt.push_back(destinationOf(ref));
        step();
        if (!engine()) checkEasyMoves(record, blueAt, moves);
        const AI* a = ai();
        if (!wasComputing || a == nullptr || a->isComputing()) return;
        const auto& move = a->getCurrMove();
        if (!move) return;  // no move: the turn ends by the timer (checked at the time-out)
        ++record.computerMoves;
        if (move->getSrc() != nullptr) ++record.computerSlides;
        const auto fault = [&record](const std::string& what) { record.faults.push_back(what); };
        const PointsByGrid byCell = grid();
        const PointData* dest = byCell.At(*move->getDest());
        if (dest == nullptr || !dest->stone) return fault("the computer's stone went nowhere");
        const Stone* mover = dest->stone.get();
        if (move->getSrc() == nullptr && mover != head) fault("the computer's set did not take the head of BlueStones");
        if (move->getSrc() != nullptr && m.Moves() != 0) fault("a computer slide changed Moves");
        if (move->getSrc() == nullptr && m.Moves() != moves - 1) fault("a computer set did not lower Moves");
        if (m.OpponentMovsCount() != opponentMoves + 1 || m.Hasturn())
            fault("the computer's move left the turn state wrong");
        if (const rules::Position* kill = move->getKill()) {
            ++record.computerRemovals;
            if (const PointData* p = byCell.At(*kill)) {
                const Stone* victim = before[static_cast<std::size_t>(p->PointIndex)];
                if (victim == nullptr || victim->StoneCode != 1 || !victim->Isout)
                    fault("the computer's removal missed the human stone on point " + std::to_string(p->PointIndex));
            }
        }
    }

    static const PointData* destinationOf(const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s != nullptr ? s->Destination.get() : nullptr;
    }

    // The Easy player sets on empty points in the setting phase and slides to movable neighbours.
    void checkEasyMoves(GameRecord& record, const std::vector<const PointData*>& blueAt, int moves) {
        Gamemanager& m = manager();
        for (std::size_t i = 0; i < blueAt.size(); ++i) {
            const PointData* from = blueAt[i];
            const PointData* to = destinationOf(m.BlueStonesList[i]);
            if (to == nullptr || to == from) continue;
            ++record.computerMoves;
            if (from == nullptr) {
                if (moves <= 0) record.faults.push_back("the Easy player set a stone in the moving phase");
                continue;
            }
            const auto& neighbours = m.AdjecentMoveablePositions.at(from->PointIndex);
            if (std::find(neighbours.begin(), neighbours.end(), to->PointIndex) == neighbours.end())
                record.faults.push_back("the Easy player moved from " + std::to_string(from->PointIndex) + " to " +
                                        std::to_string(to->PointIndex));
        }
    }

    GameSceneFixture& game_;
    std::mt19937 random_;
};

}  // namespace mill::test
