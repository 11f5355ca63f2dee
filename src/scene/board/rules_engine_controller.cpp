/*
 * Runs a match on the rules-engine board: human turns are applied at once, computer turns pass
 * through a search on a worker thread. For a computer turn, botTurn lowers the flags, starts the
 * waiting routine and then the worker; the worker stores its result in currMove and raises
 * IsThreadComplete, after which the routine applies the move on the main thread and reports it.
 * The worker reads the board, the side and the brain without a lock, so code that replaces them
 * must first call stopComputation. Turns do not alternate by themselves: currPlayer changes only
 * through switchPlayer and prepareFreshAI.
 */
#include "scene/board/rules_engine_controller.h"

#include <atomic>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "log/log.h"
#include "platform/random.h"
#include "scene/board/endgame_store.h"
#include "scene/board/point_data.h"

namespace mill {

namespace {

// The point data of a registered point object still alive, or null.
PointData* PointOf(const Ref<SceneObject>& object) {
    SceneObject* live = object.get();
    return live != nullptr ? live->get<PointData>() : nullptr;
}

}  // namespace

using rules::Difficulties;
using rules::GameColor;
using rules::Move;
using rules::Position;

// A std::thread destroyed while still joinable ends the program, so the worker is joined here even
// if onDestroy never ran.
AI::~AI() { joinWorker(); }

void AI::onDestroy() { stopComputation(); }

// Stopping the waiting routine first keeps a finished search from being applied to a board about
// to go. The stop flag reaches only the Master search; a Strategy search runs to its end and the
// join waits for it.
void AI::stopComputation() {
    if (computing_) stopAllRoutines();
    stopSearch_.store(true);
    joinWorker();
    computing_ = false;
}

void AI::joinWorker() {
    if (worker_.joinable()) worker_.join();
}

// Guards every entry that touches the board: field is null before AIConst, after resetAI and for
// MILL7 and MILL5.
bool AI::hasBoard(const char* operation) const {
    if (field) return true;
    log::error(std::string("AI: ") + operation + " without a board (only MILL9 has one)");
    return false;
}

void AI::AIConst(std::shared_ptr<ai::AIOption> aio, PointObjects obj) {
    if (!aio) {
        log::error("AI: AIConst without match options");
        return;
    }
    // Must come before the board, brains and players are replaced, since a running worker still
    // uses them. Null options return earlier and leave the previous match untouched.
    stopComputation();
    mAIOption = std::move(aio);
    PointDataObjects = std::move(obj);
    points_ = {};
    for (const auto& object : PointDataObjects)
        if (PointData* point = PointOf(object)) points_.Add(*point);
    state = State::WAITING;

    playerBlack = &mAIOption->getPlayerBlack();
    playerWhite = &mAIOption->getPlayerWhite();
    // switchPlayer and the removal rule both find the opponent through this link, so it must be
    // set in both directions.
    playerBlack->setOtherPlayer(playerWhite);
    playerWhite->setOtherPlayer(playerBlack);

    playerWhiteBrain.reset();
    playerBlackBrain.reset();
    playerWhiteMaster.reset();
    playerBlackMaster.reset();
    field.reset();
    switch (mAIOption->getMillVariant()) {
        case rules::MillVariant::MILL9:
            playerWhite->setSetCount(9);
            playerBlack->setSetCount(9);
            field = std::make_unique<rules::Mill9>();
            break;
        case rules::MillVariant::MILL7:
            playerWhite->setSetCount(7);
            playerBlack->setSetCount(7);
            break;
        case rules::MillVariant::MILL5:
            playerWhite->setSetCount(5);
            playerBlack->setSetCount(5);
            break;
    }
    // Brains hold the board they search, so a new board always gets new brains
    // (with a human side one brain is missing anyway, as the match flow has it).
    prepareFreshAI();
}

void AI::prepareFreshAI() {
    if (field) {
        for (rules::Player* side : {playerWhite, playerBlack}) {
            if (side->getDifficulty() == Difficulties::NONE) continue;
            // A Master search is given the board at each computeMove, whereas a Strategy is bound
            // to this board and side when built.
            if (side->getDifficulty() == Difficulties::MASTER) {
                (side == playerWhite ? playerWhiteMaster : playerBlackMaster) = std::make_unique<ai::MasterPlayer>();
                continue;
            }
            auto& brain = side == playerWhite ? playerWhiteBrain : playerBlackBrain;
            // The brain's generator starts from a clock-seeded draw (a fixed one in tests).
            const auto seed = static_cast<std::uint64_t>(ClockRandom().next(0, std::numeric_limits<int>::max()));
            brain = std::make_unique<ai::Strategy>(*field, *side, ai::Strategy::kDefaultThreads, seed);
        }
    }
    // Any starting colour other than white's selects black.
    currPlayer = mAIOption->whoStarts == playerWhite->getColor() ? playerWhite : playerBlack;
}

void AI::resetAI() {
    stopComputation();
    playerWhiteBrain.reset();
    playerBlackBrain.reset();
    playerWhiteMaster.reset();
    playerBlackMaster.reset();
    // Brain and master are plain pointers into the objects just destroyed, so they are cleared
    // with them. currPlayer stays set; a later playNextTurn is stopped by the board check in
    // botTurn.
    Brain = nullptr;
    master = nullptr;
    field.reset();
    currMove.reset();
}

bool AI::isNextTurnIsOfBot() const {
    return currPlayer != nullptr && currPlayer->getDifficulty() != Difficulties::NONE;
}

void AI::switchPlayer() {
    if (currPlayer != nullptr) currPlayer = currPlayer->getOtherPlayer();
}

void AI::executeHumanMove(std::optional<Position> src, Position dest) {
    if (!hasBoard("a human move")) return;
    // The move refers to its positions by pointer and currMove outlives this call, so they are
    // kept in members rather than taken from the parameters.
    humanSrc_ = src;
    humanDest_ = dest;
    currMove = Move(&*humanDest_, humanSrc_ ? &*humanSrc_ : nullptr, nullptr);
    field->executeSetOrMovePhase(*currMove, *currPlayer);
}

void AI::SetStoneForHuman(std::int32_t srcX, std::int32_t srcY) {
    executeHumanMove(std::nullopt, Position(srcX, srcY));
}

void AI::MoveStoneForHuman(std::int32_t srcX, std::int32_t srcY, std::int32_t destX, std::int32_t destY) {
    executeHumanMove(Position(srcX, srcY), Position(destX, destY));
}

// Must run before switchPlayer, because the stone's owner is taken as the other player of
// currPlayer. With four opposing stones, three in a mill and one free, a mill stone is refused;
// with just those three left, any of them may go.
void AI::kickTheBotStoneByHuman(std::int32_t kickX, std::int32_t kickY) {
    if (!hasBoard("a human removal")) return;
    humanKill_.emplace(kickX, kickY);
    const Position* kill = &*humanKill_;
    const GameColor opponent = currPlayer->getOtherPlayer()->getColor();
    if (field->getMillOrPartialMill(kill, opponent, false)) {
        // A stone in a mill may go only when every stone of its side stands in one.
        for (const rules::GameBoardPosition* stone : field->getPositions(opponent))
            if (!field->isInMill(stone, opponent)) return;
    }
    currMove = Move(nullptr, nullptr, kill);
    field->executeKillPhase(*currMove, *currPlayer, true);
    field->viewAllPosition();
}

bool AI::takeBackTurn(GameColor side, const Move& move) {
    if (!hasBoard("a take-back")) return false;
    if (computing_) {
        log::error("AI: a take-back while the computer's move is still being computed");
        return false;
    }
    field->reverseCompleteTurn(move, side == playerWhite->getColor() ? *playerWhite : *playerBlack);
    // currMove may describe the turn just undone, so it is emptied; currPlayer is left for the
    // caller to set.
    currMove.reset();
    return true;
}

void AI::playNextTurn() {
    if (!isNextTurnIsOfBot()) return;
    if (computing_) {
        log::error("AI: playNextTurn while the computer's move is still being computed");
        return;
    }
    // The brain is null for a side at the MASTER level; botTurn looks up that side's Master search
    // itself.
    ai::Strategy* brain = currPlayer == playerWhite ? playerWhiteBrain.get() : playerBlackBrain.get();
    botTurn(currPlayer, brain);
}

void AI::playRecordedMove(const Move& move) {
    if (!hasBoard("a recorded move") || computing_) return;
    // applyComputedMove plays for bot, which otherwise only botTurn sets, so the computer side
    // must already be the side to move.
    bot = currPlayer;
    applyComputedMove(move);
}

void AI::botTurn(rules::Player* Bot, ai::Strategy* brain) {
    if (!hasBoard("a computer turn")) return;
    // The old worker must be gone before the flags are lowered, or it could raise IsThreadComplete
    // again for the new turn. Assigning to a std::thread that is still joinable would also end the
    // program.
    joinWorker();
    Brain = brain;
    bot = Bot;
    master = Bot == playerWhite ? playerWhiteMaster.get() : Bot == playerBlack ? playerBlackMaster.get() : nullptr;
    IsThreadComplete.store(false);
    stopSearch_.store(false);
    computing_ = true;
    field->viewAllPosition();
    AIComputations();
    worker_ = std::thread(&AI::WorkThreadFunction, this);
}

void AI::AIComputations() { startRoutine(IEAiCompute()); }

// Runs off the main thread, so it only searches and leaves the board change to the waiting
// routine. An exception escaping a thread function would end the program; a caught one leaves the
// move empty, which is handled like a side that cannot move.
void AI::WorkThreadFunction() {
    std::optional<Move> move;
    try {
        if (master != nullptr) {
            master->setTable(EndgameStore::tableIfReady());
            move = master->computeMove(*field, *bot, {}, &stopSearch_);
        } else if (Brain != nullptr) {
            move = Brain->computeMove();
        }
    } catch (const std::exception& e) {
        log::error(std::string("AI: the search failed: ") + e.what());
    }
    currMove = move;
    // Publishes currMove: the sequentially consistent flag is the full barrier.
    IsThreadComplete.store(true, std::memory_order_seq_cst);
}

Routine AI::IEAiCompute() {
    co_await waitUntil([this] { return IsThreadComplete.load(std::memory_order_seq_cst); });
    // Copied because listeners of OnComputerMove may start another turn, whose worker overwrites
    // currMove.
    const std::optional<Move> move = currMove;
    joinWorker();  // the worker has published and only returns now
    // Cleared before the move is applied, so that a listener can already call playNextTurn without
    // being turned away.
    computing_ = false;
    if (!move) {
        // The side cannot move: no move is made and the turn ends by the timer.
        log::info("AI: no move for " + (bot ? bot->ToString() : std::string("the computer")) +
                  "; the turn ends by the timer");
        co_return;
    }
    applyComputedMove(*move);
}

void AI::applyComputedMove(const Move& move) {
    const Position* dest = move.getDest();
    if (dest == nullptr) {
        log::error("AI: the computer's move has no destination: " + move.ToString());
        return;
    }
    // Points are looked up before the board is touched, so a move without a registered destination
    // changes nothing and reports nothing.
    ComputerMove onScreen{move.getSrc() != nullptr ? points_.At(*move.getSrc()) : nullptr, points_.At(*dest), nullptr};
    if (onScreen.to == nullptr) {
        log::error("AI: no registered point at " + dest->ToString() + " for " + move.ToString());
        return;
    }
    field->executeSetOrMovePhase(move, *bot);
    if (const Position* kill = move.getKill()) {
        // A removal whose point is not registered is skipped on the board too, and the listener
        // gets a null removed; the set or move itself stands.
        onScreen.removed = points_.At(*kill);
        if (onScreen.removed != nullptr)
            field->executeKillPhase(move, *bot, false);
        else
            log::error("AI: no registered point at " + kill->ToString() + " to remove");
    }
    // Comes last, so listeners find the board with the whole turn carried out.
    OnComputerMove.invoke(onScreen);
}

}  // namespace mill
