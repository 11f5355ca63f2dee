// The match controller of the game scene: the mode, the board tables and
// queries, the start of play, the turn state machine and timer, the hand-over
// between the sides, the highlights and removal prompt, and the result.
//
// The turn lives here, and every change of the board comes through Act: a
// tap, the Easy player, the search and the other device each ask for a set,
// a move or a removal; Act checks it (the turn here, the legality by the
// rules engine) and carries it out or refuses it with the reason. One tap
// against the rules engine reads top-down:
//   PointData tap -> OnPointTapped -> Act -> SetStone / MoveStone -> Stone travels;
//   Stone arrives -> OnStoneArrived -> AI::SetStoneForHuman, mill test, Switch;
//   the state step: SWITCH -> AI::switchPlayer; next frame PLAY -> AI::playNextTurn;
//   the AI's waiting step -> ApplyComputerMove -> Act -> SetStone / MoveStone, RemoveStone.
// A frame steps every stone (travel, pending removal) before the state step,
// so a hand-over asked for by an arrival is carried out in the same frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/store/settings.h"
#include "backend/text_map.h"
#include "scene/board/easy_player.h"

namespace mill {

namespace ai {
class AIOption;
}
namespace rules {
class GameBoard;
}
class AI;
class PointData;
class Stone;
struct ComputerMove;

// One action of a turn on the board, raised as it starts (before the stone
// travels or leaves): a set on `point`, a move from `from` to `point`, or the
// removal of `stone` from `point`.
struct BoardAction {
    enum Kind { Set, Move, Remove };
    Kind kind;
    Stone& stone;
    PointData* from;  // a move's start; none otherwise
    PointData& point;
};

// Who asks for a board action.
// Replay: this device's own earlier action, rebuilt from the match's record after a restart (not sent again).
enum class Actor { Tap, Easy, Search, Remote, Replay };

// A set of the head of `side`'s reserve on `to`, a move of `stone` to `to`,
// or the removal of `stone`, asked for by `by`.
struct BoardRequest {
    BoardAction::Kind kind;
    Actor by;
    int side = -1;            // the side that acts (a removal's: the other of the removed stone's)
    Stone* stone = nullptr;   // the moving or removed stone
    PointData* to = nullptr;  // a set's or move's destination
    bool sound = true;        // the set's or move's clip
};

// The answer to a board request: carried out, or refused and why.
struct ActionResult {
    std::string refusal;  // empty when carried out
    explicit operator bool() const { return refusal.empty(); }
};

class Gamemanager : public Behaviour {
public:
    enum variation { PlayervsPlayer = 0, PlayervsCPU = 1, LocalPlayervsLocalPlayer = 2 };
    enum PlayeMode { Easy = 0, Medium = 1, Hard = 2 };
    enum States { IDLE = 0, PLAY = 1, SWITCH = 2 };

    using StoneQueue = std::deque<Ref<Stone>>;

    // The live match controller of the game scene.
    static inline Ref<Gamemanager> manager;

    explicit Gamemanager(Settings& settings);
    ~Gamemanager() override;

    // --- the rules-engine controller and the scene's own computer player
    std::shared_ptr<ai::AIOption> mAIOption;
    Ref<AI> mAI;                   // the rules-engine controller (a component on this object)
    EasyPlayer easyPlayer{*this};  // the scene's own computer player

