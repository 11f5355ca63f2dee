// The match controller of the game scene: the mode, the board tables and
// queries, the start of play, the turn state machine and timer, the hand-over
// between the sides, the highlights and removal prompt, and the result.
//
// The turn lives here. One tap against the rules engine reads top-down:
//   PointData tap -> OnPointTapped -> SetStone / MoveStone -> Stone travels;
//   Stone arrives -> OnStoneArrived -> AI::SetStoneForHuman, mill test, Switch;
//   the state step: SWITCH -> AI::switchPlayer; next frame PLAY -> AI::playNextTurn;
//   the AI's waiting step -> ApplyComputerMove -> SetStone / MoveStone, RemoveStone.
// A frame steps every stone (travel, pending removal) before the state step,
// so a hand-over asked for by an arrival is carried out in the same frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/store/settings.h"
#include "scene/board/easy_player.h"

namespace mill {

namespace ai {
class AIOption;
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

    // --- mode
    int Gamemode = PlayervsCPU;
    bool IsBoatPlayer = false;
    int Mode = Easy;
    std::shared_ptr<ai::AIOption> mAIOption;
    Ref<AI> mAI;                   // the rules-engine controller (a component on this object)
    EasyPlayer easyPlayer{*this};  // the scene's own computer player

    // --- turn state
    int State = IDLE;
    int ActivePlayer = 1;
    bool Hasturn = false;
    std::string CurrentplayerTurn;
    int Moves = 18;
    int OpponentMovsCount = 0;
    bool Gameover = false;
    bool IsMatchFinished = false;
    bool StartPlayStatus = false;
    std::int32_t PlayerWinCount = 0;
    std::int32_t PlayerLooseCount = 0;
    std::int32_t CurrentTime = 0;
    Ref<Stone> CurrentSelectedStone;

    // --- turn timer
    float MaxturnTime = 20.0F;
    float CurrentTurnTime = 0.0F;
    float TimerFraction = 0.0F;
    Ref<Slider> SliderTimerRed;   // shown while blue is to move
    Ref<Slider> SliderTimerBlue;  // shown while red is to move

    // --- screen elements
    Ref<SceneObject> InfoPanel, InfoText, OkButton, CrossButton;
    Ref<SceneObject> ExitPanel, BG_2D;
    Ref<SceneObject> SelfPanel, SelfUserNameText, SelfPlayerCoinsText;
    Ref<SceneObject> RemotePanel, RemoteUserNameText, RemotePlayerCoinsText;
    Ref<SceneObject> CPU_Info;

    // --- sounds: one source, five clips (file paths)
    Ref<AudioSource> audiosource;
    std::string DiceMove, StoneSlide, MillFormed, DiceRemove, Victory;

    // --- board tables and reserves
    std::array<int, 2> Playersindex{1, 0};  // the opponent of side s
    std::map<int, std::array<int, 4>> Adjcent;  // horizontal line partners, then vertical
    std::map<int, std::vector<int>> AdjecentMoveablePositions;
    std::vector<int> InnerCirclePoints{17, 19, 21, 23};
    std::map<int, std::array<int, 4>> GoldenPointsDict;
    std::vector<Ref<Stone>> RedStonesList, BlueStonesList;
    StoneQueue RedStones, BlueStones;         // stones still to set, head first
    std::map<int, StoneQueue*> Stones;        // 1 -> RedStones, 0 -> BlueStones
    std::vector<Ref<Stone>> StoneContainer;   // red then blue: the stone index of online messages
    std::vector<PointData*> EngaedPointList;  // scratch of GetAllEnagedStonePoints
    std::list<Ref<SceneObject>> RegisteredPoints;  // point objects for the rules engine, in start order

    // The stored settings the match reads and writes.
    Settings& settings() const { return settings_; }

    // --- lifecycle
    // Becomes `manager`, reads the stored variation and takes the computed moves of its AI.
    void awake() override;
    // Builds StoneContainer, chooses the level and starts the start-of-play sequence.
    void start() override;
    // The stones' steps, the state step (SWITCH, PLAY) and the timer.
    void update() override;

