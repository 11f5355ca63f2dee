#include "scene/board/gamemanager.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>

#include "ai/ai_option.h"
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

}  // namespace

using rules::Difficulties;
using rules::MillVariant;

Gamemanager::Gamemanager(Settings& settings) : settings_(settings) {}

Gamemanager::~Gamemanager() = default;

// --- lifecycle

void Gamemanager::awake() {
    if (!manager) manager = this;
    mAI = object().get<AI>();
    if (AI* ai = mAI.get())
        ai->OnComputerMove.subscribe([this](const ComputerMove& move) { ApplyComputerMove(move); });
    switch (settings_.getInt("GameVariation", -1)) {
        case 0: Gamemode = PlayervsCPU; break;
        case 1: Gamemode = LocalPlayervsLocalPlayer; break;
        case 2: Gamemode = PlayervsPlayer; break;
        case 3:
            IsBoatPlayer = true;
            Gamemode = PlayervsCPU;
            break;
        default: break;
    }
}

void Gamemanager::start() {
    if (settings_.hasKey("LooseCount")) PlayerLooseCount = settings_.getInt("LooseCount");
    TimerFraction = 1.0F / MaxturnTime;
    StoneContainer.clear();
    StoneContainer.insert(StoneContainer.end(), RedStonesList.begin(), RedStonesList.end());
    StoneContainer.insert(StoneContainer.end(), BlueStonesList.begin(), BlueStonesList.end());
    SetMode();
    SetGoldenDict();
    startRoutine(StartPlay());
    runtime().time().timeScale = 1.0F;
}

void Gamemanager::update() {
    for (const auto& ref : StoneContainer)
        if (Stone* stone = ref.get()) stone->Step(*this);
    StepState();
    Timer();
}

void Gamemanager::StepState() {
    if (State == SWITCH) {
        if (Online()) {
            SendSwitchRequest();
            State = IDLE;
            return;
        }
        ResetTimer();
        if (RulesEnginePlays() && mAI) mAI->switchPlayer();
        SwitchPlayer();
        State = PLAY;
    } else if (State == PLAY) {
        if (EndIfBlocked(ActivePlayer)) return;
        Hasturn = true;
        if (!Online()) StartPlayStatus = true;
        if (Gamemode == PlayervsCPU && ActivePlayer == 0) {
            if (IsBoatPlayer)
                startRoutine(BotTurn());
            else
                ComputerTurn();
        }
        State = IDLE;
    }
}

// --- start of play