    // --- the match as the other classes read it (the controller alone changes it)
    int Gamemode() const { return gamemode_; }
    bool IsBoatPlayer() const { return isBoatPlayer_; }
    int Mode() const { return mode_; }
    int State() const { return state_; }
    // The side whose turn it is (online: this device's side).
    int ActivePlayer() const { return activePlayer_; }
    // The turn is granted here and its set or move is still to come.
    bool Hasturn() const { return hasTurn_; }
    // Online: the player id whose turn it is.
    const std::string& CurrentplayerTurn() const { return currentPlayerTurn_; }
    // Sets still to come in the match (18 at the start); the setting phase lasts while it is above 0.
    int Moves() const { return moves_; }
    // The computer's or the other device's sets and moves so far.
    int OpponentMovsCount() const { return opponentMoves_; }
    bool Gameover() const { return gameover_; }
    // The server finished the match: OK leaves for the menu.
    bool IsMatchFinished() const { return matchFinished_; }
    // The turn clock runs.
    bool StartPlayStatus() const { return clockRunning_; }
    Stone* CurrentSelectedStone() const { return selected_.get(); }
    // The stones still to set of each side, head first; removed stones join at the back.
    const StoneQueue& RedStones() const { return redStones_; }
    const StoneQueue& BlueStones() const { return blueStones_; }
    const StoneQueue& Stones(int side) const;
    // Red then blue: the stone index of online messages.
    const std::vector<Ref<Stone>>& StoneContainer() const { return stoneContainer_; }
    // The last answer of GetAllEnagedStonePoints.
    const std::vector<PointData*>& EngaedPointList() const { return engagedPoints_; }
    float CurrentTurnTime() const { return currentTurnTime_; }
    // The time since the turn began, whatever held or paused its clock: how
    // long a device whose clock does not stop has counted.
    float TurnElapsed() const { return turnElapsed_; }

    // --- turn timer
    float MaxturnTime = 20.0F;
    Ref<Slider> SliderTimerRed;   // shown while blue is to move
    Ref<Slider> SliderTimerBlue;  // shown while red is to move

    // --- screen elements
    Ref<SceneObject> InfoPanel, InfoText, OkButton, CrossButton;
    Ref<SceneObject> ReasonText;  // under InfoText: who won and why
    Ref<SceneObject> ExitPanel, BG_2D;
    Ref<SceneObject> SelfPanel, SelfUserNameText, SelfPlayerCoinsText;
    Ref<SceneObject> RemotePanel, RemoteUserNameText, RemotePlayerCoinsText;
    Ref<SceneObject> CPU_Info;

    // --- sounds: one source, five clips (file paths)
    Ref<AudioSource> audiosource;
    std::string DiceMove, StoneSlide, MillFormed, DiceRemove, Victory;

    // --- the scene's board tables (in its numbering) and its stones
    std::array<int, 2> Playersindex{1, 0};      // the opponent of side s
    std::map<int, std::array<int, 4>> Adjcent;  // horizontal line partners, then vertical
    std::map<int, std::vector<int>> AdjecentMoveablePositions;
    std::vector<int> InnerCirclePoints{17, 19, 21, 23};
    std::map<int, std::array<int, 4>> GoldenPointsDict;
    std::vector<Ref<Stone>> RedStonesList, BlueStonesList;  // the scene's stones of each side
    std::list<Ref<SceneObject>> RegisteredPoints;           // point objects for the rules engine, in start order

    // The stored settings the match reads and writes.
    Settings& settings() const { return settings_; }

    // --- lifecycle
    // Becomes `manager`, reads the stored variation and takes the computed moves of its AI.
    void awake() override;
    // Builds StoneContainer, chooses the level and starts the start-of-play sequence.
    void start() override;
    // The stones' steps, the state step (SWITCH, PLAY) and the timer.
    void update() override;

    // --- the one entry for every change of the board: a tap, the Easy player,
    // the search and (online) the other device ask here. The request is checked
    // (the asker's turn; the legality by the rules engine on the scene's board)
    // and carried out, or refused with the reason and nothing changed. A set or
    // a move commits the mover's turn (Hasturn cleared); the rest follows the
    // arrival. A tap also sends its action to the other device.
    ActionResult Act(const BoardRequest& request);
    ActionResult RequestSet(int side, PointData& to, Actor by, bool sound = true);
    ActionResult RequestMove(Stone& stone, PointData& to, Actor by, bool sound = true);
    ActionResult RequestRemoval(Stone& stone, Actor by);
    // The computer's move, already on the rules engine's board: its stone travels, its removal goes at once.
    void ApplyComputerMove(const ComputerMove& move);
    // Every set, move and removal, whoever makes it.
    Event<const BoardAction&> OnBoardAction;

