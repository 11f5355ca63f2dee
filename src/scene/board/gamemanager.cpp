/*
 * Runs a match on the board scene: each frame it steps the stones, then a small state machine
 * (PLAY opens a turn, IDLE waits, SWITCH hands over), then the clock. Sets, moves and removals
 * asked for by taps, computer players, the other device or a replay pass through Act, which checks
 * them against turn and rules before anything changes. Stones report back when they arrive or are
 * gone, and those reports test for mills, offer a removal, end the match or pass the turn. Online,
 * activePlayer_ stays this device's side and currentPlayerTurn_ names whose turn it is; offline,
 * activePlayer_ itself alternates.
 */
#include "scene/board/gamemanager.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>

#include "ai/ai_option.h"
#include "rules/game_board.h"
#include "rules/player.h"
#include "log/log.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "scene/board/board_setup.h"
#include "scene/board/online_match.h"
#include "scene/board/point_data.h"
#include "scene/board/rules_engine_controller.h"
#include "scene/board/stone.h"
#include "scene/ui/object_helpers.h"
#include "scene/ui/vibrate.h"
#include "session/session_manager.h"

namespace mill {
namespace {

// The side of the stone on `p` (standing or travelling there), or -1 for none.
int SideOn(const PointData& p) {
    const Stone* s = p.stone.get();
    return s ? s->StoneCode : -1;
}

// The scene index of the point a stone stands on, -1 in the reserve.
int StandsOn(const Stone& s) {
    const PointData* at = s.Destination.get();
    return at ? at->PointIndex : -1;
}

void showSlider(const Ref<Slider>& slider, bool on) {
    if (Slider* s = slider.get()) s->object().setActive(on);
}

// Stored: the id of the last online match whose result this device counted.
constexpr std::string_view kCountedMatch = "CountedMatch";

}  // namespace

using rules::Difficulties;
using rules::MillVariant;

Gamemanager::Gamemanager(Settings& settings) : settings_(settings) {}

Gamemanager::~Gamemanager() = default;

// --- lifecycle

void Gamemanager::awake() {
    // The first manager to wake becomes the shared one; a later one leaves it in place.
    if (!manager) manager = this;
    mAI = object().get<AI>();
    if (AI* ai = mAI.get()) ai->OnComputerMove.subscribe([this](const ComputerMove& move) { ApplyComputerMove(move); });
    // Value 3 is a match against the computer dressed as a remote player: it shares the
    // PlayervsCPU mode and differs by isBoatPlayer_ alone. Another or missing value leaves
    // gamemode_ as it was.
    switch (settings_.getInt("GameVariation", -1)) {
        case 0: gamemode_ = PlayervsCPU; break;
        case 1: gamemode_ = LocalPlayervsLocalPlayer; break;
        case 2: gamemode_ = PlayervsPlayer; break;
        case 3:
            isBoatPlayer_ = true;
            gamemode_ = PlayervsCPU;
            break;
        default: break;
    }
}

void Gamemanager::start() {
    if (settings_.hasKey("LooseCount")) playerLossCount_ = settings_.getInt("LooseCount");
    // The slider shows 1 minus time times this factor: with a limit of 40 seconds, 10 seconds used
    // give 0.75.
    timerFraction_ = 1.0F / MaxturnTime;
    stoneContainer_.clear();
    // Red before blue is a fixed order: StoneIndex is a position in this list, and online that
    // number names the stone to the other device. With nine red stones the first blue one is 9.
    stoneContainer_.insert(stoneContainer_.end(), RedStonesList.begin(), RedStonesList.end());
    stoneContainer_.insert(stoneContainer_.end(), BlueStonesList.begin(), BlueStonesList.end());
    // Must come before StartPlay, which reads mode_ to choose between the rules engine and the
    // Easy player.
    SetMode();
    SetGoldenDict();
    startRoutine(StartPlay());
    runtime().time().timeScale = 1.0F;
}

void Gamemanager::update() {
    // The stones go first, so a switch requested during their step is carried out by StepState in
    // this same frame.
    for (const auto& ref : stoneContainer_)
        if (Stone* stone = ref.get()) stone->Step(*this);
    StepState();
    Timer();
}

// Offline a handover takes two frames: SWITCH changes the side and sets PLAY, and the next call
// opens the turn. Online SWITCH only sends the request and goes idle; HandOverTo later sets PLAY
// if the turn comes to this device.
void Gamemanager::StepState() {
    if (state_ == SWITCH) {
        if (Online()) {
            SendSwitchRequest();
            state_ = IDLE;
            return;
        }
        ResetTimer();
        // The controller is told of every offline handover, so that its side to move keeps step
        // with activePlayer_.
        if (RulesEnginePlays() && mAI) mAI->switchPlayer();
        SwitchPlayer();
        state_ = PLAY;
    } else if (state_ == PLAY) {
        // No state change is needed here, since ending the match has already set IDLE.
        if (EndIfBlocked(activePlayer_)) return;
        hasTurn_ = true;
        // Online the clock is started through StartTurnTimers instead.
        if (!Online()) clockRunning_ = true;
        if (gamemode_ == PlayervsCPU && activePlayer_ == 0) {
            if (isBoatPlayer_)
                startRoutine(BotTurn());
            else
                ComputerTurn();
        }
        state_ = IDLE;
        // hasTurn_ is true by now, so the first kept tap is judged like a fresh one. Once it sets
        // a stone in motion, the taps after it are kept again for the following turn.
        ReplayQueuedTaps();
    }
}

// --- start of play

void Gamemanager::SetMode() {
    // Level 0 splits: against the bot the rules engine plays with the EASIER option and mode_ is
    // left alone, otherwise mode_ becomes Easy and no option is made. isBoatPlayer_ must therefore
    // be set before, as awake does.
    switch (settings_.getInt("Mode", -1)) {
        case 3:
            mode_ = Hard;  // the screen's hardest; the search is the Master level's
            mAIOption = std::make_shared<ai::AIOption>(MillVariant::MILL9, Difficulties::MASTER);
            break;
        case 2:
            mode_ = Hard;
            mAIOption = std::make_shared<ai::AIOption>(MillVariant::MILL9, Difficulties::HARDEST);
            break;
        case 1:
            mode_ = Medium;
            mAIOption = std::make_shared<ai::AIOption>(MillVariant::MILL9, Difficulties::HARD);
            break;
        case 0:
            if (isBoatPlayer_)
                mAIOption = std::make_shared<ai::AIOption>(MillVariant::MILL9, Difficulties::EASIER);
            else
                mode_ = Easy;
            break;
        default: break;
    }
}

void Gamemanager::SetGoldenDict() {
    GoldenPointsDict[17] = {8, 1, 9, 10};
    GoldenPointsDict[19] = {10, 3, 11, 12};
    GoldenPointsDict[21] = {12, 5, 13, 14};
    GoldenPointsDict[23] = {8, 7, 15, 14};
}

// Rebuilds both reserves and both tables from nothing, so a repeated call adds no duplicates. It
// also fixes the side codes used throughout: 1 for red, 0 for blue. List entries without a stone
// are skipped.
void Gamemanager::DataInit() {
    redStones_.clear();
    blueStones_.clear();
    Adjcent.clear();
    AdjecentMoveablePositions.clear();
    for (const auto& ref : RedStonesList) {
        if (Stone* s = ref.get()) {
            s->StoneCode = 1;
            redStones_.push_back(ref);
        }
    }
    for (const auto& ref : BlueStonesList) {
        if (Stone* s = ref.get()) {
            s->StoneCode = 0;
            blueStones_.push_back(ref);
        }
    }
    NineManAddjecentposition();
    NineMnAdjecentPossibleMovablePositions();
}

// Each row holds a point's partners on its two lines, as entries 0-1 and entries 2-3. Row 9 is {8,
// 10, 17, 1}, so a stone on 9 closes a mill with 8 and 10 or with 17 and 1. The mill tests and
// FlashMills rely on this pairing.
void Gamemanager::NineManAddjecentposition() {
    static constexpr std::array<std::array<int, 4>, 24> kLines{{
        {1, 2, 6, 7},     {0, 2, 9, 17},   {0, 1, 3, 4},     {11, 19, 4, 2},  {5, 6, 2, 3},     {4, 6, 13, 21},
        {5, 4, 7, 0},     {15, 23, 6, 0},  {9, 10, 14, 15},  {8, 10, 17, 1},  {8, 9, 11, 12},   {19, 3, 10, 12},
        {13, 14, 10, 11}, {12, 14, 21, 5}, {12, 13, 15, 8},  {23, 7, 8, 14},  {17, 18, 23, 22}, {16, 18, 9, 1},
        {16, 17, 19, 20}, {11, 3, 18, 20}, {21, 22, 19, 18}, {20, 22, 13, 5}, {20, 21, 23, 16}, {15, 7, 22, 16},
    }};
    for (int i = 0; i < 24; ++i) Adjcent[i] = kLines[static_cast<std::size_t>(i)];
}

// The points one step away, which differ from the line partners: 0 shares a line with 2 but can
// step to 1 and 7 only. The order within a row counts, since the Easy player takes the first empty
// neighbour.
void Gamemanager::NineMnAdjecentPossibleMovablePositions() {
    static const std::array<std::vector<int>, 24> kNeighbours{{
        {1, 7},   {0, 2, 9},      {1, 3},   {2, 4, 11},      {3, 5},   {4, 6, 13},      {5, 7},   {6, 0, 15},
        {9, 15},  {8, 10, 17, 1}, {9, 11},  {10, 12, 19, 3}, {11, 13}, {12, 14, 21, 5}, {15, 13}, {8, 14, 23, 7},
        {17, 23}, {16, 18, 9},    {17, 19}, {18, 20, 11},    {19, 21}, {20, 22, 13},    {23, 21}, {22, 16, 15},
    }};
    for (int i = 0; i < 24; ++i) AdjecentMoveablePositions[i] = kNeighbours[static_cast<std::size_t>(i)];
}

// Collects the points' scene objects, which StartPlay hands to the rules-engine controller.
void Gamemanager::PointDataRegister(PointData& point) { RegisteredPoints.emplace_back(&point.object()); }

// Shows the computer in the remote player's panel. Without an online controller the panel still
// opens, but name and coins stay as they were.
void Gamemanager::BoatSetup() {
    show(RemotePanel, true);
    const OnlineMatch* online = OnlineMatch::current;
    if (!online) {
        log::error("OnlineConn is not available: RemotePlayerName, RemotePlayerCoins");
        return;
    }
    setText(RemoteUserNameText, online->RemotePlayerName());
    setText(RemotePlayerCoinsText, std::to_string(online->RemotePlayerCoins()));
}

void Gamemanager::LocalPlayerSetup() {
    show(RemotePanel, true);
    setText(RemoteUserNameText, "Player 2");
}

Gamemanager::SessionPlayer Gamemanager::SessionManagerPlayer() const {
    if (const SessionManager* session = SessionManager::manager.get())
        return {session->PlayerName, std::to_string(session->PlayerCoins)};
    // A match started from the command line, before any menu.
    return {settings_.getString("UserName", "Guest"), settings_.getString("UserCoins", "0")};
}

// Empty when there is no session manager.
std::string Gamemanager::SelfPlayerID() const {
    const SessionManager* session = SessionManager::manager.get();
    return session ? session->SelfPlayerID : std::string();
}

// Prepares reserves and tables first, then the chosen opponent, waits a second and opens the first
// turn. The Easy branch may run once a match only, because SetWeight adds to its running total. An
// online match leaves after the wait and is opened by OnlineStart.
Routine Gamemanager::StartPlay() {
    DataInit();
    if (gamemode_ == PlayervsCPU) {
        if (RulesEnginePlays()) {
            if (mAI && mAIOption)
                mAI->AIConst(mAIOption, RegisteredPoints);
            else
                log::error("The rules-engine controller is missing from the game scene");
        } else {
            SetMode();
            easyPlayer.SetWeight();
            easyPlayer.SetFunctionProbabilty();
        }
        if (isBoatPlayer_)
            BoatSetup();
        else
            show(CPU_Info, true);
    } else if (gamemode_ == LocalPlayervsLocalPlayer) {
        LocalPlayerSetup();
    }
    co_await waitSeconds(1.0);
    if (Online()) {
        co_await OnlineStart();
        co_return;
    }
    const SessionPlayer self = SessionManagerPlayer();
    show(SelfPanel, true);
    setText(SelfUserNameText, self.PlayerName);
    setText(SelfPlayerCoinsText, self.PlayerCoins);
    Vibrate::VibrateDevice();
    // Straight to PLAY without a SWITCH, so the side already in activePlayer_ opens the match.
    state_ = PLAY;
    if (RulesEnginePlays() && mAI) mAI->playNextTurn();
}

// Takes this device's side from the match and announces the player. Unless the list holds exactly
// two players and the side is 0 or 1, it returns to the menu, since each later turn test depends
// on that side.
Routine Gamemanager::OnlineStart() {
    OnlineMatch* online = OnlineMatch::current;
    const int side = online ? online->PlayerCount() : -1;
    if (!online || online->PLayerList().size() != 2 || (side != 0 && side != 1)) {
        log::error("Online match refused: the player list does not hold this device and one opponent");
        runtime().loadScene("Menu");
        co_return;
    }
    activePlayer_ = side;
    const bool reentered = online->Reentered();  // the match's record holds this device's "97" and "98"
    if (!reentered)
        SendMatchevents({{"OpCode", "97"},
                         {"PlayerID", SelfPlayerID()},
                         {"PlayerCoins", SessionManagerPlayer().PlayerCoins},
                         {"ID", std::to_string(activePlayer_)}});
    // List entry 1 has the first turn. Side 1 goes on to PLAY below, while side 0 keeps its state
    // until HandOverTo names it.
    currentPlayerTurn_ = online->PLayerList()[1];
    if (activePlayer_ != 1) co_return;  // this device waits for its first turn
    if (!reentered) SendMatchevents({{"OpCode", "98"}});
    co_await waitSeconds(1.0);
    Vibrate::VibrateDevice();
    state_ = PLAY;
}

// Used for the bot alone, which waits a random while before it moves. Should the match end during
// the wait, a move that still comes is refused in Act.
Routine Gamemanager::BotTurn() {
    co_await waitSeconds(Random::range(1, 4));
    ComputerTurn();
}

// The Easy player makes its requests within this call. The rules engine answers through
// OnComputerMove, which leads to ApplyComputerMove.
void Gamemanager::ComputerTurn() {
    if (replaying_) return;  // the kept turn comes from the record
    if (EasyPlays()) {
        easyPlayer.CPUTurn();
        return;
    }
    log::info("CPU turn at level " + std::to_string(mode_) + (isBoatPlayer_ ? " (bot)" : ""));
    if (AI* ai = mAI.get())
        ai->playNextTurn();
    else
        log::error("CPU turn: no rules-engine controller");
}

// --- the one entry for every change of the board

ActionResult Gamemanager::RequestSet(int side, PointData& to, Actor by, bool sound) {
    return Act({BoardAction::Set, by, side, nullptr, &to, sound});
}

ActionResult Gamemanager::RequestMove(Stone& stone, PointData& to, Actor by, bool sound) {
    return Act({BoardAction::Move, by, stone.StoneCode, &stone, &to, sound});
}

ActionResult Gamemanager::RequestRemoval(Stone& stone, Actor by) {
    // The acting side is the opponent of the stone's owner, found with the same lookup as in
    // GetOpponentPlayerIndex. StoneCode must be a valid index there, otherwise at() throws.
    return Act({BoardAction::Remove, by, Playersindex.at(static_cast<std::size_t>(stone.StoneCode)), &stone, nullptr});
}

// Nothing on the board changes until both checks have passed; an empty refusal text means the
// action was carried out.
ActionResult Gamemanager::Act(const BoardRequest& request) {
    if (std::string why = Refusal(request); !why.empty()) return {std::move(why)};
    Carry(request);
    return {};
}

// The order of the checks matters: the later ones, and Carry, use the stone, its point and the
// target without testing them for null again.
std::string Gamemanager::Refusal(const BoardRequest& request) const {
    if (gameover_) return "the match is over";
    if (request.kind == BoardAction::Remove ? !request.stone : !request.to) return "no stone or point named";
    if (request.kind == BoardAction::Move && (!request.stone || !request.stone->Destination.get()))
        return "no stone on the board to move";
    if (request.to && !request.to->Empty()) return "no empty point " + std::to_string(request.to->PointIndex);
    if (std::string why = TurnRefusal(request); !why.empty()) return why;
    return RulesRefusal(request);
}

// Decides by who asks whether it is that asker's moment to act. hasTurn_ says that the set or move
// of the turn is still due; a removal is exempt from it, because it comes after the move that used
// it up.
std::string Gamemanager::TurnRefusal(const BoardRequest& request) const {
    const bool removal = request.kind == BoardAction::Remove;
    const int mover = request.side;
    switch (request.by) {
        case Actor::Tap:
            // Online, activePlayer_ does not change with the turn, so the turn's owner is compared
            // instead of the side.
            if (Online() ? !OwnTurnOnline() : mover != activePlayer_) return "not this side's turn";
            if (gamemode_ == PlayervsCPU && mover != 1) return "taps play the human's side only";
            if (!removal && !hasTurn_) return "the turn's set or move is made";
            break;
        case Actor::Easy:
        case Actor::Search:
            if (gamemode_ != PlayervsCPU || mover != 0 || activePlayer_ != 0) return "not the computer's turn";
            if (!removal && !hasTurn_) return "the computer's set or move is made";
            break;
        case Actor::Remote:
            if (!Online() || OwnTurnOnline()) return "not the other side's turn";
            // activePlayer_ is this device's side here, so the remote player must name the other
            // one.
            if (mover == activePlayer_) return "an action for this device's side";
            // hasTurn_ belongs to this device, so the remote side has its own marks: moverActed_
            // blocks a second set or move until the next handover, and highlighted stones of this
            // side mean that its mill still awaits a removal.
            if (!removal && (moverActed_ || RemovalOffered(activePlayer_)))
                return request.kind == BoardAction::Set ? "not the other side's set now"
                                                        : "not the other side's move now";
            break;
        case Actor::Replay:
            // Replay covers this device's own actions in an online match, so the turn and the side
            // must both be its own.
            if (!Online() || !OwnTurnOnline() || mover != activePlayer_) return "not this device's turn";
            if (!removal && !hasTurn_) return "the turn's set or move is made";
            break;
    }
    // A removal follows a mill of the mover: its prompt is out (the search removes at once, with its move).
    if (removal && request.by != Actor::Search && !request.stone->Removable())
        return "stone " + std::to_string(StoneIndex(*request.stone)) + " may not be removed";
    return {};
}

namespace {

// The scene's side 1 (red, the human against the computer) is white in the rules engine.
rules::GameColor ColourOf(int side) { return side == 1 ? rules::GameColor::WHITE : rules::GameColor::BLACK; }

// The two sides for the rules engine, `side` to move; the setting phase is the match's (Moves), not a side's.
struct RulesSides {
    // Only whether stones remain to be set is passed on, as a count of 1 or 0, not the true
    // number.
    RulesSides(int side, bool setting) : mover(ColourOf(side)), other(ColourOf(1 - side)) {
        mover.setOtherPlayer(&other);
        other.setOtherPlayer(&mover);
        mover.setSetCount(setting ? 1 : 0);
    }
    // The two players point at each other inside this object; a copy would keep pointers into the
    // original.
    RulesSides(const RulesSides&) = delete;
    RulesSides& operator=(const RulesSides&) = delete;
    rules::Player mover, other;
};

// Two nulls count as equal. A set has no source point, so it matches a legal move whose source is
// null too, and one null against a real point does not match.
bool SameCell(const rules::Position* cell, const PointData* point) {
    if (!cell || !point) return !cell && !point;
    return cell->getX() == point->x && cell->getY() == point->y;
}

}  // namespace

// Copies the scene's stones onto an empty engine board. A travelling stone already counts on the
// point it is heading for.
void Gamemanager::FillRulesBoard(rules::GameBoard& board) const {
    for (const auto& ref : Points()) {
        const PointData* p = ref.get();
        if (const Stone* s = p ? p->stone.get() : nullptr)
            board.makeSetMove(board.getGameBoardPosAt(p->x, p->y), ColourOf(s->StoneCode));
    }
}

// Builds a new engine board from the scene for each request, so there is no second board state to
// keep in step. A removal is tested for mill protection; a set or move must appear in the engine's
// list of legal moves.
std::string Gamemanager::RulesRefusal(const BoardRequest& request) const {
    rules::Mill9 board;
    FillRulesBoard(board);
    if (request.kind == BoardAction::Remove) {
        const PointData* at = request.stone->Destination.get();
        const rules::GameColor victim = ColourOf(request.stone->StoneCode);
        const rules::GameBoardPosition* cell = at ? board.getGameBoardPosAt(at->x, at->y) : nullptr;
        if (!cell || board.getColorAt(cell) != victim) return "no stone of the other side to remove";
        const auto positions = board.getPositions(victim);
        const bool allInMills = std::all_of(positions.begin(), positions.end(), [&](const rules::GameBoardPosition* p) {
            return board.isInMill(p, victim);
        });
        // A stone in a mill is protected while its side has one outside. With four stones, three
        // of them in a mill, only the fourth may go; with just those three, any of them may.
        if (board.isInMill(cell, victim) && !allInMills) return "that stone stands in a mill";
        return {};
    }
    const RulesSides sides(request.side, moves_ > 0);
    // Null for a set, which is what SameCell needs to match a move without a source.
    const PointData* from = request.kind == BoardAction::Move ? request.stone->Destination.get() : nullptr;
    if (request.kind == BoardAction::Move && request.stone->StoneCode != request.side)
        return "stone " + std::to_string(StoneIndex(*request.stone)) + " is not the mover's";
    const rules::MoveList legal = board.possibleMoves(sides.mover);
    const bool found = std::any_of(legal.begin(), legal.end(), [&](const rules::Move& m) {
        return SameCell(m.getSrc(), from) && SameCell(m.getDest(), request.to);
    });
    if (found) return {};
    // The request is refused by now; these lines only choose the reason that gets logged.
    if (request.kind == BoardAction::Set) return moves_ > 0 ? "no set there" : "no stone left to set";
    if (moves_ > 0) return "a move while stones are still set";
    return "point " + std::to_string(request.to->PointIndex) + " is not next to the stone";
}

// Carries out a request that has passed Refusal. Taps are also sent to the other device when
// online; remote and replayed actions are not, as that would send them back.
void Gamemanager::Carry(const BoardRequest& request) {
    PointData* to = request.to;
    Stone* stone = request.stone;
    const bool tap = request.by == Actor::Tap;
    const bool byOpponent = request.by == Actor::Remote || request.by == Actor::Search;
    // Counts sets and moves of the remote player and of the rules engine. The Easy player's are
    // not included.
    if (byOpponent && request.kind != BoardAction::Remove) ++opponentMoves_;
    switch (request.kind) {
        case BoardAction::Set:
            // Leaves early when no stone was set, or when there is nobody to tell because this was
            // not a tap in an online match.
            if (!SetStone(request.side, *to, request.sound) || !tap || !Online()) return;
            if (request.side == 1)
                to->SendMoveRedStoneRPC();
            else
                to->SendMoveBlueStoneRPC();
            return;
        case BoardAction::Move:
            if (tap) {
                // The marked destinations are looked up from the point the stone stands on, so
                // they must be cleared before it starts to travel.
                FinishSelection(*stone);
                if (Online()) to->StonMovement(StoneIndex(*stone));
            }
            MoveStone(*stone, *to, request.sound);
            return;
        case BoardAction::Remove:
            if (tap && Online()) stone->kickRemoteStoneRPC(StoneIndex(*stone));
            RemoveStone(*stone);
            return;
    }
}

bool Gamemanager::OwnTurnOnline() const { return currentPlayerTurn_ == SelfPlayerID(); }

// --- carrying out

bool Gamemanager::SetStone(int side, PointData& to, bool sound) {
    Stone* stone = TakeReserveHead(side);
    if (!stone) {
        log::error("No stone left to set for side " + std::to_string(side));
        return false;
    }
    // Listeners are told before moves_ drops and before the stone travels, so they still see the
    // counts and points from before the action.
    OnBoardAction.invoke({BoardAction::Set, *stone, nullptr, to});
    // One counter serves both sides: with 18 stones to set it reaches 0 after nine each, and the
    // moving phase begins.
    if (moves_ > 0) --moves_;
    if (sound) PlayClip(DiceMove);
    StartTravel(*stone, to);
    return true;
}

void Gamemanager::MoveStone(Stone& stone, PointData& to, bool sound) {
    // Must precede the travel, while Destination is still the point the stone leaves.
    OnBoardAction.invoke({BoardAction::Move, stone, stone.Destination.get(), to});
    if (sound) PlayClip(StoneSlide);
    StartTravel(stone, to);
}

// Shared end of a set and a move. It uses up the turn's action and stops the turn time until the
// next ResetTimer or a removal prompt. The last argument is true for the human's stones against
// the computer and false otherwise.
void Gamemanager::StartTravel(Stone& stone, PointData& to) {
    hasTurn_ = false;
    moverActed_ = true;
    clockHeld_ = true;
    stone.StartMoveStone(to, to.x, to.y, gamemode_ == PlayervsCPU && stone.StoneCode == 1);
}

Gamemanager::StoneQueue& Gamemanager::Reserve(int side) { return side == 1 ? redStones_ : blueStones_; }

const Gamemanager::StoneQueue& Gamemanager::Stones(int side) const { return side == 1 ? redStones_ : blueStones_; }

// Takes the front stone out of the reserve, dropping entries whose stone no longer exists, and
// returns null once the reserve is used up. The caller must place the stone, since nothing lists
// it as spare any more.
Stone* Gamemanager::TakeReserveHead(int side) {
    StoneQueue& reserve = Reserve(side);
    while (!reserve.empty()) {
        Stone* stone = reserve.front().get();
        reserve.pop_front();
        if (stone) return stone;
    }
    return nullptr;
}

// Listeners and the rules engine are told first, while the stone still has its point and
// coordinates.
void Gamemanager::RemoveStone(Stone& stone) {
    if (PointData* at = stone.Destination.get()) OnBoardAction.invoke({BoardAction::Remove, stone, nullptr, *at});
    // Only the human's removal is passed on; the engine knows the removals it chose itself.
    if (RulesEnginePlays() && activePlayer_ == 1)  // the human removes
        if (AI* ai = mAI.get()) ai->kickTheBotStoneByHuman(stone.srcX, stone.srcY);
    clockHeld_ = true;
    PlayClip(DiceRemove);
    stone.kickTheStone();
}

// Carries out what the rules engine decided: a set when no source point is given, otherwise a
// move, and then its removal if there is one. A refused move also drops the removal that belongs
// to it.
void Gamemanager::ApplyComputerMove(const ComputerMove& move) {
    Stone* stone = move.from ? move.from->stone.get() : nullptr;
    const ActionResult done =
        stone ? RequestMove(*stone, *move.to, Actor::Search, false) : RequestSet(0, *move.to, Actor::Search, false);
    if (!done) {
        log::error("The computer's move is refused: " + done.refusal);
        return;
    }
    PlayClip(DiceMove);  // a slide of the rules engine sounds like a set
    if (!move.removed) return;
    Stone* victim = move.removed->stone.get();
    if (!victim) {
        log::error("The computer's removal: no stone on point " + std::to_string(move.removed->PointIndex));
        return;
    }
    // Requested at once, while the moving stone may still be travelling. That is why TurnRefusal
    // asks no removal prompt of the search, and why the turn passes in OnStoneRemoved and not on
    // arrival.
    if (const ActionResult removed = RequestRemoval(*victim, Actor::Search); !removed)
        log::error("The computer's removal is refused: " + removed.refusal);
}

// --- what the points and stones report

void Gamemanager::OnPointTapped(PointData& point) {
    // QueueTap does more than test: when it returns true it has stored the tap. It must therefore
    // come after the replay check, so that taps during a replay are dropped and not kept.
    if (replaying_ || QueueTap(&point, nullptr) || !point.Empty()) return;
    // While stones remain to be set a tap sets one; afterwards it moves the selected stone, and
    // does nothing if none is selected.
    if (Stone* selected = selected_.get(); selected && moves_ <= 0)
        RequestMove(*selected, point, Actor::Tap);
    else if (moves_ > 0)
        RequestSet(activePlayer_, point, Actor::Tap);
}

void Gamemanager::OnStoneTapped(Stone& stone) {
    if (gameover_ || replaying_ || QueueTap(nullptr, &stone)) return;
    // One removal per mill: a second highlighted stone tapped in the same frame waits.
    const auto removing = [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && s->Isout;
    };
    if (std::any_of(stoneContainer_.begin(), stoneContainer_.end(), removing)) return;
    // A stone of the other side can only mean a removal. Without a highlight the tap is ignored,
    // with a notice if other stones of that side are offered.
    if (stone.StoneCode != activePlayer_) {
        if (!stone.Removable()) {
            if (RemovalOffered(stone.StoneCode)) ShowNotice("That stone stands in a mill: it is protected");
            return;
        }
        RequestRemoval(stone, Actor::Tap);
        return;
    }
    // An own stone can be selected only in the moving phase and before the turn's move is made.
    if (moves_ > 0 || !hasTurn_) return;
    if (gamemode_ == PlayervsCPU && activePlayer_ != 1) return;
    SelectStone(stone);
}

// With two players on one device, keeps taps that come after the turn's action while stones still
// travel or the handover is under way. If all is at rest and idle, a removal prompt may be
// waiting, so the tap is left to act at once.
bool Gamemanager::QueueTap(PointData* point, Stone* stone) {
    if (gamemode_ != LocalPlayervsLocalPlayer || gameover_ || hasTurn_) return false;
    const auto busy = [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && (s->StartMove || s->Isout);
    };
    if (state_ == IDLE && std::none_of(stoneContainer_.begin(), stoneContainer_.end(), busy)) return false;
    queuedTaps_.push_back({point, stone});
    return true;
}

void Gamemanager::ReplayQueuedTaps() {
    std::vector<QueuedTap> taps;
    // The list is emptied first because a replayed tap may be queued again; looping over
    // queuedTaps_ itself would then change it during the loop.
    taps.swap(queuedTaps_);
    for (const QueuedTap& tap : taps) {
        if (PointData* point = tap.point.get()) OnPointTapped(*point);
        if (Stone* stone = tap.stone.get()) OnStoneTapped(*stone);
    }
}

bool Gamemanager::RemovalOffered(int side) const {
    // A highlight on stones of this side means that the other side has a mill and has yet to
    // remove one.
    return std::any_of(stoneContainer_.begin(), stoneContainer_.end(), [side](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && s->StoneCode == side && s->Removable();
    });
}

void Gamemanager::ShowNotice(std::string text) {
    notice_ = std::move(text);
    noticeUntil_ = time().time + kNoticeSeconds;
}

std::string Gamemanager::CurrentNotice() const { return time().time < noticeUntil_ ? notice_ : std::string(); }

// Only the old ring is taken off by hand. The destinations of the earlier stone need no clearing,
// because marking the new ones sets the highlight of every point on or off.
void Gamemanager::SelectStone(Stone& stone) {
    if (Stone* previous = selected_.get()) previous->ShowRing(false);
    selected_ = &stone;
    stone.ShowRing(true);
    ShowDestinations(stone, true);
}

void Gamemanager::FinishSelection(Stone& stone) {
    stone.ShowRing(false);
    ShowDestinations(stone, false);
}

// With more than three stones a side steps to neighbours, with three or fewer it jumps to any
// empty point. Showing and clearing must see the same stone count, or marks of the other kind
// would stay.
void Gamemanager::ShowDestinations(const Stone& stone, bool on) {
    const int from = StandsOn(stone);
    if (StoneCount(stone.StoneCode) > 3) {
        if (on)
            NineManPossibleMovablePostions(from);
        else
            DisbleAllPointSelectors(from);
    } else if (on) {
        AllEmptyPositions();
    } else {
        DisbleAllPointers();
    }
}

// Decides what follows a finished set or move. Without a mill the turn is complete; with one, the
// lines flash and a removal is offered, so the turn stays open until OnStoneRemoved.
void Gamemanager::OnStoneArrived(Stone& stone, PointData& point) {
    selected_ = nullptr;
    // Told before the turn can pass, so that the engine's board holds this move when it is next
    // asked to play.
    if (RulesEnginePlays() && stone.isHumanStone) MirrorHumanMove(stone);
    if (!NineManMilesformation(point.PointIndex, stone.StoneCode)) {
        TurnComplete(stone.StoneCode == activePlayer_);
        return;
    }
    PlayClip(MillFormed);
    FlashMills(point.PointIndex, stone.StoneCode);
    if (RulesEnginePlays() && !stone.isHumanStone) return;  // the rules engine has removed a stone itself
    CheckkicakableStones(stone.StoneCode);
    // Taps kept during the travel may be aimed at the stones that have just been highlighted.
    ReplayQueuedTaps();
}

// Checks both lines through the point, since one stone can close two mills at once. The values 0
// and 2 are where each partner pair begins in the Adjcent row.
void Gamemanager::FlashMills(int at, int side) {
    const auto& line = Adjcent.at(at);
    for (const std::size_t first : {std::size_t{0}, std::size_t{2}}) {
        const int a = line[first], b = line[first + 1];
        if (!LeftmileFormation(a, b, side)) continue;
        for (int p : {at, a, b})
            if (Stone* s = Point(p).stone.get()) s->FlashMill();
    }
}

void Gamemanager::MirrorHumanMove(const Stone& stone) {
    AI* ai = mAI.get();
    if (!ai) return;
    try {
        // A negative source coordinate marks a stone that came from the reserve, so it is reported
        // as a set.
        if (stone.srcX < 0)
            ai->SetStoneForHuman(stone.destX, stone.destY);
        else
            ai->MoveStoneForHuman(stone.srcX, stone.srcY, stone.destX, stone.destY);
    } catch (const std::exception& e) {
        log::error(std::string("The rules engine refused the human move: ") + e.what());
    }
}

void Gamemanager::OnStoneRemoved(Stone& stone) {
    // Removed stones return to the reserve, so a filled reserve does not mean that stones are left
    // to set; moves_ decides that.
    Reserve(stone.StoneCode).emplace_back(&stone);
    DisableAllSelectors();
    // Two stones lose only once setting is over: before that, a side may have two on the board and
    // more to come.
    if (StoneCount(stone.StoneCode) <= 2 && moves_ <= 0)
        GameOver(currentPlayerTurn_);
    else
        TurnComplete(stone.StoneCode != activePlayer_);
}

// Offline the turn passes at once. Online only the device whose turn it is, and whose own action
// ended it, asks for the switch; the other waits for HandOverTo.
void Gamemanager::TurnComplete(bool byMover) {
    if (!Online() || (currentPlayerTurn_ == SelfPlayerID() && byMover)) Switch();
}

// The number by which taps name a stone to the other device, or -1 for a stone outside the list.
int Gamemanager::StoneIndex(const Stone& stone) const {
    const auto at = std::find(stoneContainer_.begin(), stoneContainer_.end(), &stone);
    return at == stoneContainer_.end() ? -1 : static_cast<int>(at - stoneContainer_.begin());
}

// --- turns

void Gamemanager::Switch() { state_ = SWITCH; }

// Side 1's turn is shown on SliderTimerBlue and side 0's on SliderTimerRed; ReceiveSwitchRequest
// keeps the same pairing.
void Gamemanager::SwitchPlayer() {
    activePlayer_ = (activePlayer_ + 1) % 2;
    moverActed_ = false;
    if (activePlayer_ == 1) {
        if (gamemode_ != LocalPlayervsLocalPlayer) Vibrate::VibrateDevice();
        showSlider(SliderTimerBlue, true);
    } else {
        showSlider(SliderTimerRed, true);
    }
}

// Hides both sliders, so whoever starts the next turn must show the right one afterwards.
// clockRunning_ is left as it is.
void Gamemanager::ResetTimer() {
    currentTurnTime_ = 0.0F;
    turnElapsed_ = 0.0F;
    clockHeld_ = false;
    showSlider(SliderTimerRed, false);
    showSlider(SliderTimerBlue, false);
}

void Gamemanager::Timer() {
    if (gameover_ || !clockRunning_ || replaying_) return;
    turnElapsed_ += time().deltaTime;
    // turnElapsed_ has already advanced above: it measures the whole turn, while currentTurnTime_
    // leaves out travel and pauses and is what counts against the limit.
    if (clockHeld_ || ClockPaused()) return;
    currentTurnTime_ += time().deltaTime;
    const float left = 1.0F - currentTurnTime_ * timerFraction_;
    for (const auto& ref : {SliderTimerRed, SliderTimerBlue})
        if (Slider* s = ref.get()) s->setValueWithoutNotify(left);
    if (currentTurnTime_ > MaxturnTime) {
        // Switched off first, so the timeout is not reported again in the next frame. Online the
        // controller is only told, and the result comes back through it.
        clockRunning_ = false;
        if (!Online()) {
            TimeOver();
            return;
        }
        endReason_ = EndReason::OnTime;
        EndMatch(currentPlayerTurn_);
    }
}

// Online an open panel or a hidden window does not stop the clock, only a lost connection on
// either side. Offline it is the other way round.
bool Gamemanager::ClockPaused() const {
    return Online() ? reconnecting_ || opponentAway_ : shown(BG_2D) || runtime().input().windowHidden();
}

void Gamemanager::TimeOver() { Finish(GetOpponentPlayerIndex(), EndReason::OnTime); }

// Leaves StepState with nothing to do, stops the clock and makes Refusal turn down further
// requests.
void Gamemanager::StopMatch() {
    state_ = IDLE;
    gameover_ = true;
    clockRunning_ = false;
}

// The clock counts as running, but no turn time is used until ResetTimer or a removal prompt
// releases it.
void Gamemanager::HoldClockUntilNextTurn() {
    if (gameover_) return;
    clockRunning_ = true;
    clockHeld_ = true;
}

// Called when a removal leaves two stones, so the side whose turn it is has won. Online, that
// player's device claims the win and the other one only stops.
void Gamemanager::GameOver(const std::string& PlayerId) {
    if (!Online()) {
        Finish(activePlayer_, EndReason::TwoStones);
        return;
    }
    StopMatch();
    endReason_ = EndReason::TwoStones;
    if (SelfPlayerID() == PlayerId) {
        PlayClip(Victory);
        WinMatch(PlayerId);
    }
}

// Ends a match that is not online; side 1 is the player at this device. Winner and reason are
// stored before any panel is filled, because ResultLine reads both. Wins and losses are counted
// against the computer and the bot, not between two local players.
void Gamemanager::Finish(int winner, EndReason why) {
    StopMatch();
    winner_ = winner;
    endReason_ = why;
    const bool redWon = winner == 1;
    if (redWon) PlayClip(Victory);
    if (isBoatPlayer_) {
        ShowResultPanel();
        setText(ReasonText, ResultLine());
        // Counted first: the server's write at the end carries the counts.
        if (redWon) {
            CountWin();
            WinFromBot();  // shows the result and credits the prize
        } else {
            ShowResult(text(RemoteUserNameText) + " Player Win");
            CountLoss();
            LostToBot();
        }
        return;
    }
    if (gamemode_ == LocalPlayervsLocalPlayer) {
        ShowResult(redWon ? text(SelfUserNameText) + " Player Win" : text(RemoteUserNameText) + " Win");
        return;
    }
    const bool onTime = why == EndReason::OnTime;
    ShowResult(redWon ? (onTime ? "You Win ...!!!" : "You Win ..!!!") : "You Lose ...!!!");
    if (redWon)
        CountWin();
    else
        CountLoss();
}

// Falls back on the side's colour when a name field is empty.
std::string Gamemanager::SideName(int side) const {
    if (gamemode_ == LocalPlayervsLocalPlayer) return side == 1 ? "Red" : "Blue";
    if (gamemode_ == PlayervsCPU && side == 0 && !isBoatPlayer_) return "The computer";
    const std::string name = text(side == 1 ? SelfUserNameText : RemoteUserNameText);
    return name.empty() ? (side == 1 ? "Red" : "Blue") : name;
}

std::string Gamemanager::ResultLine() const {
    if (winner_ < 0) return {};
    const std::string winner = SideName(winner_), loser = SideName(1 - winner_);
    // A winner without a stored reason reads as the other side having left.
    switch (endReason_.value_or(EndReason::LeftMatch)) {
        case EndReason::OnTime: return winner + " wins on time";
        case EndReason::CannotMove: return winner + " wins: " + loser + " cannot move";
        case EndReason::TwoStones: return winner + " wins: " + loser + " has two stones left";
        case EndReason::LeftMatch: return winner + " wins: " + loser + " left the match";
    }
    return {};
}

// Returns true when the match has ended, so that the caller does not open the turn. The blocked
// side is the one about to move, and it loses.
bool Gamemanager::EndIfBlocked(int sideToMove) {
    if (!SideBlocked(sideToMove)) return false;
    log::info("Side " + std::to_string(sideToMove) + " cannot move and loses");
    if (!Online()) {
        Finish(1 - sideToMove, EndReason::CannotMove);
        return true;
    }
    StopMatch();
    endReason_ = EndReason::CannotMove;
    if (currentPlayerTurn_ == SelfPlayerID()) return true;  // lost here: the other device claims the win
    PlayClip(Victory);
    WinMatch(SelfPlayerID());
    return true;
}

void Gamemanager::ShowResult(const std::string& text) {
    if (Online() && winner_ < 0) winner_ = activePlayer_;  // no rule ended it here: the other side left
    show(CrossButton, false);
    ShowResultPanel();
    setText(InfoText, text);
    setText(ReasonText, ResultLine());
    show(OkButton, true);
}

// Brings the backdrop forward before the info panel, so the panel ends up in front of it.
void Gamemanager::ShowResultPanel() {
    show(InfoPanel, true);
    // The board stays in view; the backdrop, when a panel has it shown, covers that panel.
    // Above every panel that may be open: the menu, its settings, the leave question.
    for (const Ref<SceneObject>& panel : {BG_2D, InfoPanel})
        if (SceneObject* p = panel.get()) p->moveToFront();
}

void Gamemanager::CountWin() {
    // The stored count takes precedence over the one in memory; the new value goes to the session
    // as text and back to the settings.
    playerWinCount_ = settings_.hasKey("WinCount") ? settings_.getInt("WinCount") + 1 : playerWinCount_ + 1;
    if (SessionManager* session = SessionManager::manager.get()) session->WinCount = std::to_string(playerWinCount_);
    settings_.setInt("WinCount", playerWinCount_);
}

void Gamemanager::CountLoss() {
    // Works like CountWin, with the key LooseCount.
    playerLossCount_ = settings_.hasKey("LooseCount") ? settings_.getInt("LooseCount") + 1 : playerLossCount_ + 1;
    if (SessionManager* session = SessionManager::manager.get()) session->LooseCount = std::to_string(playerLossCount_);
    settings_.setInt("LooseCount", playerLossCount_);
}

// Shows an online result from this device's view, where activePlayer_ is its own side. winner_ has
// to be set before ShowResult, which would otherwise name this side the winner.
void Gamemanager::ShowOnlineResult(bool won) {
    clockRunning_ = false;
    state_ = IDLE;
    winner_ = won ? activePlayer_ : GetOpponentPlayerIndex();
    if (!FirstCountOfMatch())
        log::info("The result of this match is counted already");
    else if (won)
        CountWin();
    else
        CountLoss();
    ShowResult(won ? "You Win ...!!!" : "You Lose ...!!!");
    gameover_ = true;
}

// Also records the match as counted, so a second call for the same match returns false. Only the
// latest id is kept, and a match without an id is counted each time.
bool Gamemanager::FirstCountOfMatch() {
    const OnlineMatch* online = OnlineMatch::current;
    const std::string match = online ? online->MatchID() : std::string();
    if (match.empty()) return true;
    if (settings_.getString(kCountedMatch) == match) return false;
    settings_.setString(kCountedMatch, match);
    return true;
}

void Gamemanager::SendSwitchRequest() {
    // Sent only by the device that holds the turn and has made its set or move.
    if (currentPlayerTurn_ == SelfPlayerID() && !hasTurn_) SendDataMessage(SelfPlayerID());
}

void Gamemanager::StartTurnTimers() { clockRunning_ = true; }

// The order is needed: ResetTimer hides both sliders before one is shown again, and the new owner
// must be stored before ReceiveSwitchRequest compares it.
void Gamemanager::HandOverTo(const std::string& playerId) {
    ResetTimer();
    moverActed_ = false;
    currentPlayerTurn_ = playerId;
    ReceiveSwitchRequest();
}

void Gamemanager::ShowOnlinePlayer(bool red, const std::string& name, std::int32_t coins) {
    // The panels follow the colour, not the device: red is shown in SelfPanel even where this
    // device plays blue.
    show(red ? SelfPanel : RemotePanel, true);
    setText(red ? SelfUserNameText : RemoteUserNameText, name);
    setText(red ? SelfPlayerCoinsText : RemotePlayerCoinsText, std::to_string(coins));
}

void Gamemanager::ReceiveSwitchRequest() {
    const bool mine = currentPlayerTurn_ == SelfPlayerID();
    // Both devices run this test for the side about to move: this device's own, or its opponent's
    // when the turn went there.
    if (EndIfBlocked(mine ? activePlayer_ : Playersindex.at(static_cast<std::size_t>(activePlayer_)))) return;
    if (mine) {
        state_ = PLAY;
        showSlider(activePlayer_ == 1 ? SliderTimerBlue : SliderTimerRed, true);
        Vibrate::VibrateDevice();
    } else {
        showSlider(activePlayer_ == 1 ? SliderTimerRed : SliderTimerBlue, true);
    }
}

void Gamemanager::AnotherPlayerDisconnect(const std::string& TTL, const std::string& PlayerID) {
    long long milliseconds = 0;
    const auto [end, error] = std::from_chars(TTL.data(), TTL.data() + TTL.size(), milliseconds);
    // The whole text must be a number: "30000" gives 30 seconds, while an empty text, "30s" or
    // "-1" is logged and starts no countdown.
    if (error != std::errc{} || end != TTL.data() + TTL.size() || milliseconds < 0) {
        log::error("Rejoin countdown: TTL is not a number of milliseconds: \"" + TTL + "\"");
        return;
    }
    // An earlier countdown is stopped first, or two would write to the same text.
    stopRoutine(rejoinCountdown_);
    opponentAway_ = true;
    rejoinCountdown_ = startRoutine(RejoinCountdown(static_cast<int>(milliseconds / 1000), PlayerID));
}

void Gamemanager::AnotherPlayerRejoined() {
    stopRoutine(rejoinCountdown_);
    opponentAway_ = false;
    // After the end the info panel shows the result, so it must stay open.
    if (gameover_) return;
    show(InfoPanel, false);
    show(BG_2D, false);
}

// The id is taken by value because the routine outlives the call that started it. With 2 seconds
// it shows 2, 1 and 0; the panel then stays open until the player rejoins or a result replaces it.
Routine Gamemanager::RejoinCountdown(int seconds, std::string PlayerID) {
    show(InfoPanel, true);
    show(BG_2D, true);
    const OnlineMatch* online = OnlineMatch::current;
    const std::string name = online ? online->PlayersUserName(PlayerID) : PlayerID;
    for (rejoinSecond_ = 0; rejoinSecond_ <= seconds; ++rejoinSecond_) {
        show(CrossButton, false);
        setText(InfoText, name + " Disconnect Waiting for Rejoin..." + std::to_string(seconds - rejoinSecond_));
        co_await waitSeconds(1.0);
    }
}

void Gamemanager::OnClickOkButton() {
    // An unfinished online match is left through the controller, and the menu is not loaded here.
    if (Online() && !matchFinished_) {
        LeaveMactch();
        return;
    }
    if (!gameover_) OnLeave.invoke();
    runtime().loadScene("Menu");
}

// Gives the turn its clock back and resumes play. ComputerTurn did nothing during the replay, so a
// computer that is to move is started here.
void Gamemanager::EndReplay(float turnTime) {
    replaying_ = false;
    currentTurnTime_ = turnTime;
    turnElapsed_ = std::max(turnElapsed_, turnTime);
    if (gameover_ || gamemode_ != PlayervsCPU || activePlayer_ != 0) return;
    if (hasTurn_)
        ComputerTurn();
    else if (RemovalOffered(1))
        CheckkicakableStones(0);  // the computer's mill waits for its removal
}

void Gamemanager::OnClickBack() {
    // The online controller's OnClickBackButton: the leave confirmation, once.
    if (shown(ExitPanel)) return;
    show(ExitPanel, true);
    show(BG_2D, true);
}

void Gamemanager::OnClickStay() {
    show(ExitPanel, false);
    show(BG_2D, false);
}

bool Gamemanager::ResultShown() const { return gameover_ && shown(InfoPanel); }

// --- a take-back

void Gamemanager::CancelSelection() {
    Stone* stone = selected_.get();
    if (!stone) return;
    stone->ShowRing(false);
    // Clears the marks on all empty points, so it serves neighbour steps and jumps alike.
    DisbleAllPointers();
    selected_ = nullptr;
}

void Gamemanager::RestoreCounts(int moves, int opponentMoves) {
    moves_ = moves;
    opponentMoves_ = opponentMoves;
}

// Goes to the front, where SetStone took it from, so the next set uses the same stone again.
// Removed stones are added at the back.
void Gamemanager::ReturnToReserve(Stone& stone) { Reserve(stone.StoneCode).emplace_front(&stone); }

// Takes the stone out wherever it lies in the reserve; one that is not there changes nothing.
void Gamemanager::TakeFromReserve(Stone& stone) {
    StoneQueue& reserve = Reserve(stone.StoneCode);
    reserve.erase(std::remove(reserve.begin(), reserve.end(), Ref<Stone>(&stone)), reserve.end());
}

// --- a position set up by hand

void Gamemanager::Arrange(const Arrangement& arrangement) {
    // Fields left out of the arrangement keep their present value.
    if (arrangement.side) activePlayer_ = *arrangement.side;
    if (arrangement.movesLeft) moves_ = *arrangement.movesLeft;
    if (arrangement.hasTurn) hasTurn_ = *arrangement.hasTurn;
    if (arrangement.clockRuns) clockRunning_ = *arrangement.clockRuns;
    if (arrangement.turnOf) currentPlayerTurn_ = *arrangement.turnOf;
}

// Places a stone without travel: no listener is told, no mill is tested and moves_ stays the same.
// Point and stone must each refer to the other, and the source coordinates make its next step
// count as a move and not as a set.
void Gamemanager::StandStone(int side, PointData& at) {
    Stone* stone = TakeReserveHead(side);
    if (!stone) throw std::logic_error("no stone left to stand for side " + std::to_string(side));
    at.Take(*stone);
    stone->Destination = &at;
    stone->srcX = at.x;
    stone->srcY = at.y;
    stone->object().setWorldPosition(at.object().worldPosition());
    stone->Coll().enabled = true;
}

// --- board queries

const std::vector<Ref<PointData>>& Gamemanager::Points() const {
    // Without a board the list is empty, so loops over the points do nothing, while Point throws.
    static const std::vector<Ref<PointData>> none;
    const BoardSetup* board = BoardSetup::boardsetup.get();
    return board ? board->PointsList : none;
}

PointData& Gamemanager::Point(int index) const {
    PointData* p = Points().at(static_cast<std::size_t>(index)).get();
    if (!p) throw std::out_of_range("no board point " + std::to_string(index));
    return *p;
}

std::array<int, 4> Gamemanager::GetNineManAdjecntPosition(int Position) const { return Adjcent.at(Position); }

std::vector<int> Gamemanager::GetNineMnAdjecentPossibleMovablePositions(int Position) const {
    return AdjecentMoveablePositions.at(Position);
}

bool Gamemanager::LeftmileFormation(int P1, int P2, int StoneCode) const {
    const PointData& a = Point(P1);
    const PointData& b = Point(P2);
    // The point that completes the line is not looked at; the caller has to know about it.
    return a.IsTaken && b.IsTaken && SideOn(a) == StoneCode && SideOn(b) == StoneCode;
}

bool Gamemanager::RightMileFormation(int P1, int P2, int StoneCode) const {
    return LeftmileFormation(P1, P2, StoneCode);
}

// True when either partner pair belongs to the side. The point itself is not tested, so the
// question can also be put for a place where the stone does not stand yet.
bool Gamemanager::NineManMilesformation(int Point, int StoneCode) const {
    const auto& line = Adjcent.at(Point);
    return LeftmileFormation(line[0], line[1], StoneCode) || RightMileFormation(line[2], line[3], StoneCode);
}

// For a line whose third point is the caller's: if the side holds one of the two points and the
// other is free, the free one is returned. If both or neither are taken, the result is null.
PointData* Gamemanager::CheckForHorizontalMile(int player, int P1, int P2) const {
    PointData& a = Point(P1);
    PointData& b = Point(P2);
    auto holds = [player](const PointData& p) { return p.IsTaken && SideOn(p) == player; };
    if (holds(a) && !b.IsTaken) return &b;
    if (holds(b) && !a.IsTaken) return &a;
    return nullptr;
}

PointData* Gamemanager::CheckForVerticalmile(int player, int P1, int P2) const {
    return CheckForHorizontalMile(player, P1, P2);
}

int Gamemanager::StoneCount(int PlayerStonecode) const {
    int count = 0;
    for (const auto& ref : Points())
        if (const PointData* p = ref.get(); p && SideOn(*p) == PlayerStonecode) ++count;
    return count;
}

// The result is also kept in engagedPoints_, so a call to CheckBoardIsEmpty replaces that list as
// well.
std::vector<PointData*> Gamemanager::GetAllEnagedStonePoints(int Player) {
    std::vector<PointData*> points;
    for (const auto& ref : Points())
        if (PointData* p = ref.get(); p && SideOn(*p) == Player) points.push_back(p);
    engagedPoints_ = points;
    return points;
}

bool Gamemanager::SideBlocked(int side) const {
    // A side of three jumps; one of two has lost by the removal, not by a blockade.
    if (moves_ > 0 || StoneCount(side) <= 3) return false;
    rules::Mill9 board;
    FillRulesBoard(board);
    const RulesSides sides(side, false);
    return !board.movesPossible(sides.mover);
}

// Looks at the given side's stones only; the board may still hold stones of the other side.
bool Gamemanager::CheckBoardIsEmpty(int Player) { return GetAllEnagedStonePoints(Player).empty(); }

int Gamemanager::SideToMove() const {
    if (!Online() || currentPlayerTurn_ == SelfPlayerID()) return activePlayer_;
    return GetOpponentPlayerIndex();
}

int Gamemanager::GetOpponentPlayerIndex() const { return Playersindex.at(static_cast<std::size_t>(activePlayer_)); }

// The bot is played by the engine at every level, even while mode_ is Easy.
bool Gamemanager::RulesEnginePlays() const { return gamemode_ == PlayervsCPU && (mode_ != Easy || isBoatPlayer_); }

bool Gamemanager::EasyPlays() const { return gamemode_ == PlayervsCPU && !RulesEnginePlays(); }

// --- highlights and the removal prompt

void Gamemanager::NineManPossibleMovablePostions(int Point) {
    const auto row = AdjecentMoveablePositions.find(Point);
    for (const auto& ref : Points()) {
        PointData* p = ref.get();
        if (!p) continue;
        // A stone in the reserve gives -1 here, which has no row, so every mark is switched off.
        const bool neighbour = row != AdjecentMoveablePositions.end() &&
                               std::find(row->second.begin(), row->second.end(), p->PointIndex) != row->second.end();
        p->Setelector(neighbour && p->Empty());
    }
}

void Gamemanager::AllEmptyPositions() {
    for (const auto& ref : Points())
        if (PointData* p = ref.get()) p->Setelector(p->Empty());
}

void Gamemanager::DisbleAllPointSelectors(int Point) {
    const auto row = AdjecentMoveablePositions.find(Point);
    if (row == AdjecentMoveablePositions.end()) return;
    for (int i : row->second)
        if (this->Point(i).Empty()) this->Point(i).Setelector(false);
}

void Gamemanager::DisbleAllPointers() {
    for (const auto& ref : Points())
        if (PointData* p = ref.get(); p && p->Empty()) p->Setelector(false);
}

void Gamemanager::DisableAllSelectors() {
    // Offline only the side that is not to move can have been offered. Online either side can,
    // since activePlayer_ does not follow the turn.
    for (const auto& ref : stoneContainer_)
        if (Stone* s = ref.get(); s && (Online() || s->StoneCode != activePlayer_)) s->SetSelector(false);
}

// Highlights the stones that the given side may remove after its mill, using the same protection
// rule as RulesRefusal.
void Gamemanager::CheckkicakableStones(int StoneCode) {
    clockHeld_ = false;  // the removal has the rest of the turn's time
    std::vector<PointData*> removable, protectedPoints;
    for (const auto& ref : Points()) {
        PointData* p = ref.get();
        Stone* s = p && p->IsTaken ? p->stone.get() : nullptr;
        if (!s || s->StoneCode == StoneCode) continue;
        if (NineManMilesformation(p->PointIndex, s->StoneCode)) {
            protectedPoints.push_back(p);
        } else {
            s->SetSelector(true);
            removable.push_back(p);
        }
    }
    // All opposing stones stand in mills, so the protection falls away and all of them are
    // offered.
    if (removable.empty()) {
        for (PointData* p : protectedPoints)
            if (Stone* s = p->stone.get()) s->SetSelector(true);
        removable = protectedPoints;
    }
    // The Easy player chooses at once. During a replay the choice comes from the record, and
    // EndReplay calls this again if it is still open.
    if (EasyPlays() && activePlayer_ == 0 && !removable.empty() && !replaying_)
        easyPlayer.CPUKickDecesion(removable, GetOpponentPlayerIndex());
}

void Gamemanager::PlayClip(const std::string& clip) {
    if (auto* source = audiosource.get()) source->playOneShot(clip);
}

// --- the online controller

namespace {

// The live online controller; none is logged with the call that needed it.
OnlineMatch* Controller(const char* call) {
    if (!OnlineMatch::current) log::error(std::string("OnlineConn is not available: ") + call);
    return OnlineMatch::current;
}

}  // namespace

void Gamemanager::SendMatchevents(const Quorlane::Sorvo::TextMap& message) {
    // Looked up only to name the message in the log if no controller is there.
    const std::string* op = message.find("OpCode");
    if (OnlineMatch* online = Controller(("SendMatchevents " + (op ? *op : std::string())).c_str()))
        online->SendMatchevents(message);
}

void Gamemanager::SendDataMessage(const std::string& PlayerID) {
    if (OnlineMatch* online = Controller("SendDataMessage")) online->SendDataMessage(PlayerID);
}

void Gamemanager::EndMatch(const std::string& PlayerID) {
    if (OnlineMatch* online = Controller("EndMatch")) online->EndMatch(PlayerID);
}

void Gamemanager::WinMatch(const std::string& PlayerID) {
    if (OnlineMatch* online = Controller("WinMatch")) online->WinMatch(PlayerID);
}

void Gamemanager::WinFromBot() {
    if (OnlineMatch* online = Controller("WinFromBot")) online->WinFromBot();
}

void Gamemanager::LostToBot() {
    if (OnlineMatch* online = Controller("LostToBot")) online->LostToBot();
}

void Gamemanager::LeaveMactch() {
    if (OnlineMatch* online = Controller("LeaveMactch")) online->LeaveMactch();
}

// --- small helpers

}  // namespace mill
