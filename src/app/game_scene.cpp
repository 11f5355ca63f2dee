#include "app/game_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/widgets.h"
#include "ai/board_state.h"
#include "platform/audio.h"
#include "platform/controls.h"
#include "scene/board/board_numbering.h"
#include "scene/board/board_setup.h"
#include "scene/board/gamemanager.h"
#include "scene/board/hint.h"
#include "scene/board/match_record.h"
#include "scene/board/match_save.h"
#include "scene/board/online_match.h"
#include "scene/board/point_data.h"
#include "scene/board/rules_engine_controller.h"
#include "scene/board/stone.h"
#include "scene/board/undo.h"
#include "scene/ui/gamescene_setting.h"
#include "scene/ui/move_list_view.h"
#include "scene/ui/object_helpers.h"
#include "scene/ui/review_screen.h"

namespace mill {
namespace {

using namespace ui;
using namespace ui::palette;

// --- layout (logical 720 x 1280, portrait)
constexpr Vec2 kBoardCentre{360.0F, 608.0F};
constexpr float kGridStep = 82.0F;  // between neighbouring grid columns and rows
constexpr float kBoardFrame = 566.0F;
constexpr float kHistoryY = 931.0F;  // the move list and the undo button, between the board and the red reserve
constexpr float kHistoryHeight = MoveListView::kHeight;
constexpr float kBlueReserveY = 285.0F;
constexpr float kRedReserveY = 995.0F;
// Nine stones run from x = 136 to 136 + 8 * 56 = 584, which centres the row on 360, the middle of
// the screen. The step leaves a gap of 6 between stones 50 wide.
constexpr float kReserveX = 136.0F, kReserveStep = 56.0F;
constexpr float kStoneSize = 50.0F;

// Breathes its object's scale while shown, to draw the eye to a highlight.
class Pulse : public Behaviour {
public:
    void update() override {
        // The sine takes the scale between 0.93 and 1.07, and a full breath lasts 2 * pi / 6,
        // about 1.05 seconds. The result is assigned rather than multiplied in, so it replaces a
        // scale set elsewhere on this object.
        const float s = 1.0F + 0.07F * std::sin(static_cast<float>(time().time) * 6.0F);
        object().scale = {s, s};
    }
};

// Outlines a player's card in gold while its side is to move.
class TurnMarker : public Behaviour {
public:
    explicit TurnMarker(int side) : side_(side) {}
    void update() override {
        const Gamemanager* gm = Gamemanager::manager.get();
        const bool active = gm && !gm->Gameover() && gm->SideToMove() == side_;
        object().visual.outline = active ? kHighlight : Color{255, 255, 255, 60};
        object().visual.outlineWidth = active ? 5.0F : 2.0F;
    }

private:
    int side_;
};

// The line under the board that tells the side to move what to do.
class StatusLine : public Behaviour {
public:
    void update() override {
        const Gamemanager* gm = Gamemanager::manager.get();
        object().visual.text = gm ? describe(*gm) : std::string();
    }

private:
    static std::string describe(const Gamemanager& gm) {
        if (gm.Gameover()) return {};
        if (gm.Reconnecting()) return "Reconnecting…";
        if (std::string notice = gm.CurrentNotice(); !notice.empty()) return notice;
        if (gm.State() != Gamemanager::IDLE) return {};
        const bool red = gm.ActivePlayer() == 1;
        const bool local = gm.Gamemode() == Gamemanager::LocalPlayervsLocalPlayer;
        if (gm.SideToMove() != gm.ActivePlayer() || (gm.IsBoatPlayer() && !red)) return "Opponent's turn";
        if (!local && !red && !gm.Online()) return "Computer's turn";
        const std::string who = local ? (red ? "Red: " : "Blue: ") : "";
        for (const auto& ref : gm.StoneContainer())
            if (const Stone* s = ref.get(); s && s->StoneCode != gm.ActivePlayer()) {
                const SceneObject* ring = s->Selector.get();
                if (ring && ring->activeSelf()) return who + (red ? "Remove a blue stone" : "Remove a red stone");
            }
        if (!gm.Hasturn()) return {};
        if (gm.Moves() > 0) return who + "Set a stone on an empty point";
        return who + (gm.StoneCount(gm.ActivePlayer()) == 3 ? "Jump with a stone" : "Move a stone");
    }
};

TextStyle panelText(float size, bool bold = true, bool wrap = false) {
    return {size, kMatchText, Align::Center, Align::Center, bold, wrap};
}

// A cream panel of the playing screen (the result, the exit question, the menus).
SceneObject& makePanel(Place in, std::string name, Vec2 at, Vec2 size) {
    SceneObject& o = makeRect(in, std::move(name), at, size, kMatchCard, 34.0F);
    o.visual.shadow = Shadow{};
    return o;
}

// The playing screen's buttons sit flatter than the menus': a short shadow, no rim.
Button& makeFlatButton(SceneObject& parent, std::string name, std::string text, Vec2 at, Vec2 size, Fill fill,
                       Color textColor = kWhite) {
    Button& b = makeButton(parent, std::move(name), std::move(text), at, size, fill, textColor, size.y * 0.42F);
    b.object().visual.shadow = Shadow{{0.0F, 4.0F}, 8.0F, Color{0, 0, 0, 70}};
    b.object().visual.outlineWidth = 0.0F;
    return b;
}

// The red round close button of the menus.
Button& makeCrossButton(SceneObject& parent, Vec2 at) {
    return makeRoundButton(parent, "CrossButton", "\u2715", at, 64.0F, kRed);
}

std::string levelName(int mode) {
    switch (mode) {
        case 1: return "Medium";
        case 2: return "Hard";
        case 3: return "Master";
        default: return "Easy";
    }
}

std::string modeCaption(int variation) {
    switch (variation) {
        case 1: return "Two Players";
        case 2:
        case 3: return "Online";
        default: return "vs Computer";
    }
}

void buildTopBar(Runtime& rt, int variation) {
    makeGround(rt, "Background", kMatchNight);
    makeLabel(rt, "Title", "MILL", {360.0F, 46.0F}, {300.0F, 60.0F},
              TextStyle{40.0F, Color{255, 222, 150, 255}, Align::Center, Align::Center, true});
    makeLabel(rt, "ModeLabel", modeCaption(variation), {590.0F, 46.0F}, {240.0F, 40.0F},
              TextStyle{22.0F, Color{200, 208, 230, 255}, Align::End, Align::Center});
}

// A side's card (hidden until the match controller shows it): avatar, caption, name, and a pill at its right end.
struct SideCard {
    // These pointers do not own anything. The objects belong to the scene, so the struct is meant
    // for wiring while the scene is being built.
    SceneObject* panel;
    SceneObject* name;
    SceneObject* pill;
};

SideCard makeSideCard(Runtime& rt, const std::string& panelName, float y, int side, const std::string& caption,
                      const std::string& nameLabel, const std::string& name, const std::string& pillName) {
    const Fill colour = side == 1 ? kRedSide : kBlueSide;
    SceneObject& panel = makeRect(rt, panelName, {360.0F, y}, {660.0F, 116.0F}, colour, 28.0F);
    panel.visual.shadow = Shadow{};
    panel.visual.outline = Color{255, 255, 255, 60};
    panel.visual.outlineWidth = 2.0F;
    // Child positions count from the panel's centre, and the panel reaches 330 to each side. The
    // avatar covers -301 to -223, the labels -220 to 140 and the pill 154 to 310, so the three
    // stay apart. A wider name label would run into one of its neighbours.
    SceneObject& avatar = makeDisc(panel, "Avatar", {-262.0F, 0.0F}, 78.0F, Color{255, 255, 255, 60});
    makeDisc(avatar, "Stone", {}, 54.0F, colour).visual.shadow = Shadow{{0.0F, 3.0F}, 6.0F};
    makeLabel(panel, "Caption", caption, {-40.0F, -24.0F}, {360.0F, 30.0F},
              TextStyle{22.0F, Color{255, 255, 255, 190}, Align::Start, Align::Center});
    SceneObject& nameText = makeLabel(panel, nameLabel, name, {-40.0F, 14.0F}, {360.0F, 44.0F},
                                      TextStyle{34.0F, kWhite, Align::Start, Align::Center, true});
    SceneObject& pill = makeRect(panel, pillName, {232.0F, 0.0F}, {156.0F, 54.0F}, Color{0, 0, 0, 70}, 27.0F);
    panel.add<TurnMarker>(side);
    panel.setActive(false);
    return {&panel, &nameText, &pill};
}

// A player's card: name and coins; returns the panel, the name, the coin label and its pill.
struct PlayerCard {
    SceneObject* panel;
    SceneObject* name;
    SceneObject* coins;
    SceneObject* pill;
};

PlayerCard makePlayerCard(Runtime& rt, const std::string& panelName, const std::string& nameLabel,
                          const std::string& coinLabel, float y, int side, const std::string& caption) {
    const SideCard card = makeSideCard(rt, panelName, y, side, caption, nameLabel, "", "CoinPill");
    SceneObject& coin =
        makeDisc(*card.pill, "Coin", {-52.0F, 0.0F}, 34.0F, Fill{Color{255, 216, 92, 255}, Color{226, 156, 32, 255}});
    coin.visual.outline = Color{170, 110, 20, 255};
    coin.visual.outlineWidth = 2.0F;
    SceneObject& coins = makeLabel(*card.pill, coinLabel, "0", {18.0F, 0.0F}, {96.0F, 44.0F},
                                   TextStyle{28.0F, kWhite, Align::Center, Align::Center, true});
    return {card.panel, card.name, &coins, card.pill};
}

// The computer's card: its level in the pill.
SceneObject& makeComputerCard(Runtime& rt, int mode) {
    // This card has the same place and side as the remote player's card from buildSides. Both are
    // built in every variation and both start hidden, so showing the two together would draw one
    // over the other.
    const SideCard card = makeSideCard(rt, "CPU_Info", 150.0F, 0, "Computer", "Name", "CPU", "Level");
    card.pill->visual.text = levelName(mode);
    card.pill->visual.textStyle = TextStyle{26.0F, kWhite, Align::Center, Align::Center, true};
    return *card.panel;
}

// Beside a turn timer: the whole seconds left; bar and number turn amber in the last seconds.
class TimerReadout : public Behaviour {
public:
    static constexpr float kWarningSeconds = 5.0F;
    static constexpr Color kWarning{255, 196, 48, 255};