    // --- what the points and stones report
    // A tap on a point: the human's set, or the move of the selected stone.
    void OnPointTapped(PointData& point);
    // A tap on a stone: a removal after a mill, or the selection for a move.
    void OnStoneTapped(Stone& stone);
    // Two players on one device: taps made while the mover's stone still travels (or a removal completes)
    // belong to the next action; they wait and are applied in order when the stone has landed.
    std::size_t QueuedTaps() const { return queuedTaps_.size(); }
    // `stone` stands on `point` now: the rules engine hears of a human move; a
    // mill asks for a removal, otherwise the mover's turn is complete.
    void OnStoneArrived(Stone& stone, PointData& point);
    // `stone` is off the board: back to its reserve; the match ends or the mover's turn is complete.
    void OnStoneRemoved(Stone& stone);
    // A stone's index in online messages (its place in StoneContainer), -1 for none.
    int StoneIndex(const Stone& stone) const;

    // --- start of play
    // The computer level from stored "Mode": the rules engine's options, or the scene's Easy player.
    void SetMode();
    // The golden points of the four inner midpoints.
    void SetGoldenDict();
    // Reserves, side codes and the line and neighbour tables.
    void DataInit();
    void NineManAddjecentposition();
    void NineMnAdjecentPossibleMovablePositions();
    // Appends a starting point's object to RegisteredPoints.
    void PointDataRegister(PointData& point);
    // The blue card for the bot, and for the second local player.
    void BoatSetup();
    void LocalPlayerSetup();

    // --- turns
    // A stone reports that the mover's turn is complete.
    void Switch();
    // Passes the turn to the other side and shows its timer.
    void SwitchPlayer();
    // A new turn time; both timers hidden.
    void ResetTimer();
    // Advances the turn time; past MaxturnTime the match ends. The clock
    // stops when the mover's move is made (a removal prompt starts it again
    // for the rest of the turn) and, offline, while a panel covers the board.
    void Timer();
    // Why a match ended: the loser's time ran out, it could not move, it was left with two stones, or it left.
    enum class EndReason { OnTime, CannotMove, TwoStones, LeftMatch };
    // The turn time ran out offline: the side to move loses.
    void TimeOver();
    // A removal left a side with two stones after the setting phase: the mover wins.
    void GameOver(const std::string& PlayerId);
    // Offline: the match ends with `winner`'s win (1 red, 0 blue) for `why`: the result is shown and,
    // against the computer, counted for the device's player (two players on one device count nothing).
    void Finish(int winner, EndReason why);
    // The line under the result: the winner and why ("Red wins on time"), "" before the end.
    std::string ResultLine() const;
    // Online: asks the online controller to hand the turn over.
    void SendSwitchRequest();
    // Online: the hand-over arrived.
    void ReceiveSwitchRequest();
    // The opponent left and may rejoin within TTL milliseconds (decimal text).
    void AnotherPlayerDisconnect(const std::string& TTL, const std::string& PlayerID);
    // The opponent is back: the countdown ends and its panel closes.
    void AnotherPlayerRejoined();
    // Online: this device's link to the server is lost / back. Either member
    // away stops the turn clock; it goes on with the time that was left.
    void SetReconnecting(bool reconnecting) { reconnecting_ = reconnecting; }
    bool Reconnecting() const { return reconnecting_ && Online() && !gameover_; }
    // Online: the opponent dropped and its rejoin window runs.
    bool OpponentAway() const { return opponentAway_; }
    // Online: the "98" arrived: the turn clock starts.
    void StartTurnTimers();
    // Online: the mover's "102" arrived: a new turn time, the turn of `playerId`.
    void HandOverTo(const std::string& playerId);
    // Online: the mover has set or moved in this turn.
    bool MoverActed() const { return moverActed_; }
    // The mover's set or move is still to come (the turn has begun on this device).
    bool HasTurn() const { return hasTurn_; }
    // Online: the card of a player ("97"): red's or blue's name and coins.
    void ShowOnlinePlayer(bool red, const std::string& name, std::int32_t coins);
    // Online: the announced result stops the match; a win or a loss is counted.
    void ShowOnlineResult(bool won);
    // The server finished the match: OK leaves for the menu from now on.
    void MarkMatchFinished() { matchFinished_ = true; }
    // The match stops: no more turns, no timer.
    void StopMatch();
    // Online: this device's claim of the other side's time was refused; the clock stands until the next turn.
    void HoldClockUntilNextTurn();
    // The result panel with `text`, the line of who won and why, and its OK button, closed to other taps.
    // Online, a result that no rule here ended was won by the other side's leaving.
    void ShowResult(const std::string& text);
    // Leaves the match for the menu (online: asks the server first).
    void OnClickOkButton();
    // The back key or the menu's exit entry: the leave confirmation, once.
    void OnClickBack();
    // The leave confirmation's Stay: closes it.
    void OnClickStay();
    // The match is over and its result panel is open.
    bool ResultShown() const;

