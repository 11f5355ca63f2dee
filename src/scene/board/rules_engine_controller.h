// The rules-engine match controller: keeps a rules-engine board in step with
// the playing screen, takes the human's set, move and removal by grid
// coordinates, and plays the computer's moves, which the search finds on a
// worker thread while the frames go on. It talks only to the rules engine:
// a computed move is carried out on its board and handed to OnComputerMove
// with the scene's points; the screen is the match controller's.
//
// Order of calls from the match controller (main thread only):
//   AIConst(options, points) once; then, per turn, the human calls
//   (SetStoneForHuman, MoveStoneForHuman, kickTheBotStoneByHuman),
//   switchPlayer at every change of turn and playNextTurn.
// While a computation runs (isComputing), none of them may be called.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <thread>

#include "ai/ai_option.h"
#include "ai/master_player.h"
#include "ai/strategy.h"
#include "platform/event.h"
#include "platform/lifetime.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "rules/game_board.h"
#include "rules/move.h"
#include "rules/player.h"
#include "rules/position.h"
#include "scene/board/board_numbering.h"

namespace mill {

class PointData;

// The computer's move as the controller carried it out on its board, by the scene's points.
struct ComputerMove {
    PointData* from = nullptr;     // where the moving stone stands; none for a set
    PointData* to = nullptr;       // its destination
    PointData* removed = nullptr;  // the human stone's point it removes, or none
};

class AI : public Behaviour {
public:
    // Kept for the record; set to WAITING by AIConst and read by nothing.
    enum class State { SET = 0, MOVEFROM = 1, MOVETO = 2, WAITING = 3, KILL = 4, GAMEOVER = 5 };
    // The scene's registered point objects (each carries a PointData), in registration order.
    using PointObjects = std::list<Ref<SceneObject>>;

    AI() = default;
    // Waits for a computation still running.
    ~AI() override;
    // Waits for a computation still running, so the search never outlives the board.
    void onDestroy() override;

    // Once per match: takes the options and the point objects, prepares board and sides.
    void AIConst(std::shared_ptr<ai::AIOption> aio, PointObjects obj);
    // Gives the side to move a brain when it is a computer side; sets currPlayer to the starter.
    void prepareFreshAI();
    // Drops both brains, the board and currMove (after waiting for a computation).
    void resetAI();

    // Starts the computer's turn; returns at once when the human is to move.
    void playNextTurn();
    // The human's stone has arrived on the empty point (srcX, srcY) in the setting phase.
    void SetStoneForHuman(std::int32_t srcX, std::int32_t srcY);
    // The human's stone has arrived from (srcX, srcY) at (destX, destY).
    void MoveStoneForHuman(std::int32_t srcX, std::int32_t srcY, std::int32_t destX, std::int32_t destY);
    // The human removes the computer's stone at (kickX, kickY); a protected stone is refused silently.
    void kickTheBotStoneByHuman(std::int32_t kickX, std::int32_t kickY);
    // The turn changes: currPlayer = its other player.
    void switchPlayer();
    // Takes back the last complete turn of the side of colour `side` (`move`: its
    // set or move with its removal) exactly; the side to move stays. False (logged)
    // without a board or while a computation runs.
    bool takeBackTurn(rules::GameColor side, const rules::Move& move);

    // Carries out a kept move of the computer (a match resumed) as if computed: on the board, then reported.
    void playRecordedMove(const rules::Move& move);
    // Whether currPlayer is a computer side.
    bool isNextTurnIsOfBot() const;
    // Starts a computation for Bot with brain (or Bot's Master search): the waiting step, then the worker thread.
    void botTurn(rules::Player* Bot, ai::Strategy* brain);
    // Starts a waiting step on its own.
    void AIComputations();
    // Whether a computation has started and its move is not applied yet.
    bool isComputing() const { return computing_; }

    // Called by the waiting step with each computed move, once it is on the board.
    Event<const ComputerMove&> OnComputerMove;

    // The last move handed to the board (none when the search found none).
    // The worker writes it during a computation; read it only while none runs.
    const std::optional<rules::Move>& getCurrMove() const { return currMove; }

    std::shared_ptr<ai::AIOption> mAIOption;
    State state = State::WAITING;
    // The controller's board (none for the variants without one).
    std::unique_ptr<rules::GameBoard> field;
    rules::Player* playerWhite = nullptr;
    rules::Player* playerBlack = nullptr;
    // The side to move.
    rules::Player* currPlayer = nullptr;
    // A brain for each computer side; none for a human side. A side at the
    // MASTER level has the strong search instead.
    std::unique_ptr<ai::Strategy> playerWhiteBrain;
    std::unique_ptr<ai::Strategy> playerBlackBrain;
    std::unique_ptr<ai::MasterPlayer> playerWhiteMaster;
    std::unique_ptr<ai::MasterPlayer> playerBlackMaster;
    PointObjects PointDataObjects;
    // The brain and the side of the computation in progress.
    ai::Strategy* Brain = nullptr;
    ai::MasterPlayer* master = nullptr;
    rules::Player* bot = nullptr;
    // The worker has stored its result in currMove.
    std::atomic<bool> IsThreadComplete{false};

private:
    // Body of the worker thread: runs the search and publishes its move.
    void WorkThreadFunction();
    // The waiting step: once the worker is done, carries its move out on the board and reports it.
    Routine IEAiCompute();
    // Carries out a finished computation's move on the board and reports it with its points.
    void applyComputedMove(const rules::Move& move);
    // Waits for the worker thread, if one was started.
    void joinWorker();
    // Ends a computation in progress: its waiting step, then its worker.
    void stopComputation();
    // A human move on the board from plain positions kept here.
    void executeHumanMove(std::optional<rules::Position> src, rules::Position dest);
    bool hasBoard(const char* operation) const;

    std::optional<rules::Move> currMove;
    // PointDataObjects by grid cell.
    PointsByGrid points_;
    // Plain positions of the human's last move (currMove refers to them).
    std::optional<rules::Position> humanSrc_;
    std::optional<rules::Position> humanDest_;
    std::optional<rules::Position> humanKill_;
    std::thread worker_;
    bool computing_ = false;
    // Raised to end a Master search at once (the player leaves).
    std::atomic<bool> stopSearch_{false};
};

}  // namespace mill