    // --- the actions of a turn: taps, the computer players and (online) the
    // replay of the other device's actions all come here; a tap also sends its
    // action to the other device first. A set or a move commits the mover's
    // turn (Hasturn cleared); the rest follows the arrival.
    // Sets the head of `side`'s reserve on `to`; false (logged) when none is left.
    bool SetStone(int side, PointData& to, bool sound = true);
    // Moves `stone` to `to`.
    void MoveStone(Stone& stone, PointData& to, bool sound = true);
    // The mover removes `stone` after a mill; against the rules engine the human's removal goes to its board.
    void RemoveStone(Stone& stone);
    // The computer's move, already on the rules engine's board: its stone travels, its removal goes at once.
    void ApplyComputerMove(const ComputerMove& move);
    // Every set, move and removal, whoever makes it.
    Event<const BoardAction&> OnBoardAction;

    // --- what the points and stones report
    // A tap on a point: the human's set, or the move of the selected stone.
    void OnPointTapped(PointData& point);
    // A tap on a stone: a removal after a mill, or the selection for a move.
    void OnStoneTapped(Stone& stone);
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
    // The turn time ran out: the side to move loses; no count changes (except against the bot).
    void TimeOver();
    // A removal left a side with two stones after the setting phase, the side to move
    // cannot move, or (against the bot) its time ran out: the result.
    void GameOver(const std::string& PlayerId);
    // Online: asks the online controller to hand the turn over.
    void SendSwitchRequest();
    // Online: the hand-over arrived.
    void ReceiveSwitchRequest();
    // The opponent left and may rejoin within TTL milliseconds (decimal text).
    void AnotherPlayerDisconnect(const std::string& TTL, const std::string& PlayerID);
    // Leaves the match for the menu (online: asks the server first).
    void OnClickOkButton();
    // The back key or the menu's exit entry: the leave confirmation, once.
    void OnClickBack();
    // The leave confirmation's Stay: closes it.
    void OnClickStay();
    // The match is over and its result panel is open.
    bool ResultShown() const;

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
    // jumps) none of which has an empty movable neighbour.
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
    void Play(const std::string& clip);

    // An online match (the online controller relays the moves).
    bool Online() const { return Gamemode == PlayervsPlayer; }
    // This device's player id (the session's SelfPlayerID).
    std::string SelfPlayerID() const;

    // --- calls into the online controller (none yet: each logs and does nothing)
    // A live-match message; the "102" hand-over; the end of a match by time; the winner's claim;
    // a win against the bot; leaving.
    void SendMatchevents(const std::map<std::string, std::string>& message);
    void SendDataMessage(const std::string& PlayerID);
    void EndMatch(const std::string& PlayerID);
    void WinMatch(const std::string& PlayerID);
    void WinFromBot();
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
    // The head of `side`'s reserve, taken from it, or null.
    Stone* TakeReserveHead(int side);
    // Sends `stone` to `to` for the side to move.
    void SendStone(Stone& stone, PointData& to);
    // The selection for a move: the ring and the destinations.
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
    void OnlineStart();
    void CountWin();
    void CountLoss();
    // The result panel with `text` and its OK button, above every panel and closed to other taps.
    void ShowResult(const std::string& text);
    // Shows the result panel above every other panel (and the backdrop there, when shown).
    void ShowResultPanel();
    // Offline, a panel covers the board: the player cannot act.
    bool ClockPaused() const;
    // The match stops: no more turns, no timer.
    void StopMatch();
    // The side to move cannot move: it loses, as by a removal; whether it did.
    bool EndIfBlocked(int sideToMove);

    Settings& settings_;
    bool sideToMoveLost_ = false;  // the match ended against the side to move (blocked, or the bot's timer)
    bool clockHeld_ = false;       // the mover's move is made: the clock waits
    std::string notice_;           // the status line's message, until noticeUntil_ (game seconds)
    double noticeUntil_ = 0.0;
};

}  // namespace mill