    // --- a take-back (Undo) restores a turn
    // Grants the human the turn again, or withdraws it while stones travel back.
    void GrantTurn(bool granted) { hasTurn_ = granted; }
    // Ends a selection for a move: no ring, no destinations.
    void CancelSelection();
    // The counts as they were before the turn taken back.
    void RestoreCounts(int moves, int opponentMoves);
    // A set taken back: the stone heads its reserve again; a removal taken back: it leaves the reserve.
    void ReturnToReserve(Stone& stone);
    void TakeFromReserve(Stone& stone);

    // --- a match rebuilt from its record (a kept match played again, or an online match re-entered after a
    // restart): the computer waits for its recorded turns, the clock stands, and taps and the take-back wait
    // for the end
    void BeginReplay() { replaying_ = true; }
    // The replay is over: the turn has used `turnTime` seconds; the computer's turn or removal owed starts now.
    void EndReplay(float turnTime);
    bool Replaying() const { return replaying_; }
    // The player leaves the unfinished match for the menu.
    Event<> OnLeave;

    // --- a position set up by hand (tests and tools), without a tap: what is
    // given replaces the match's state, the rest stays.
    struct Arrangement {
        std::optional<int> side{};            // ActivePlayer
        std::optional<int> movesLeft{};       // Moves
        std::optional<bool> hasTurn{};        // Hasturn
        std::optional<bool> clockRuns{};      // StartPlayStatus
        std::optional<std::string> turnOf{};  // CurrentplayerTurn
    };
    void Arrange(const Arrangement& arrangement);
    // The head of `side`'s reserve stands on `at` at once, as if it had arrived.
    void StandStone(int side, PointData& at);

    // --- board queries
    // The board's points by index (BoardSetup's PointsList); Point throws std::out_of_range for a missing one.
    const std::vector<Ref<PointData>>& Points() const;
    PointData& Point(int index) const;
    // The Adjcent and AdjecentMoveablePositions rows of a point.
    std::array<int, 4> GetNineManAdjecntPosition(int Position) const;
    std::vector<int> GetNineMnAdjecentPossibleMovablePositions(int Position) const;
    // Both points hold stones of StoneCode.
    bool LeftmileFormation(int P1, int P2, int StoneCode) const;
    bool RightMileFormation(int P1, int P2, int StoneCode) const;
    // Whether a stone of StoneCode on Point closes a mill with its line partners.
    bool NineManMilesformation(int Point, int StoneCode) const;
    // The empty one of P1, P2 when the other holds a stone of `player`, else none.
    PointData* CheckForHorizontalMile(int player, int P1, int P2) const;
    PointData* CheckForVerticalmile(int player, int P1, int P2) const;
    // Points whose stone has that side's code.
    int StoneCount(int PlayerStonecode) const;
    // The points holding that side's stones, in index order (also kept in EngaedPointList).
    std::vector<PointData*> GetAllEnagedStonePoints(int Player);
    bool CheckBoardIsEmpty(int Player);
    // In the moving phase, a side of more than three stones (a side of three
    // jumps) that the rules engine finds without a move.
    bool SideBlocked(int side) const;
    // The side that is not to move.
    int GetOpponentPlayerIndex() const;
    // A game against the computer played by the rules engine (Mode non-zero or the bot).
    bool RulesEnginePlays() const;