void Gamemanager::SetMode() {
    switch (settings_.getInt("Mode", -1)) {
        case 3:
            Mode = Hard;  // the screen's hardest; the search is the Master level's
            mAIOption = std::make_shared<ai::AIOption>(MillVariant::MILL9, Difficulties::MASTER);
            break;
        case 2:
            Mode = Hard;
            mAIOption = std::make_shared<ai::AIOption>(MillVariant::MILL9, Difficulties::HARDEST);
            break;
        case 1:
            Mode = Medium;
            mAIOption = std::make_shared<ai::AIOption>(MillVariant::MILL9, Difficulties::HARD);
            break;
        case 0:
            if (IsBoatPlayer)
                mAIOption = std::make_shared<ai::AIOption>(MillVariant::MILL9, Difficulties::EASIER);
            else
                Mode = Easy;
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

void Gamemanager::DataInit() {
    RedStones.clear();
    BlueStones.clear();
    Adjcent.clear();
    AdjecentMoveablePositions.clear();
    Stones.clear();
    for (const auto& ref : RedStonesList) {
        if (Stone* s = ref.get()) {
            s->StoneCode = 1;
            RedStones.push_back(ref);
        }
    }
    for (const auto& ref : BlueStonesList) {
        if (Stone* s = ref.get()) {
            s->StoneCode = 0;
            BlueStones.push_back(ref);
        }
    }
    Stones[1] = &RedStones;
    Stones[0] = &BlueStones;
    NineManAddjecentposition();
    NineMnAdjecentPossibleMovablePositions();
}

void Gamemanager::NineManAddjecentposition() {
    static constexpr std::array<std::array<int, 4>, 24> kLines{{
        {1, 2, 6, 7},     {0, 2, 9, 17},   {0, 1, 3, 4},    {11, 19, 4, 2},  {5, 6, 2, 3},    {4, 6, 13, 21},
        {5, 4, 7, 0},     {15, 23, 6, 0},  {9, 10, 14, 15}, {8, 10, 17, 1},  {8, 9, 11, 12},  {19, 3, 10, 12},
        {13, 14, 10, 11}, {12, 14, 21, 5}, {12, 13, 15, 8}, {23, 7, 8, 14},  {17, 18, 23, 22}, {16, 18, 9, 1},
        {16, 17, 19, 20}, {11, 3, 18, 20}, {21, 22, 19, 18}, {20, 22, 13, 5}, {20, 21, 23, 16}, {15, 7, 22, 16},
    }};
    for (int i = 0; i < 24; ++i) Adjcent[i] = kLines[static_cast<std::size_t>(i)];
}

void Gamemanager::NineMnAdjecentPossibleMovablePositions() {
    static const std::array<std::vector<int>, 24> kNeighbours{{
        {1, 7},          {0, 2, 9},        {1, 3},          {2, 4, 11},       {3, 5},          {4, 6, 13},
        {5, 7},          {6, 0, 15},       {9, 15},         {8, 10, 17, 1},   {9, 11},         {10, 12, 19, 3},
        {11, 13},        {12, 14, 21, 5},  {15, 13},        {8, 14, 23, 7},   {17, 23},        {16, 18, 9},
        {17, 19},        {18, 20, 11},     {19, 21},        {20, 22, 13},     {23, 21},        {22, 16, 15},
    }};
    for (int i = 0; i < 24; ++i) AdjecentMoveablePositions[i] = kNeighbours[static_cast<std::size_t>(i)];
}

void Gamemanager::PointDataRegister(PointData& point) { RegisteredPoints.emplace_back(&point.object()); }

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

std::string Gamemanager::SelfPlayerID() const {
    const SessionManager* session = SessionManager::manager.get();
    return session ? session->SelfPlayerID : std::string();
}

Routine Gamemanager::StartPlay() {
    DataInit();
    if (Gamemode == PlayervsCPU) {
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
        if (IsBoatPlayer)
            BoatSetup();
        else
            show(CPU_Info, true);
    } else if (Gamemode == LocalPlayervsLocalPlayer) {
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
    State = PLAY;
    if (RulesEnginePlays() && mAI) mAI->playNextTurn();
}

Routine Gamemanager::OnlineStart() {
    OnlineMatch* online = OnlineMatch::current;
    const int side = online ? online->PlayerCount() : -1;
    if (!online || online->PLayerList().size() != 2 || (side != 0 && side != 1)) {
        log::error("Online match refused: the player list does not hold this device and one opponent");
        runtime().loadScene("Menu");
        co_return;
    }
    ActivePlayer = side;
    SendMatchevents({{"OpCode", "97"},
                     {"PlayerID", SelfPlayerID()},
                     {"PlayerCoins", SessionManagerPlayer().PlayerCoins},
                     {"ID", std::to_string(ActivePlayer)}});
    CurrentplayerTurn = online->PLayerList()[1];
    if (ActivePlayer != 1) co_return;  // this device waits for its first turn
    SendMatchevents({{"OpCode", "98"}});
    co_await waitSeconds(1.0);
    Vibrate::VibrateDevice();
    State = PLAY;
}

Routine Gamemanager::BotTurn() {
    co_await waitSeconds(Random::range(1, 4));
    ComputerTurn();
}

void Gamemanager::ComputerTurn() {
    if (EasyPlays()) {
        easyPlayer.CPUTurn();
        return;
    }
    log::info("CPU turn at level " + std::to_string(Mode) + (IsBoatPlayer ? " (bot)" : ""));
    if (AI* ai = mAI.get())
        ai->playNextTurn();
    else
        log::error("CPU turn: no rules-engine controller");
}

// --- the actions of a turn

bool Gamemanager::SetStone(int side, PointData& to, bool sound) {
    Stone* stone = TakeReserveHead(side);
    if (!stone) {
        log::error("No stone left to set for side " + std::to_string(side));
        return false;
    }
    OnBoardAction.invoke({BoardAction::Set, *stone, nullptr, to});
    if (Moves > 0) --Moves;
    if (sound) Play(DiceMove);
    SendStone(*stone, to);
    return true;
}

void Gamemanager::MoveStone(Stone& stone, PointData& to, bool sound) {
    OnBoardAction.invoke({BoardAction::Move, stone, stone.Destination.get(), to});
    if (sound) Play(StoneSlide);
    SendStone(stone, to);
}

void Gamemanager::SendStone(Stone& stone, PointData& to) {
    Hasturn = false;
    clockHeld_ = true;
    stone.StartMoveStone(to, to.x, to.y, Gamemode == PlayervsCPU && stone.StoneCode == 1);
}

Stone* Gamemanager::TakeReserveHead(int side) {
    StoneQueue& reserve = *Stones.at(side);
    while (!reserve.empty()) {
        Stone* stone = reserve.front().get();
        reserve.pop_front();
        if (stone) return stone;
    }
    return nullptr;
}

void Gamemanager::RemoveStone(Stone& stone) {
    if (PointData* at = stone.Destination.get()) OnBoardAction.invoke({BoardAction::Remove, stone, nullptr, *at});
    if (RulesEnginePlays() && ActivePlayer == 1)  // the human removes
        if (AI* ai = mAI.get()) ai->kickTheBotStoneByHuman(stone.srcX, stone.srcY);
    clockHeld_ = true;
    Play(DiceRemove);
    stone.kickTheStone();
}

void Gamemanager::ApplyComputerMove(const ComputerMove& move) {
    if (Stone* stone = move.from ? move.from->stone.get() : nullptr)
        MoveStone(*stone, *move.to, false);
    else if (!SetStone(0, *move.to, false))
        return;
    Play(DiceMove);  // a slide of the rules engine sounds like a set
    ++OpponentMovsCount;
    if (!move.removed) return;
    if (Stone* victim = move.removed->stone.get())
        RemoveStone(*victim);
    else
        log::error("The computer's removal: no stone on point " + std::to_string(move.removed->PointIndex));
}

// --- what the points and stones report

void Gamemanager::OnPointTapped(PointData& point) {
    if (!point.Empty()) return;
    const bool againstComputer = Gamemode == PlayervsCPU;
    if (againstComputer && ActivePlayer != 1) return;  // taps play the human's side only
    if (Moves <= 0 && point.Highlighted() && (Hasturn || againstComputer)) {
        Stone* selected = CurrentSelectedStone.get();
        if (!selected) return;
        FinishSelection(*selected);
        if (Online()) point.StonMovement(StoneIndex(*selected));
        MoveStone(*selected, point);
    } else if (Hasturn && Moves > 0) {
        if (!SetStone(ActivePlayer, point) || !Online()) return;
        if (ActivePlayer == 1)
            point.SendMoveRedStoneRPC();
        else
            point.SendMoveBlueStoneRPC();
    }
}

void Gamemanager::OnStoneTapped(Stone& stone) {
    if (Gameover) return;
    // One removal per mill: a second highlighted stone tapped in the same frame waits.
    const auto removing = [](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && s->Isout;
    };
    if (std::any_of(StoneContainer.begin(), StoneContainer.end(), removing)) return;
    if (stone.StoneCode != ActivePlayer) {
        if (!stone.Removable()) {
            if (RemovalOffered(stone.StoneCode)) ShowNotice("That stone stands in a mill: it is protected");
            return;
        }
        if (Online()) stone.kickRemoteStoneRPC(StoneIndex(stone));
        RemoveStone(stone);
        return;
    }
    if (Moves > 0 || !Hasturn) return;
    if (Gamemode == PlayervsCPU && ActivePlayer != 1) return;
    SelectStone(stone);
}

bool Gamemanager::RemovalOffered(int side) const {
    return std::any_of(StoneContainer.begin(), StoneContainer.end(), [side](const Ref<Stone>& ref) {
        const Stone* s = ref.get();
        return s && s->StoneCode == side && s->Removable();
    });
}

void Gamemanager::ShowNotice(std::string text) {
    notice_ = std::move(text);
    noticeUntil_ = time().time + kNoticeSeconds;
}

std::string Gamemanager::CurrentNotice() const { return time().time < noticeUntil_ ? notice_ : std::string(); }

void Gamemanager::SelectStone(Stone& stone) {
    if (Stone* previous = CurrentSelectedStone.get()) previous->ShowRing(false);
    CurrentSelectedStone = &stone;
    stone.ShowRing(true);
    ShowDestinations(stone, true);
}

void Gamemanager::FinishSelection(Stone& stone) {
    Hasturn = false;
    stone.ShowRing(false);
    ShowDestinations(stone, false);
}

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

void Gamemanager::OnStoneArrived(Stone& stone, PointData& point) {
    CurrentSelectedStone = nullptr;
    if (RulesEnginePlays() && stone.isHumanStone) MirrorHumanMove(stone);
    if (!NineManMilesformation(point.PointIndex, stone.StoneCode)) {
        TurnComplete(stone.StoneCode == ActivePlayer);
        return;
    }
    Play(MillFormed);
    FlashMills(point.PointIndex, stone.StoneCode);
    if (RulesEnginePlays() && !stone.isHumanStone) return;  // the rules engine has removed a stone itself
    CheckkicakableStones(stone.StoneCode);
}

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
        if (stone.srcX < 0)
            ai->SetStoneForHuman(stone.destX, stone.destY);
        else
            ai->MoveStoneForHuman(stone.srcX, stone.srcY, stone.destX, stone.destY);
    } catch (const std::exception& e) {
        log::error(std::string("The rules engine refused the human move: ") + e.what());
    }
}

void Gamemanager::OnStoneRemoved(Stone& stone) {
    Stones.at(stone.StoneCode)->emplace_back(&stone);
    DisableAllSelectors();
    if (StoneCount(stone.StoneCode) <= 2 && Moves <= 0)
        GameOver(CurrentplayerTurn);
    else
        TurnComplete(stone.StoneCode != ActivePlayer);
}

void Gamemanager::TurnComplete(bool byMover) {
    if (!Online() || (CurrentplayerTurn == SelfPlayerID() && byMover)) Switch();
}

int Gamemanager::StoneIndex(const Stone& stone) const {
    const auto at = std::find(StoneContainer.begin(), StoneContainer.end(), &stone);
    return at == StoneContainer.end() ? -1 : static_cast<int>(at - StoneContainer.begin());
}

// --- turns

void Gamemanager::Switch() { State = SWITCH; }

void Gamemanager::SwitchPlayer() {
    ActivePlayer = (ActivePlayer + 1) % 2;
    if (ActivePlayer == 1) {
        if (Gamemode != LocalPlayervsLocalPlayer) Vibrate::VibrateDevice();
        showSlider(SliderTimerBlue, true);
    } else {
        showSlider(SliderTimerRed, true);
    }
}

void Gamemanager::ResetTimer() {
    CurrentTurnTime = 0.0F;
    clockHeld_ = false;
    showSlider(SliderTimerRed, false);
    showSlider(SliderTimerBlue, false);
}

void Gamemanager::Timer() {
    if (Gameover || !StartPlayStatus || clockHeld_ || ClockPaused()) return;
    CurrentTurnTime += time().deltaTime;
    const float left = 1.0F - CurrentTurnTime * TimerFraction;
    for (const auto& ref : {SliderTimerRed, SliderTimerBlue})
        if (Slider* s = ref.get()) s->setValueWithoutNotify(left);
    if (CurrentTurnTime > MaxturnTime) {
        StartPlayStatus = false;
        if (Online())
            EndMatch(CurrentplayerTurn);
        else
            TimeOver();
    }
}

bool Gamemanager::ClockPaused() const { return !Online() && shown(BG_2D); }

void Gamemanager::TimeOver() {
    State = IDLE;
    Gameover = true;
    if (IsBoatPlayer) {
        sideToMoveLost_ = true;
        GameOver(CurrentplayerTurn);
        return;
    }
    const bool lost = ActivePlayer != 0;
    ShowResult(lost ? "You Lose ...!!!" : "You Win ...!!!");
    if (!lost) Play(Victory);
}

void Gamemanager::StopMatch() {
    State = IDLE;
    Gameover = true;
    StartPlayStatus = false;
}

void Gamemanager::GameOver(const std::string& PlayerId) {
    StopMatch();
    if (Online()) {
        if (SelfPlayerID() == PlayerId) {
            Play(Victory);
            WinMatch(PlayerId);
        }
        return;
    }
    const bool redWon = sideToMoveLost_ ? ActivePlayer == 0 : ActivePlayer == 1;
    if (IsBoatPlayer) {
        ShowResultPanel();
        if (redWon) {
            Play(Victory);
            WinFromBot();
            CountWin();
        } else {
            ShowResult(text(RemoteUserNameText) + " Player Win");
            CountLoss();
        }
        return;
    }
    const bool local = Gamemode == LocalPlayervsLocalPlayer;
    if (redWon) {
        ShowResult(local ? text(SelfUserNameText) + " Player Win" : "You Win ..!!!");
        Play(Victory);
        CountWin();
    } else {
        ShowResult(local ? text(RemoteUserNameText) + " Win" : "You Lose ...!!!");
        CountLoss();
    }
}

bool Gamemanager::EndIfBlocked(int sideToMove) {
    if (!SideBlocked(sideToMove)) return false;
    log::info("Side " + std::to_string(sideToMove) + " cannot move and loses");
    sideToMoveLost_ = true;
    if (Online() && CurrentplayerTurn == SelfPlayerID())
        StopMatch();  // this device lost; the other one claims the win and announces it
    else
        GameOver(SelfPlayerID());
    return true;
}

void Gamemanager::ShowResult(const std::string& text) {
    show(CrossButton, false);
    show(BG_2D, true);
    ShowResultPanel();
    setText(InfoText, text);
    show(OkButton, true);
}

void Gamemanager::ShowResultPanel() {
    show(InfoPanel, true);
    // Above every panel that may be open: the menu, its settings, the leave question.
    for (const Ref<SceneObject>& panel : {BG_2D, InfoPanel})
        if (SceneObject* p = panel.get()) p->moveToFront();
}

void Gamemanager::CountWin() {
    PlayerWinCount = settings_.hasKey("WinCount") ? settings_.getInt("WinCount") + 1 : PlayerWinCount + 1;
    if (SessionManager* session = SessionManager::manager.get()) session->WinCount = std::to_string(PlayerWinCount);
    settings_.setInt("WinCount", PlayerWinCount);
}

void Gamemanager::CountLoss() {
    PlayerLooseCount = settings_.hasKey("LooseCount") ? settings_.getInt("LooseCount") + 1 : PlayerLooseCount + 1;
    if (SessionManager* session = SessionManager::manager.get())
        session->LooseCount = std::to_string(PlayerLooseCount);
    settings_.setInt("LooseCount", PlayerLooseCount);
}

void Gamemanager::ShowOnlineResult(bool won) {
    if (won)
        CountWin();
    else
        CountLoss();
    ShowResult(won ? "You Win ...!!!" : "You Lose ...!!!");
    Gameover = true;
}

void Gamemanager::SendSwitchRequest() {
    if (CurrentplayerTurn == SelfPlayerID() && !Hasturn) SendDataMessage(SelfPlayerID());
}

void Gamemanager::ReceiveSwitchRequest() {
    const bool mine = CurrentplayerTurn == SelfPlayerID();
    if (EndIfBlocked(mine ? ActivePlayer : Playersindex.at(static_cast<std::size_t>(ActivePlayer)))) return;
    if (mine) {
        State = PLAY;
        showSlider(ActivePlayer == 1 ? SliderTimerBlue : SliderTimerRed, true);
        Vibrate::VibrateDevice();
    } else {
        showSlider(ActivePlayer == 1 ? SliderTimerRed : SliderTimerBlue, true);
    }
}

void Gamemanager::AnotherPlayerDisconnect(const std::string& TTL, const std::string& PlayerID) {
    long long milliseconds = 0;
    const auto [end, error] = std::from_chars(TTL.data(), TTL.data() + TTL.size(), milliseconds);
    if (error != std::errc{} || end != TTL.data() + TTL.size() || milliseconds < 0) {
        log::error("Rejoin countdown: TTL is not a number of milliseconds: \"" + TTL + "\"");
        return;
    }
    stopRoutine(rejoinCountdown_);
    rejoinCountdown_ = startRoutine(RejoinCountdown(static_cast<int>(milliseconds / 1000), PlayerID));
}

void Gamemanager::AnotherPlayerRejoined() {
    stopRoutine(rejoinCountdown_);
    if (Gameover) return;
    show(InfoPanel, false);
    show(BG_2D, false);
}

Routine Gamemanager::RejoinCountdown(int seconds, std::string PlayerID) {
    show(InfoPanel, true);
    show(BG_2D, true);
    const OnlineMatch* online = OnlineMatch::current;
    const std::string name = online ? online->PlayersUserName(PlayerID) : PlayerID;
    for (CurrentTime = 0; CurrentTime <= seconds; ++CurrentTime) {
        show(CrossButton, false);
        setText(InfoText, name + " Disconnect Waiting for Rejoin..." + std::to_string(seconds - CurrentTime));
        co_await waitSeconds(1.0);
    }
}

void Gamemanager::OnClickOkButton() {
    if (!Online() || IsMatchFinished)
        runtime().loadScene("Menu");
    else
        LeaveMactch();
}

void Gamemanager::OnClickBack() {
    // The online controller's OnClickBackButton: the leave confirmation, once.
    if (shown(ExitPanel)) return;
    show(ExitPanel, true);
    show(BG_2D, true);
}

void Gamemanager::OnClickStay() {
    show(ExitPanel, false);
    if (!shown(InfoPanel)) show(BG_2D, false);  // a result stays covered
}

bool Gamemanager::ResultShown() const { return Gameover && shown(InfoPanel); }

// --- board queries

const std::vector<Ref<PointData>>& Gamemanager::Points() const {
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
    return a.IsTaken && b.IsTaken && SideOn(a) == StoneCode && SideOn(b) == StoneCode;
}

bool Gamemanager::RightMileFormation(int P1, int P2, int StoneCode) const { return LeftmileFormation(P1, P2, StoneCode); }

bool Gamemanager::NineManMilesformation(int Point, int StoneCode) const {
    const auto& line = Adjcent.at(Point);
    return LeftmileFormation(line[0], line[1], StoneCode) || RightMileFormation(line[2], line[3], StoneCode);
}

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

std::vector<PointData*> Gamemanager::GetAllEnagedStonePoints(int Player) {
    std::vector<PointData*> points;
    for (const auto& ref : Points())
        if (PointData* p = ref.get(); p && SideOn(*p) == Player) points.push_back(p);
    EngaedPointList = points;
    return points;
}

bool Gamemanager::SideBlocked(int side) const {
    if (Moves > 0 || StoneCount(side) <= 3) return false;
    for (const auto& ref : Points()) {
        const PointData* p = ref.get();
        if (!p || SideOn(*p) != side) continue;
        for (int n : AdjecentMoveablePositions.at(p->PointIndex))
            if (Point(n).Empty()) return false;
    }
    return true;
}

bool Gamemanager::CheckBoardIsEmpty(int Player) { return GetAllEnagedStonePoints(Player).empty(); }

int Gamemanager::SideToMove() const {
    if (!Online() || CurrentplayerTurn == SelfPlayerID()) return ActivePlayer;
    return GetOpponentPlayerIndex();
}

int Gamemanager::GetOpponentPlayerIndex() const { return Playersindex.at(static_cast<std::size_t>(ActivePlayer)); }

bool Gamemanager::RulesEnginePlays() const { return Gamemode == PlayervsCPU && (Mode != Easy || IsBoatPlayer); }

bool Gamemanager::EasyPlays() const { return Gamemode == PlayervsCPU && !RulesEnginePlays(); }

// --- highlights and the removal prompt

void Gamemanager::NineManPossibleMovablePostions(int Point) {
    const auto row = AdjecentMoveablePositions.find(Point);
    for (const auto& ref : Points()) {
        PointData* p = ref.get();
        if (!p) continue;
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
    for (const auto& ref : StoneContainer)
        if (Stone* s = ref.get(); s && (Online() || s->StoneCode != ActivePlayer)) s->SetSelector(false);
}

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
    if (removable.empty()) {
        for (PointData* p : protectedPoints)
            if (Stone* s = p->stone.get()) s->SetSelector(true);
        removable = protectedPoints;
    }
    if (EasyPlays() && ActivePlayer == 0 && !removable.empty())
        easyPlayer.CPUKickDecesion(removable, GetOpponentPlayerIndex());
}

void Gamemanager::Play(const std::string& clip) {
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

void Gamemanager::LeaveMactch() {
    if (OnlineMatch* online = Controller("LeaveMactch")) online->LeaveMactch();
}

// --- small helpers

}  // namespace mill