    TimerReadout(Slider& slider, Color fill) : slider_(&slider), fill_(fill) {}
    void update() override {
        const Gamemanager* gm = Gamemanager::manager.get();
        Slider* slider = slider_.get();
        if (!gm || !slider) return;
        const float left = std::max(0.0F, gm->MaxturnTime - gm->CurrentTurnTime());
        const bool warning = left <= kWarningSeconds;
        slider->colors.fill = warning ? kWarning : fill_;
        object().visual.text = std::to_string(static_cast<int>(std::ceil(left)));
        object().visual.textStyle.color = warning ? kWarning : Color{226, 230, 244, 255};
    }

private:
    Ref<Slider> slider_;
    Color fill_;
};

Slider& makeTimer(Runtime& rt, const std::string& name, float y, Color fill) {
    SceneObject& timer = makeGroup(rt, name, {340.0F, y}, {560.0F, 18.0F});
    Slider& s = timer.add<Slider>();
    s.draggable = false;
    s.colors.track = Color{255, 255, 255, 36};
    s.colors.fill = fill;
    s.colors.knob = Color{255, 255, 255, 235};
    s.setValueWithoutNotify(1.0F);
    // The bar covers 280 to each side of its centre and this label starts at 320 - 32 = 288, just
    // past its right end. TimerReadout is added to the label, not the bar, because it writes the
    // text of the object it sits on.
    makeLabel(timer, "SecondsLeft", "", {320.0F, 0.0F}, {64.0F, 40.0F},
              TextStyle{28.0F, kWhite, Align::Center, Align::Center, true})
        .add<TimerReadout>(s, fill);
    return s;
}

// The two sides: blue above the board, red (this device's player) below, each with its turn timer.
struct Sides {
    PlayerCard remote, self;
    SceneObject* cpu;
    Slider *blueTimer, *redTimer;
};

Sides buildSides(Runtime& rt, const Settings& settings, int variation) {
    const bool local = variation == 1;
    // Online the cards keep their sides; on the device that plays blue the top one is the player's.
    const OnlineMatch* online = variation == 2 ? OnlineMatch::current : nullptr;
    const bool blueHere = online && online->PlayerCount() == 0;
    Sides sides{};
    sides.remote = makePlayerCard(rt, "RemotePanel", "RemoteUserNameText", "RemotePlayerCoinsText", 150.0F, 0,
                                  local ? "Blue" : (blueHere ? "You" : "Opponent"));
    sides.remote.pill->setActive(!local);  // the second player on this device has no coins of its own
    sides.cpu = &makeComputerCard(rt, settings.getInt("Mode", 0));
    makeLabel(rt, "StatusLine", "", {360.0F, 1230.0F}, {660.0F, 50.0F},
              TextStyle{28.0F, Color{226, 230, 244, 255}, Align::Center, Align::Center, true})
        .add<StatusLine>();
    sides.self = makePlayerCard(rt, "SelfPanel", "SelfUserNameText", "SelfPlayerCoinsText", 1130.0F, 1,
                                local ? "Red" : (blueHere ? "Opponent" : "You"));
    sides.blueTimer = &makeTimer(rt, "SliderTimerRed", 232.0F, Color{120, 184, 255, 255});
    sides.redTimer = &makeTimer(rt, "SliderTimerBlue", 1052.0F, Color{255, 118, 104, 255});
    sides.blueTimer->object().setActive(false);
    return sides;
}

// The rings of a move, hidden until asked for: green on a destination, red on a white band round a stone to
// remove (the band parts it from a stone of either colour), gold round the stone selected to move.
SceneObject& destinationRing(Place in, std::string name, Vec2 at) {
    SceneObject& ring = makeDestinationRing(in, std::move(name), at, kStoneSize);
    ring.add<Pulse>();
    ring.setActive(false);
    return ring;
}

SceneObject& removalRing(Place in, std::string name, Vec2 at) {
    SceneObject& removal = makeRing(in, std::move(name), at, 72.0F, kWhite, 11.0F);
    makeRing(removal, "Ring", {}, 72.0F, kRemoval, 6.0F);
    removal.add<Pulse>();
    removal.setActive(false);
    return removal;
}

SceneObject& selectionRing(Place in, std::string name, Vec2 at) {
    SceneObject& selected = makeSelectionRing(in, std::move(name), at, kStoneSize);
    selected.setActive(false);
    return selected;
}

// Where the board's points stand on screen, by board index.
std::array<Vec2, 24> boardPoints() {
    std::array<Vec2, 24> points{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto [gx, gy] = ai::geometry::kCoords[i];
        points[i] = kBoardCentre + Vec2{static_cast<float>(gx - 3) * kGridStep, static_cast<float>(gy - 3) * kGridStep};
    }
    return points;
}

// Where the stones still to set stand beside the board, red's below it and blue's above.
std::vector<Vec2> reservePlaces(int side) {
    std::vector<Vec2> places;
    places.reserve(9);
    for (int i = 0; i < 9; ++i)
        places.push_back({kReserveX + kReserveStep * static_cast<float>(i), side == 1 ? kRedReserveY : kBlueReserveY});
    return places;
}

// Point `i` of the board, in the scene's numbering, with its highlight ring.
void buildPoint(SceneObject& board, int i) {
    const auto [gx, gy] = kSceneGrid[static_cast<std::size_t>(i)];
    const Vec2 at{static_cast<float>(gx - 3) * kGridStep, static_cast<float>(gy - 3) * kGridStep};
    SceneObject& p = makeDisc(board, "Point" + std::to_string(i), at, 20.0F, kMatchInk);
    p.tap = TapArea::circle(40.0F);
    SceneObject& highlight = destinationRing(p, "Selector", {});
    PointData& point = p.add<PointData>();
    point.Selector = &highlight;
    point.x = gx;
    point.y = gy;
}

void buildBoard(Runtime& rt) {
    SceneObject& board = makeRect(rt, "Board", kBoardCentre, {kBoardFrame, kBoardFrame}, kMatchBoard, 34.0F);
    board.visual.outline = Color{150, 104, 60, 255};
    board.visual.outlineWidth = 3.0F;
    board.visual.shadow = Shadow{{0.0F, 12.0F}, 22.0F, Color{0, 0, 0, 130}};
    // The lines are drawn by this picture and the points are placed by buildPoint. Both must use
    // kGridStep, or the points would drift off the line crossings.
    auto& lines = board.add<BoardPicture>();
    lines.spacing = kGridStep;
    lines.lineWidth = 6.0F;
    lines.cornerRadius = 2.0F;
    lines.ink = kMatchInk;
    lines.tile = false;  // the board itself is the tile
    lines.dots = false;  // the points are objects of their own
    board.add<BoardSetup>();
    // The objects are named Point0 to Point23, and a development script reaches them by path, as
    // in "tap Board/Point0". Renaming them or the board breaks such scripts.
    for (int i = 0; i < 24; ++i) buildPoint(board, i);
}

// A stone's picture in its side's colour, in a group the size of a stone.
SceneObject& makeStonePicture(SceneObject& parent, const std::string& name, Vec2 at, int side) {
    SceneObject& o = makeGroup(parent, name, at, {kStoneSize, kStoneSize});
    SceneObject& sprite = makeDisc(o, "Sprite", {}, kStoneSize, side == 1 ? kRedSide : kBlueSide);
    sprite.visual.outline = side == 1 ? Color{110, 20, 24, 255} : Color{18, 48, 118, 255};
    sprite.visual.outlineWidth = 2.0F;
    sprite.visual.shadow = Shadow{{0.0F, 5.0F}, 8.0F, Color{0, 0, 0, 110}};
    makeRing(sprite, "Groove", {}, 30.0F, Color{255, 255, 255, 55}, 2.0F);
    makeDisc(sprite, "Shine", {-9.0F, -10.0F}, 14.0F, Color{255, 255, 255, 110});
    return o;
}

Stone& makeBoardStone(SceneObject& parent, const std::string& name, Vec2 at, int side) {
    SceneObject& o = makeStonePicture(parent, name, at, side);
    o.tap = TapArea::circle(34.0F);
    SceneObject& removal = removalRing(o, "Selector", {});
    SceneObject& selected = selectionRing(o, "SelectedStoneSelector", {});
    SceneObject& glow = makeMillRing(o, "MillGlow", {}, kStoneSize);
    glow.setActive(false);
    Stone& s = o.add<Stone>();
    s.spriterendere = o.find("Sprite");
    s.Selector = &removal;
    s.SelectedStoneSelector = &selected;
    s.MillGlow = &glow;
    return s;
}

// Nine stones a side in their reserves beside the board.
struct Reserves {
    SceneObject* group;
    std::vector<Ref<Stone>> red, blue;
};

Reserves buildStones(Runtime& rt) {
    SceneObject& stones = makeGroup(rt, "Stones", {});
    Reserves reserves{&stones, {}, {}};
    const auto reserve = [&stones](std::vector<Ref<Stone>>& list, const char* name, float y, int side) {
        for (int i = 0; i < 9; ++i) {
            const Vec2 at{kReserveX + kReserveStep * static_cast<float>(i), y};
            list.emplace_back(&makeBoardStone(stones, name + std::to_string(i), at, side));
        }
    };
    reserve(reserves.red, "Red", kRedReserveY, 1);
    reserve(reserves.blue, "Blue", kBlueReserveY, 0);
    return reserves;
}

// The match controller with its rules-engine controller and sounds, wired to the sides and stones.
Gamemanager& buildManager(Runtime& rt, Settings& settings, const std::filesystem::path& assets, const Sides& sides,
                          const Reserves& reserves) {
    SceneObject& managerObject = makeGroup(rt, "Gamemanager", {});
    managerObject.add<AI>();
    AudioSource& audio = managerObject.add<AudioSource>();
    Gamemanager& gm = managerObject.add<Gamemanager>(settings);
    gm.audiosource = &audio;
    // This only joins the path, for example assets/sounds/victory.wav. It does not look at the
    // disk, so a missing file goes unnoticed here.
    const auto sound = [&assets](const char* file) { return (assets / "sounds" / file).string(); };
    gm.DiceMove = sound("dice_move.wav");
    gm.StoneSlide = sound("stone_slide.wav");
    gm.MillFormed = sound("mill_formed.wav");
    gm.DiceRemove = sound("dice_remove.wav");
    gm.Victory = sound("victory.wav");
    // The manager receives copies of the reference lists, so the local Reserves may go away once
    // the scene is built.
    gm.RedStonesList = reserves.red;
    gm.BlueStonesList = reserves.blue;
    gm.SliderTimerRed = sides.blueTimer;
    gm.SliderTimerBlue = sides.redTimer;
    gm.SelfPanel = sides.self.panel;
    gm.SelfUserNameText = sides.self.name;
    gm.SelfPlayerCoinsText = sides.self.coins;
    gm.RemotePanel = sides.remote.panel;
    gm.RemoteUserNameText = sides.remote.name;
    gm.RemotePlayerCoinsText = sides.remote.coins;
    gm.CPU_Info = sides.cpu;
    return gm;
}

// Rematch: the same match again (the stored variation and level stay).
void buildRematchButton(SceneObject& card, Vec2 at, Vec2 size) {
    Button& rematch = makeFlatButton(card, "RematchButton", "Rematch", at, size, kGreenSide);
    rematch.onClick.subscribe([&rt = card.runtime()] { rt.loadScene("GameScene"); });
}

// The result card's extra parts: the way to the review, and the note that hints were taken.
struct ResultCard {
    Button* review;
    SceneObject* hintNote;
};

// The result card sits low, over the red side, so the final position stays in view above it.
ResultCard buildInfoPanel(Runtime& rt, Gamemanager& gm, SceneObject& backdrop, bool rematch) {
    SceneObject& info = makePanel(rt, "InfoPanel", {360.0F, 1112.0F}, {620.0F, 250.0F});
    info.visual.shadow = Shadow{{0.0F, 14.0F}, 26.0F, Color{0, 0, 0, 140}};
    SceneObject& infoText =
        makeLabel(info, "InfoText", "", {0.0F, -66.0F}, {540.0F, 80.0F}, panelText(40.0F, true, true));
    SceneObject& reasonText = makeLabel(info, "ReasonText", "", {0.0F, -10.0F}, {560.0F, 40.0F},
                                        TextStyle{26.0F, Color{120, 104, 96, 255}, Align::Center, Align::Center});
    // Offline: Rematch, Review, Menu; online: Review, OK.
    const Vec2 buttonSize = rematch ? Vec2{176.0F, 84.0F} : Vec2{236.0F, 84.0F};
    const float step = rematch ? 192.0F : 128.0F;
    Button& ok = makeFlatButton(info, "OkButton", rematch ? "Menu" : "OK", {step, 62.0F}, buttonSize,
                                rematch ? kBlueSide : kGreenSide);
    if (rematch) buildRematchButton(info, {-step, 62.0F}, buttonSize);
    Button& review = makeFlatButton(info, "ReviewButton", "Review", {rematch ? 0.0F : -step, 62.0F}, buttonSize,
                                    Fill{Color{236, 178, 64, 255}, Color{204, 134, 30, 255}});
    SceneObject& note = makeRect(info, "HintNote", {0.0F, -125.0F}, {250.0F, 40.0F}, Color{255, 226, 140, 255}, 20.0F);
    note.visual.textStyle = TextStyle{22.0F, kMatchText, Align::Center, Align::Center, true};
    note.visual.outline = Color{204, 150, 50, 255};
    note.visual.outlineWidth = 2.0F;
    note.setActive(false);
    Button& cross = makeCrossButton(info, {280.0F, -95.0F});
    info.setActive(false);
    gm.InfoPanel = &info;
    gm.InfoText = &infoText;
    gm.ReasonText = &reasonText;
    gm.OkButton = &ok.object();
    gm.CrossButton = &cross.object();
    onClick(ok, gm, &Gamemanager::OnClickOkButton);
    cross.onClick.subscribe([&info, &backdrop] {
        info.setActive(false);
        backdrop.setActive(false);
    });
    return {&review, &note};
}

void buildExitPanel(Runtime& rt, Gamemanager& gm) {
    SceneObject& exit = makePanel(rt, "ExitPanel", {360.0F, 640.0F}, {580.0F, 360.0F});
    exit.visual.shadow = Shadow{{0.0F, 14.0F}, 26.0F, Color{0, 0, 0, 140}};
    makeLabel(exit, "Title", "Leave the match?", {0.0F, -96.0F}, {500.0F, 60.0F}, panelText(42.0F));
    makeLabel(exit, "Text", "This game will not be finished.", {0.0F, -30.0F}, {500.0F, 50.0F},
              TextStyle{26.0F, Color{120, 104, 96, 255}, Align::Center, Align::Center});
    Button& stay = makeFlatButton(exit, "StayButton", "Stay", {-128.0F, 86.0F}, {220.0F, 84.0F}, kGold, kGoldText);
    Button& leave = makeFlatButton(exit, "LeaveButton", "Leave", {128.0F, 86.0F}, {220.0F, 84.0F}, kRedSide);
    exit.setActive(false);
    gm.ExitPanel = &exit;
    onClick(leave, gm, &Gamemanager::OnClickOkButton);
    onClick(stay, gm, &Gamemanager::OnClickStay);
}

// The backdrop, then the result and exit panels above it.
ResultCard buildMatchPanels(Runtime& rt, Gamemanager& gm, bool rematch) {
    SceneObject& backdrop = makeBackdropRoot(rt, "BG_2D", Color{8, 10, 20, 120});
    gm.BG_2D = &backdrop;
    const ResultCard card = buildInfoPanel(rt, gm, backdrop, rematch);
    buildExitPanel(rt, gm);
    return card;
}

// The record of the match's turns, which the move list shows and the take-back uses.
MatchRecord& buildMatchRecord(Gamemanager& gm) {
    // The record lives on the manager's own object, as do Undo and GamesceneSetting, which ties
    // these helpers to the object they work with.
    MatchRecord& record = gm.object().add<MatchRecord>();
    record.Follow(gm);
    return record;
}

// The move list in a strip under the board, `width` wide from the left margin.
void buildMoveList(Runtime& rt, MatchRecord& record, float width) {
    // Position is the centre, so half the width is added to the left margin of 30. A width of 660
    // ends at 690, level with the side cards. A width of 516 ends at 546, 16 short of the undo
    // button, which begins at 626 - 64 = 562.
    const Vec2 at{30.0F + width / 2.0F, kHistoryY};
    SceneObject& strip = makeRect(rt, "MoveList", at, {width, kHistoryHeight}, Color{255, 255, 255, 20}, 16.0F);
    strip.visual.outline = Color{255, 255, 255, 44};
    strip.visual.outlineWidth = 1.5F;
    strip.add<MoveListView>().Follow(record);
}

// A glass button beside the move list, at `x`, in the group `holder`; its label keeps the size of the
// strip's text however tall the strip is.
Button& makeStripButton(Runtime& rt, const std::string& holder, std::string label, float x, Color outline) {
    SceneObject& group = makeGroup(rt, holder, {x, kHistoryY});
    Button& button = makeFlatButton(group, holder + "Button", std::move(label), {}, {128.0F, kHistoryHeight}, kGlass);
    button.object().visual.textStyle.size = 30.0F;
    button.object().visual.outline = outline;
    button.object().visual.outlineWidth = 1.5F;
    return button;
}

// The undo button at the right end of the strip: usable while a take-back is possible.
void buildUndoButton(Runtime& rt, Gamemanager& gm, MatchRecord& record) {
    Undo& undo = gm.object().add<Undo>(gm, record);
    Button& button = makeStripButton(rt, "Undo", "\u21B6 Undo", 626.0F, Color{255, 255, 255, 60});
    undo.button = &button;
    onClick(button, undo, [](Undo& u) { u.TakeBack(); });
}

// The rings a hint or the review shows a move with, above every stone.
MoveRings buildMoveRings(Runtime& rt) {
    SceneObject& rings = makeGroup(rt, "MoveRings", {});
    return {&selectionRing(rings, "Mover", {}), &destinationRing(rings, "Destination", {}),
            &removalRing(rings, "Removal", {})};
}

// The hint button on the strip under the board, at `x`.
Hint& buildHintButton(Runtime& rt, Gamemanager& gm, MatchRecord& record, const MoveRings& rings, float x) {
    Hint& hint = gm.object().add<Hint>(gm, record, rings, boardPoints());
    Button& button = makeStripButton(rt, "Hint", "Hint", x, Color{255, 226, 140, 160});
    hint.button = &button;
    onClick(button, hint, [](Hint& h) { h.Ask(); });
    return hint;
}

// The review's own stones, nine a side, hidden until a review shows them.
std::array<std::vector<Ref<SceneObject>>, 2> buildReviewStones(Runtime& rt) {
    SceneObject& group = makeGroup(rt, "ReviewStones", {});
    std::array<std::vector<Ref<SceneObject>>, 2> stones;
    for (int i = 0; i < 9; ++i)
        for (int side : {1, 0}) {
            SceneObject& stone = makeStonePicture(group, (side == 1 ? "Red" : "Blue") + std::to_string(i), {}, side);
            stone.setActive(false);
            stones[side == 1 ? 0 : 1].emplace_back(&stone);
        }
    return stones;
}

// The finished review's texts and buttons: the move, its mark, the steps, and the summary of both sides.
void buildReviewSteps(SceneObject& panel, ReviewScreen::View& view) {
    SceneObject& steps = makeGroup(panel, "Stepping", {});
    view.stepping = &steps;
    view.moveText = &makeLabel(steps, "Move", "", {0.0F, -100.0F}, {540.0F, 34.0F}, panelText(27.0F));
    view.markText = &makeLabel(steps, "Mark", "", {0.0F, -68.0F}, {600.0F, 30.0F}, panelText(24.0F));
    const Vec2 stepSize{170.0F, 54.0F};
    view.previous = &makeFlatButton(steps, "PreviousButton", "Previous", {-226.0F, -22.0F}, stepSize, kBlueSide);
    view.better = &makeFlatButton(steps, "BetterButton", "Better", {0.0F, -22.0F}, {190.0F, 54.0F},
                                  Fill{Color{236, 178, 64, 255}, Color{204, 134, 30, 255}});
    view.next = &makeFlatButton(steps, "NextButton", "Next", {226.0F, -22.0F}, stepSize, kBlueSide);
    const std::array<float, 7> columns{-268.0F, -178.0F, -92.0F, -22.0F, 62.0F, 160.0F, 258.0F};
    const std::array<const char*, 7> headings{"", "Accuracy", "Best", "Good", "Inaccuracy", "Mistake", "Blunder"};
    const TextStyle heading{17.0F, Color{130, 112, 100, 255}, Align::Center, Align::Center, true};
    for (std::size_t c = 1; c < columns.size(); ++c)
        makeLabel(steps, std::string(headings[c]) + "Heading", headings[c], {columns[c], 22.0F}, {100.0F, 24.0F},
                  heading);
    for (std::size_t side = 0; side < 2; ++side) {
        const float y = 47.0F + 26.0F * static_cast<float>(side);
        const char* name = side == 0 ? "Red" : "Blue";
        makeLabel(steps, name, name, {columns[0], y}, {80.0F, 26.0F},
                  TextStyle{22.0F, side == 0 ? kRedSide.top : kBlueSide.top, Align::Center, Align::Center, true});
        for (std::size_t c = 1; c < columns.size(); ++c)
            view.summary[side][c - 1] = &makeLabel(steps, std::string(name) + headings[c], "", {columns[c], y},
                                                   {100.0F, 26.0F}, panelText(22.0F));
    }
    view.turnedText = &makeLabel(steps, "Turned", "", {0.0F, 103.0F}, {640.0F, 26.0F},
                                 TextStyle{19.0F, kMatchText, Align::Center, Align::Center, false});
}

// The review's card where the result card stood: the bar while the moves are judged, then the steps.
ReviewScreen& buildReview(Runtime& rt, Gamemanager& gm, MatchRecord& record, ReviewScreen::View view, Button& open) {
    // Below the red stones still to set, so that every stone of a position stays in view.
    SceneObject& panel = makePanel(rt, "ReviewPanel", {360.0F, 1150.0F}, {680.0F, 246.0F});
    panel.visual.shadow = Shadow{{0.0F, 14.0F}, 26.0F, Color{0, 0, 0, 140}};
    view.panel = &panel;
    SceneObject& computing = makeGroup(panel, "Computing", {});
    view.computing = &computing;
    view.progressText = &makeLabel(computing, "Caption", "", {0.0F, -30.0F}, {560.0F, 40.0F}, panelText(28.0F));
    SceneObject& bar = makeGroup(computing, "Progress", {0.0F, 24.0F}, {520.0F, 20.0F});
    Slider& progress = bar.add<Slider>();
    progress.draggable = false;
    progress.colors.track = Color{0, 0, 0, 40};
    progress.colors.fill = Color{236, 178, 64, 255};
    progress.colors.knob = Color{0, 0, 0, 0};
    view.progress = &progress;
    buildReviewSteps(panel, view);
    Button& close = makeCrossButton(panel, {306.0F, -96.0F});
    panel.setActive(false);
    Button &previous = *view.previous.get(), &next = *view.next.get(), &better = *view.better.get();
    ReviewScreen& screen = gm.object().add<ReviewScreen>(std::move(view));
    onClick(close, screen, [](ReviewScreen& s) { s.Close(); });
    onClick(previous, screen, [](ReviewScreen& s) { s.Previous(); });
    onClick(next, screen, [](ReviewScreen& s) { s.Next(); });
    onClick(better, screen, [](ReviewScreen& s) { s.ToggleBetter(); });
    open.onClick.subscribe([screen = Ref<ReviewScreen>(&screen), record = Ref<MatchRecord>(&record)] {
        ReviewScreen* s = screen.get();
        const MatchRecord* r = record.get();
        if (!s || !r) return;
        s->Open(r->Notation());
    });
    return screen;
}

// The buttons of the in-game menu, wired once both its panels stand.
struct MenuButtons {
    Button *menu, *close, *settings, *exit, *settingsClose;
};

// The menu panel with its settings and exit entries, and the menu button that opens it.
void buildMenuPanel(Runtime& rt, GamesceneSetting& menu, MenuButtons& buttons) {
    SceneObject& panel = makeGroup(rt, "MenuBGPanel", {});
    SceneObject& frame = makePanel(panel, "MenuBG", {360.0F, 600.0F}, {460.0F, 370.0F});
    makeLabel(frame, "Title", "Menu", {0.0F, -118.0F}, {400.0F, 60.0F}, panelText(44.0F));
    buttons.settings = &makeFlatButton(frame, "SettingButton", "Settings", {0.0F, -12.0F}, {330.0F, 86.0F}, kBlueSide);
    buttons.exit = &makeFlatButton(frame, "ExitButton", "Exit", {0.0F, 100.0F}, {330.0F, 86.0F}, kRedSide);
    buttons.close = &makeCrossButton(frame, {196.0F, -151.0F});
    panel.setActive(false);
    SceneObject& menuButton =
        makeRect(rt, "MenuButton", {56.0F, 46.0F}, {68.0F, 68.0F}, Color{255, 255, 255, 40}, 20.0F);
    menuButton.visual.text = "\u2261";
    menuButton.visual.textStyle = TextStyle{46.0F, kWhite, Align::Center, Align::Center, true};
    buttons.menu = &menuButton.add<Button>();
    menu.MenuBGPanel = &panel;
    menu.MenuBG = &frame;
    menu.MenuBGInitPos = &makeGroup(rt, "MenuBGInitPos", menuButton.position);
    menu.MenuBGFinalPos = &makeGroup(rt, "MenuBGFinalPos", {360.0F, 600.0F});
}

// The settings panel: the sound and music switches.
void buildSettingsPanel(Runtime& rt, GamesceneSetting& menu, MenuButtons& buttons) {
    SceneObject& panel = makeGroup(rt, "SettingsPanelOBj", {});
    SceneObject& frame = makePanel(panel, "Settings", {360.0F, 600.0F}, {500.0F, 370.0F});
    makeLabel(frame, "Title", "Settings", {0.0F, -118.0F}, {400.0F, 60.0F}, panelText(44.0F));
    const auto row = [&frame](const std::string& name, const std::string& icon, float y) {
        makeLabel(frame, name + "Label", icon + "  " + name, {-90.0F, y}, {260.0F, 60.0F},
                  TextStyle{36.0F, kMatchText, Align::Start, Align::Center, true});
        return makeSwitch(frame, name + "Slider", name + "OnText", {50.0F, y});
    };
    const Switch sound = row("Sound", "\u266A", -14.0F);
    const Switch music = row("Music", "\u266B", 100.0F);
    buttons.settingsClose = &makeCrossButton(frame, {216.0F, -151.0F});
    panel.setActive(false);
    menu.SoundSlider = &sound.slider;
    menu.MusicSlider = &music.slider;
    menu.SoundOnText = &sound.onLabel;
    menu.MusicOnText = &music.onLabel;
    menu.SettingsPanelOBj = &panel;
    menu.Settings = &frame;
    menu.SettingsInitPos = &makeGroup(rt, "SettingsInitPos", {360.0F, 564.0F});
    menu.SettingsFinalPos = &makeGroup(rt, "SettingsFinalPos", {360.0F, 600.0F});
    onChange(sound.slider, menu, &GamesceneSetting::OnSoundSliderValueChaanges);
    onChange(music.slider, menu, &GamesceneSetting::OnMusicSliderValueChaanged);
}

// All five pointers are dereferenced without a check. buildMenuPanel fills four and
// buildSettingsPanel fills settingsClose, so both must have run before this.
void wireMenuButtons(GamesceneSetting& menu, const MenuButtons& buttons) {
    onClick(*buttons.menu, menu, &GamesceneSetting::OnClickMenuButton);
    onClick(*buttons.close, menu, &GamesceneSetting::OnClickMenuCrossButton);
    onClick(*buttons.settings, menu, &GamesceneSetting::OnClickSettingButton);
    onClick(*buttons.settingsClose, menu, &GamesceneSetting::OnClickSettingCrossButton);
    // Exit first runs the same handler as the menu's cross and then the exit handler, so the menu
    // has been told to close before the exit step begins.
    onClick(*buttons.exit, menu, [](GamesceneSetting& m) {
        m.OnClickMenuCrossButton();
        m.OnClickExitButton();
    });
}

// The in-game menu over the board and its settings panel.
void buildInGameMenu(Runtime& rt, Settings& settings, Gamemanager& gm) {
    GamesceneSetting& menu = gm.object().add<GamesceneSetting>(settings);
    menu.BG = &makeBackdropRoot(rt, "BG", Color{0, 0, 0, 60});
    MenuButtons buttons{};
    buildMenuPanel(rt, menu, buttons);
    buildSettingsPanel(rt, menu, buttons);
    wireMenuButtons(menu, buttons);
}

}  // namespace

void buildGameScene(Runtime& rt, Settings& settings, const std::filesystem::path& assets) {
    const int variation = settings.getInt("GameVariation", 0);
    buildTopBar(rt, variation);
    const Sides sides = buildSides(rt, settings, variation);
    buildBoard(rt);
    const Reserves reserves = buildStones(rt);
    Gamemanager& gm = buildManager(rt, settings, assets, sides, reserves);
    const bool againstComputer = variation == 0, offline = variation == 0 || variation == 1;
    MatchRecord& record = buildMatchRecord(gm);
    auto reviewStones = buildReviewStones(rt);
    const MoveRings rings = buildMoveRings(rt);
    if (offline) buildMoveList(rt, record, againstComputer ? 386.0F : 516.0F);
    Hint* hint = offline ? &buildHintButton(rt, gm, record, rings, againstComputer ? 496.0F : 626.0F) : nullptr;
    if (againstComputer) buildUndoButton(rt, gm, record);
    if (offline) gm.object().add<MatchSave>(gm, record, settings);
    const ResultCard card = buildMatchPanels(rt, gm, offline);
    if (hint) hint->note = card.hintNote;
    ReviewScreen::View review;
    review.liveStones = reserves.group;
    review.resultCard = gm.InfoPanel;
    review.backdrop = gm.BG_2D;
    review.stones = std::move(reviewStones);
    review.reserve = {reservePlaces(1), reservePlaces(0)};
    review.points = boardPoints();
    review.rings = rings;
    buildReview(rt, gm, record, std::move(review), *card.review);
    buildInGameMenu(rt, settings, gm);
}

}  // namespace mill