    // --- highlights and the removal prompt
    // Highlights exactly the empty movable neighbours of Point.
    void NineManPossibleMovablePostions(int Point);
    // Highlights exactly the empty points (a side of three jumps).
    void AllEmptyPositions();
    // Hides the highlights of Point's empty neighbours / of all empty points.
    void DisbleAllPointSelectors(int Point);
    void DisbleAllPointers();
    // Hides the removal highlights of the side not to move (online: of all stones).
    void DisableAllSelectors();
    // After a mill of StoneCode: highlights the opposing stones that may be removed.
    void CheckkicakableStones(int StoneCode);

    // --- feedback
    // A short message for the status line (why a tap did nothing), shown for kNoticeSeconds.
    static constexpr double kNoticeSeconds = 2.5;
    void ShowNotice(std::string text);
    // The message while it is shown, else "".
    std::string CurrentNotice() const;

    // Plays a clip on the match's audio source.
    void PlayClip(const std::string& clip);

    // An online match (the online controller relays the moves).
    bool Online() const { return gamemode_ == PlayervsPlayer; }
    // The side to move: offline ActivePlayer; online this device's side on its turn, else the other.
    int SideToMove() const;
    // This device's player id (the session's SelfPlayerID).
    std::string SelfPlayerID() const;

    // --- calls into the online controller (OnlineMatch::current; without one each logs)
    // A live-match message; the "102" hand-over; the end of a match by time; the winner's claim;
    // a win against the bot; leaving.
    void SendMatchevents(const Quorlane::Sorvo::TextMap& message);
    void SendDataMessage(const std::string& PlayerID);
    void EndMatch(const std::string& PlayerID);
    void WinMatch(const std::string& PlayerID);
    void WinFromBot();
    void LostToBot();
    void LeaveMactch();

private:
    // The signed-in player's name and coins as the session shows them.
    struct SessionPlayer {
        std::string PlayerName, PlayerCoins;
    };
    SessionPlayer SessionManagerPlayer() const;

    // The state step of a frame: the hand-over (SWITCH) or the grant of a turn (PLAY).
    void StepState();
    Routine StartPlay();
    Routine BotTurn();
    // The computer is to move: the rules engine or the scene's Easy player.
    void ComputerTurn();
    // The scene's Easy player plays the computer.
    bool EasyPlays() const;
    // Why `request` may not be carried out now, "" when it may: the asker's turn, then the rules engine.
    std::string Refusal(const BoardRequest& request) const;
    std::string TurnRefusal(const BoardRequest& request) const;
    std::string RulesRefusal(const BoardRequest& request) const;
    // Puts the scene's stones on an empty rules-engine board; a travelling stone counts where it goes.
    void FillRulesBoard(rules::GameBoard& board) const;
    // Carries out a checked request; a tap's also goes to the other device.
    void Carry(const BoardRequest& request);
    // Sets the head of `side`'s reserve on `to`; false (logged) when none is left.
    bool SetStone(int side, PointData& to, bool sound = true);
    // Moves `stone` to `to`.
    void MoveStone(Stone& stone, PointData& to, bool sound = true);
    // The mover removes `stone` after a mill; against the rules engine the human's removal goes to its board.
    void RemoveStone(Stone& stone);
    // Online: this device's own side is to move.
    bool OwnTurnOnline() const;
    StoneQueue& Reserve(int side);
    // The head of `side`'s reserve, taken from it, or null.
    Stone* TakeReserveHead(int side);
    // `stone` starts its travel to `to`: the mover's set or move of this turn is made.
    void StartTravel(Stone& stone, PointData& to);
    // The selection for a move: the ring and the destinations shown, and hidden again.
    void SelectStone(Stone& stone);
    void FinishSelection(Stone& stone);
    // Shows or hides the destinations of the stone (its empty neighbours, or every empty point for a side of three).
    void ShowDestinations(const Stone& stone, bool on);
    // Flashes the stones of every mill of `side` through point `at`.
    void FlashMills(int at, int side);
    // Some stone of `side` is highlighted for removal.
    bool RemovalOffered(int side) const;
    // The human's set or move that `stone` completed, on the rules engine's board.
    void MirrorHumanMove(const Stone& stone);
    // The mover's action is complete: offline the hand-over; online only on the mover's device, for `byMover`.
    void TurnComplete(bool byMover);
    Routine RejoinCountdown(int seconds, std::string PlayerID);
    // Online: the side from the player list, "97" (and "98" from position 1); a list without this device goes back to
    // the menu.
    Routine OnlineStart();
    void CountWin();
    void CountLoss();
    // Online: true the first time a result of this match is counted on this device, also across a restart.
    bool FirstCountOfMatch();
    // Shows the result panel above every other panel (and the backdrop there, when shown).
    void ShowResultPanel();
    // Offline, a panel covers the board or the window is hidden; online, this device reconnects or the
    // opponent is away: the clock waits.
    bool ClockPaused() const;
    // The side to move cannot move: it loses, as by a removal; whether it did.
    bool EndIfBlocked(int sideToMove);
    // Two players: keeps a tap made while the board is busy between two actions; whether it was kept.
    bool QueueTap(PointData* point, Stone* stone);
    // Applies the kept taps: the next side's turn is granted, or the mover's removal is offered.
    void ReplayQueuedTaps();
    // The name of a side in the result line: Red or Blue between two players, else the card's name.
    std::string SideName(int side) const;

    Settings& settings_;
    int gamemode_ = PlayervsCPU;
    bool isBoatPlayer_ = false;
    int mode_ = Easy;
    int state_ = IDLE;
    int activePlayer_ = 1;
    bool hasTurn_ = false;
    bool moverActed_ = false;  // the mover has set or moved in this turn
    std::string currentPlayerTurn_;
    int moves_ = 18;
    int opponentMoves_ = 0;
    bool gameover_ = false;
    bool matchFinished_ = false;
    bool clockRunning_ = false;
    std::int32_t playerWinCount_ = 0;
    std::int32_t playerLossCount_ = 0;
    std::int32_t rejoinSecond_ = 0;  // the rejoin countdown's second
    Ref<Stone> selected_;
    float currentTurnTime_ = 0.0F;
    float turnElapsed_ = 0.0F;
    bool reconnecting_ = false;  // online: this device's link is lost
    bool opponentAway_ = false;  // online: the opponent dropped and may rejoin
    float timerFraction_ = 0.0F;
    StoneQueue redStones_, blueStones_;
    std::vector<Ref<Stone>> stoneContainer_;
    std::vector<PointData*> engagedPoints_;
    struct QueuedTap {
        Ref<PointData> point;
        Ref<Stone> stone;
    };
    std::vector<QueuedTap> queuedTaps_;
    bool replaying_ = false;
    int winner_ = -1;  // the winning side once the match has ended
    std::optional<EndReason> endReason_;
    bool clockHeld_ = false;  // the mover's move is made: the clock waits
    std::string notice_;      // the status line's message, until noticeUntil_ (game seconds)
    double noticeUntil_ = 0.0;
    RoutineId rejoinCountdown_ = 0;
};

}  // namespace mill
