#include "app/game_scene.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/audio.h"
#include "platform/controls.h"
#include "scene/board/board_setup.h"
#include "scene/board/gamemanager.h"
#include "scene/board/point_data.h"
#include "scene/board/rules_engine_controller.h"
#include "scene/board/stone.h"
#include "scene/ui/gamescene_setting.h"

namespace mill {
namespace {

// --- layout (logical 720 x 1280, portrait)
constexpr Vec2 kBoardCentre{360.0F, 640.0F};
constexpr float kGridStep = 90.0F;  // between neighbouring grid columns and rows
constexpr float kBoardFrame = 620.0F;
constexpr float kBlueReserveY = 285.0F;
constexpr float kRedReserveY = 995.0F;
constexpr float kReserveX = 136.0F, kReserveStep = 56.0F;
constexpr float kStoneSize = 50.0F;

// Engine grid coordinates of points 0..23, in the scene's numbering.
constexpr std::array<std::array<int, 2>, 24> kPointGrid{{
    {0, 0}, {3, 0}, {6, 0}, {6, 3}, {6, 6}, {3, 6}, {0, 6}, {0, 3},
    {1, 1}, {3, 1}, {5, 1}, {5, 3}, {5, 5}, {3, 5}, {1, 5}, {1, 3},
    {2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {2, 3},
}};

// --- colours
constexpr Color kInk{64, 40, 22, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kCardText{58, 46, 40, 255};
constexpr Color kRedTop{238, 88, 74, 255}, kRedBottom{168, 32, 40, 255};
constexpr Color kBlueTop{90, 160, 248, 255}, kBlueBottom{32, 82, 184, 255};
constexpr Color kGreenTop{104, 204, 118, 255}, kGreenBottom{48, 148, 76, 255};
constexpr Color kNone{0, 0, 0, 0};

SceneObject& make(Runtime& rt, SceneObject* parent, const std::string& name, Vec2 position, Vec2 size) {
    SceneObject& o = rt.create(name, parent);
    o.position = position;
    o.size = size;
    return o;
}

SceneObject& card(Runtime& rt, SceneObject* parent, const std::string& name, Vec2 position, Vec2 size, Fill fill,
                  float radius) {
    SceneObject& o = make(rt, parent, name, position, size);
    o.visual.shape = Visual::Shape::Rect;
    o.visual.fill = fill;
    o.visual.cornerRadius = radius;
    o.visual.shadow = Shadow{};
    return o;
}

SceneObject& disc(Runtime& rt, SceneObject* parent, const std::string& name, Vec2 position, float diameter, Fill fill) {
    SceneObject& o = make(rt, parent, name, position, {diameter, diameter});
    o.visual.shape = Visual::Shape::Circle;
    o.visual.fill = fill;
    return o;
}

SceneObject& ring(Runtime& rt, SceneObject* parent, const std::string& name, float diameter, Color fill, Color line,
                  float width) {
    SceneObject& o = disc(rt, parent, name, {}, diameter, fill);
    o.visual.outline = line;
    o.visual.outlineWidth = width;
    return o;
}

SceneObject& label(Runtime& rt, SceneObject* parent, const std::string& name, Vec2 position, Vec2 size,
                   const std::string& text, TextStyle style) {
    SceneObject& o = make(rt, parent, name, position, size);
    o.visual.text = text;
    o.visual.textStyle = style;
    return o;
}

Button& button(Runtime& rt, SceneObject* parent, const std::string& name, Vec2 position, Vec2 size,
               const std::string& text, Fill fill) {
    SceneObject& o = card(rt, parent, name, position, size, fill, size.y / 2.0F);
    o.visual.shadow = Shadow{{0.0F, 4.0F}, 8.0F, Color{0, 0, 0, 70}};
    o.visual.text = text;
    o.visual.textStyle = TextStyle{size.y * 0.42F, kWhite, Align::Center, Align::Center, true};
    return o.add<Button>();
}

Button& crossButton(Runtime& rt, SceneObject* parent, Vec2 position) {
    SceneObject& o = disc(rt, parent, "CrossButton", position, 60.0F, Fill{Color{120, 110, 104, 255}});
    o.visual.text = "\u2715";
    o.visual.textStyle = TextStyle{28.0F, kWhite, Align::Center, Align::Center, true};
    return o.add<Button>();
}

// Draws the three squares and the four cross lines of the board.
class BoardLines : public Behaviour {
public:
    void draw(Canvas& canvas, const Placement& at) const override {
        constexpr float kLine = 6.0F;
        const Vec2 c = at.position;
        for (int ring = 0; ring < 3; ++ring) {
            const float half = kGridStep * static_cast<float>(3 - ring);
            canvas.strokeRoundRect({c.x - half, c.y - half, 2.0F * half, 2.0F * half}, 2.0F, kLine, kInk);
        }
        const float near = kGridStep, far = 3.0F * kGridStep;
        canvas.line({c.x, c.y - far}, {c.x, c.y - near}, kLine, kInk);
        canvas.line({c.x, c.y + near}, {c.x, c.y + far}, kLine, kInk);
        canvas.line({c.x - far, c.y}, {c.x - near, c.y}, kLine, kInk);
        canvas.line({c.x + near, c.y}, {c.x + far, c.y}, kLine, kInk);
    }
};

// Breathes its object's scale while shown, to draw the eye to a highlight.
class Pulse : public Behaviour {
public:
    void update() override {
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
        const bool active = gm && !gm->Gameover && gm->ActivePlayer == side_;
        object().visual.outline = active ? Color{255, 214, 90, 255} : Color{255, 255, 255, 60};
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
        if (gm.Gameover || gm.State != Gamemanager::IDLE) return {};
        const bool red = gm.ActivePlayer == 1;
        const bool local = gm.Gamemode == Gamemanager::LocalPlayervsLocalPlayer;
        if (!local && !red) return "Computer's turn";
        const std::string who = local ? (red ? "Red: " : "Blue: ") : "";
        for (const auto& ref : gm.StoneContainer)
            if (const Stone* s = ref.get(); s && s->StoneCode != gm.ActivePlayer) {
                const SceneObject* ring = s->Selector.get();
                if (ring && ring->activeSelf()) return who + (red ? "Remove a blue stone" : "Remove a red stone");
            }
        if (!gm.Hasturn) return {};
        if (gm.Moves > 0) return who + "Set a stone on an empty point";
        return who + (gm.StoneCount(gm.ActivePlayer) == 3 ? "Jump with a stone" : "Move a stone");
    }
};

// Makes a two-position slider (1 at the left, 0 at the right: 0 is on) flip on a tap.
class TapSwitch : public Behaviour {
public:
    void onPointerUp(const PointerEvent& e) override {
        if (!e.inside) return;
        if (auto* slider = object().get<Slider>()) slider->setValue(slider->value() >= 0.5F ? 0.0F : 1.0F);
    }
};

Slider& timerSlider(Runtime& rt, const std::string& name, float y, Color fill) {
    SceneObject& o = make(rt, nullptr, name, {360.0F, y}, {600.0F, 18.0F});
    Slider& s = o.add<Slider>();
    s.draggable = false;
    s.colors.track = Color{255, 255, 255, 36};
    s.colors.fill = fill;
    s.colors.knob = Color{255, 255, 255, 235};
    s.setValueWithoutNotify(1.0F);
    return s;
}

// A player's card: avatar, name and coins; returns the name and coin labels.
struct PlayerCard {
    SceneObject* panel;
    SceneObject* name;
    SceneObject* coins;
};

PlayerCard playerCard(Runtime& rt, const std::string& panelName, const std::string& nameLabel,
                      const std::string& coinLabel, float y, Color top, Color bottom, const std::string& caption) {
    SceneObject& panel = card(rt, nullptr, panelName, {360.0F, y}, {660.0F, 116.0F}, Fill{top, bottom}, 28.0F);
    panel.visual.outline = Color{255, 255, 255, 60};
    panel.visual.outlineWidth = 2.0F;
    SceneObject& avatar = disc(rt, &panel, "Avatar", {-262.0F, 0.0F}, 78.0F, Fill{Color{255, 255, 255, 60}});
    disc(rt, &avatar, "Stone", {}, 54.0F, Fill{top, bottom}).visual.shadow = Shadow{{0.0F, 3.0F}, 6.0F};
    label(rt, &panel, "Caption", {-40.0F, -24.0F}, {360.0F, 30.0F}, caption,
          TextStyle{22.0F, Color{255, 255, 255, 190}, Align::Start, Align::Center});
    SceneObject& name = label(rt, &panel, nameLabel, {-40.0F, 14.0F}, {360.0F, 44.0F}, "",
                              TextStyle{34.0F, kWhite, Align::Start, Align::Center, true});
    SceneObject& pill = card(rt, &panel, "CoinPill", {232.0F, 0.0F}, {156.0F, 54.0F},
                             Fill{Color{0, 0, 0, 70}}, 27.0F);
    pill.visual.shadow.reset();
    SceneObject& coin = disc(rt, &pill, "Coin", {-52.0F, 0.0F}, 34.0F, Fill{Color{255, 216, 92, 255}, Color{226, 156, 32, 255}});
    coin.visual.outline = Color{170, 110, 20, 255};
    coin.visual.outlineWidth = 2.0F;
    SceneObject& coins = label(rt, &pill, coinLabel, {18.0F, 0.0F}, {96.0F, 44.0F}, "0",
                               TextStyle{28.0F, kWhite, Align::Center, Align::Center, true});
    panel.add<TurnMarker>(panelName == "SelfPanel" ? 1 : 0);
    panel.setActive(false);
    return {&panel, &name, &coins};
}

Stone& stone(Runtime& rt, SceneObject& parent, const std::string& name, Vec2 at, Color top, Color bottom, Color edge) {
    SceneObject& o = make(rt, &parent, name, at, {kStoneSize, kStoneSize});
    o.tap = TapArea::circle(34.0F);
    SceneObject& sprite = disc(rt, &o, "Sprite", {}, kStoneSize, Fill{top, bottom});
    sprite.visual.outline = edge;
    sprite.visual.outlineWidth = 2.0F;
    sprite.visual.shadow = Shadow{{0.0F, 5.0F}, 8.0F, Color{0, 0, 0, 110}};
    ring(rt, &sprite, "Groove", 30.0F, kNone, Color{255, 255, 255, 55}, 2.0F);
    disc(rt, &sprite, "Shine", {-9.0F, -10.0F}, 14.0F, Fill{Color{255, 255, 255, 110}});
    SceneObject& removal = ring(rt, &o, "Selector", 68.0F, kNone, Color{255, 72, 72, 255}, 6.0F);
    removal.add<Pulse>();
    SceneObject& selected = ring(rt, &o, "SelectedStoneSelector", 70.0F, kNone, Color{255, 214, 90, 255}, 6.0F);
    removal.setActive(false);
    selected.setActive(false);
    Stone& s = o.add<Stone>();
    s.spriterendere = &sprite;
    s.Selector = &removal;
    s.SelectedStoneSelector = &selected;
    return s;
}

std::string levelName(int mode) {
    switch (mode) {
        case 1: return "Medium";
        case 2: return "Hard";
        default: return "Easy";
    }
}

std::string modeCaption(int variation) {
    switch (variation) {
        case 1: return "Two players";
        case 2: return "Online";
        case 3: return "Online";
        default: return "vs Computer";
    }
}

}  // namespace

void buildGameScene(Runtime& rt, Settings& settings, const std::filesystem::path& assets) {
    const int variation = settings.getInt("GameVariation", 0);
    const bool local = variation == 1;

    // Background and top bar.
    SceneObject& background = card(rt, nullptr, "Background", {360.0F, 640.0F}, {720.0F, 1280.0F},
                                   Fill{Color{38, 48, 80, 255}, Color{14, 18, 32, 255}}, 0.0F);
    background.visual.shadow.reset();
    label(rt, nullptr, "Title", {360.0F, 46.0F}, {300.0F, 60.0F}, "MILL",
          TextStyle{40.0F, Color{255, 222, 150, 255}, Align::Center, Align::Center, true});
    label(rt, nullptr, "ModeLabel", {590.0F, 46.0F}, {240.0F, 40.0F}, modeCaption(variation),
          TextStyle{22.0F, Color{200, 208, 230, 255}, Align::End, Align::Center});

    // The two sides: blue above the board, red (this device's player) below.
    const PlayerCard remote = playerCard(rt, "RemotePanel", "RemoteUserNameText", "RemotePlayerCoinsText", 150.0F,
                                         kBlueTop, kBlueBottom, local ? "Blue" : "Opponent");
    SceneObject& cpu = card(rt, nullptr, "CPU_Info", {360.0F, 150.0F}, {660.0F, 116.0F}, Fill{kBlueTop, kBlueBottom}, 28.0F);
    cpu.visual.outline = Color{255, 255, 255, 60};
    cpu.visual.outlineWidth = 2.0F;
    SceneObject& cpuAvatar = disc(rt, &cpu, "Avatar", {-262.0F, 0.0F}, 78.0F, Fill{Color{255, 255, 255, 60}});
    disc(rt, &cpuAvatar, "Stone", {}, 54.0F, Fill{kBlueTop, kBlueBottom});
    label(rt, &cpu, "Caption", {-40.0F, -24.0F}, {360.0F, 30.0F}, "Computer",
          TextStyle{22.0F, Color{255, 255, 255, 190}, Align::Start, Align::Center});
    label(rt, &cpu, "Name", {-40.0F, 14.0F}, {360.0F, 44.0F}, "CPU",
          TextStyle{34.0F, kWhite, Align::Start, Align::Center, true});
    SceneObject& levelPill = card(rt, &cpu, "Level", {232.0F, 0.0F}, {156.0F, 54.0F}, Fill{Color{0, 0, 0, 70}}, 27.0F);
    levelPill.visual.shadow.reset();
    levelPill.visual.text = levelName(settings.getInt("Mode", 0));
    levelPill.visual.textStyle = TextStyle{26.0F, kWhite, Align::Center, Align::Center, true};
    cpu.add<TurnMarker>(0);
    cpu.setActive(false);
    SceneObject& status = label(rt, nullptr, "StatusLine", {360.0F, 1230.0F}, {660.0F, 50.0F}, "",
                                TextStyle{28.0F, Color{226, 230, 244, 255}, Align::Center, Align::Center, true});
    status.add<StatusLine>();
    const PlayerCard self = playerCard(rt, "SelfPanel", "SelfUserNameText", "SelfPlayerCoinsText", 1130.0F, kRedTop,
                                       kRedBottom, local ? "Red" : "You");

    Slider& blueTimer = timerSlider(rt, "SliderTimerRed", 232.0F, Color{120, 184, 255, 255});
    Slider& redTimer = timerSlider(rt, "SliderTimerBlue", 1052.0F, Color{255, 118, 104, 255});
    blueTimer.object().setActive(false);

    // The board and its 24 points, in the scene's numbering.
    SceneObject& board = card(rt, nullptr, "Board", kBoardCentre, {kBoardFrame, kBoardFrame},
                              Fill{Color{236, 200, 150, 255}, Color{204, 158, 104, 255}}, 34.0F);
    board.visual.outline = Color{150, 104, 60, 255};
    board.visual.outlineWidth = 3.0F;
    board.visual.shadow = Shadow{{0.0F, 12.0F}, 22.0F, Color{0, 0, 0, 130}};
    board.add<BoardLines>();
    board.add<BoardSetup>();
    for (int i = 0; i < 24; ++i) {
        const auto [gx, gy] = kPointGrid[static_cast<std::size_t>(i)];
        const Vec2 at{static_cast<float>(gx - 3) * kGridStep, static_cast<float>(gy - 3) * kGridStep};
        SceneObject& p = disc(rt, &board, "Point" + std::to_string(i), at, 20.0F, Fill{kInk});
        p.tap = TapArea::circle(40.0F);
        SceneObject& highlight = ring(rt, &p, "Selector", 46.0F, Color{110, 230, 130, 120}, Color{60, 190, 90, 255}, 4.0F);
        highlight.add<Pulse>();
        highlight.setActive(false);
        PointData& point = p.add<PointData>();
        point.Selector = &highlight;
        point.x = gx;
        point.y = gy;
    }

    // Nine stones a side in their reserves beside the board.
    SceneObject& stones = make(rt, nullptr, "Stones", {}, {});
    std::vector<Ref<Stone>> red, blue;
    for (int i = 0; i < 9; ++i) {
        const float x = kReserveX + kReserveStep * static_cast<float>(i);
        red.emplace_back(&stone(rt, stones, "Red" + std::to_string(i), {x, kRedReserveY}, kRedTop, kRedBottom,
                                Color{110, 20, 24, 255}));
    }
    for (int i = 0; i < 9; ++i) {
        const float x = kReserveX + kReserveStep * static_cast<float>(i);
        blue.emplace_back(&stone(rt, stones, "Blue" + std::to_string(i), {x, kBlueReserveY}, kBlueTop, kBlueBottom,
                                 Color{18, 48, 118, 255}));
    }

    // The match controller with its rules-engine controller and sounds.
    SceneObject& managerObject = make(rt, nullptr, "Gamemanager", {}, {});
    managerObject.add<AI>();
    AudioSource& audio = managerObject.add<AudioSource>();
    Gamemanager& gm = managerObject.add<Gamemanager>(settings);
    gm.audiosource = &audio;
    const auto sound = [&assets](const char* file) { return (assets / "sounds" / file).string(); };
    gm.DiceMove = sound("dice_move.wav");
    gm.StoneSlide = sound("stone_slide.wav");
    gm.MillFormed = sound("mill_formed.wav");
    gm.DiceRemove = sound("dice_remove.wav");
    gm.Victory = sound("victory.wav");
    gm.RedStonesList = red;
    gm.BlueStonesList = blue;
    gm.SliderTimerRed = &blueTimer;
    gm.SliderTimerBlue = &redTimer;
    gm.SelfPanel = self.panel;
    gm.SelfUserNameText = self.name;
    gm.SelfPlayerCoinsText = self.coins;
    gm.RemotePanel = remote.panel;
    gm.RemoteUserNameText = remote.name;
    gm.RemotePlayerCoinsText = remote.coins;
    gm.CPU_Info = &cpu;

    // The backdrop, then the result and exit panels above it.
    SceneObject& backdrop = rt.create("BG_2D");
    makeBackdrop(backdrop, Color{8, 10, 20, 170});
    backdrop.setActive(false);
    gm.BG_2D = &backdrop;

    const Fill cardFill{Color{253, 249, 242, 255}, Color{236, 226, 210, 255}};
    SceneObject& info = card(rt, nullptr, "InfoPanel", {360.0F, 640.0F}, {580.0F, 380.0F}, cardFill, 34.0F);
    info.visual.shadow = Shadow{{0.0F, 14.0F}, 26.0F, Color{0, 0, 0, 140}};
    SceneObject& infoText = label(rt, &info, "InfoText", {0.0F, -52.0F}, {500.0F, 170.0F}, "",
                                  TextStyle{44.0F, kCardText, Align::Center, Align::Center, true, true});
    Button& ok = button(rt, &info, "OkButton", {0.0F, 110.0F}, {260.0F, 88.0F}, "OK", Fill{kGreenTop, kGreenBottom});
    Button& infoCross = crossButton(rt, &info, {250.0F, -150.0F});
    info.setActive(false);
    gm.InfoPanel = &info;
    gm.InfoText = &infoText;
    gm.OkButton = &ok.object();
    gm.CrossButton = &infoCross.object();
    ok.onClick.subscribe([&gm] { gm.OnClickOkButton(); });
    infoCross.onClick.subscribe([&info, &backdrop] {
        info.setActive(false);
        backdrop.setActive(false);
    });

    SceneObject& exit = card(rt, nullptr, "ExitPanel", {360.0F, 640.0F}, {580.0F, 360.0F}, cardFill, 34.0F);
    exit.visual.shadow = Shadow{{0.0F, 14.0F}, 26.0F, Color{0, 0, 0, 140}};
    label(rt, &exit, "Title", {0.0F, -96.0F}, {500.0F, 60.0F}, "Leave the match?",
          TextStyle{42.0F, kCardText, Align::Center, Align::Center, true});
    label(rt, &exit, "Text", {0.0F, -30.0F}, {500.0F, 50.0F}, "This game will not be finished.",
          TextStyle{26.0F, Color{120, 104, 96, 255}, Align::Center, Align::Center});
    Button& stay = button(rt, &exit, "StayButton", {-128.0F, 86.0F}, {220.0F, 84.0F}, "Stay", Fill{kGreenTop, kGreenBottom});
    Button& leave = button(rt, &exit, "LeaveButton", {128.0F, 86.0F}, {220.0F, 84.0F}, "Leave", Fill{kRedTop, kRedBottom});
    exit.setActive(false);
    gm.ExitPanel = &exit;
    leave.onClick.subscribe([&gm] { gm.OnClickOkButton(); });
    stay.onClick.subscribe([&exit, &info, &backdrop] {
        exit.setActive(false);
        if (!info.activeSelf()) backdrop.setActive(false);  // a result stays covered
    });

    // The in-game menu and its settings panel.
    GamesceneSetting& menu = managerObject.add<GamesceneSetting>(settings);
    SceneObject& menuBackdrop = rt.create("BG");
    makeBackdrop(menuBackdrop, Color{0, 0, 0, 60});
    menuBackdrop.setActive(false);
    SceneObject& menuPanel = make(rt, nullptr, "MenuBGPanel", {}, {});
    SceneObject& menuFrame = card(rt, &menuPanel, "MenuBG", {360.0F, 600.0F}, {460.0F, 440.0F}, cardFill, 34.0F);
    label(rt, &menuFrame, "Title", {0.0F, -150.0F}, {400.0F, 60.0F}, "Menu",
          TextStyle{44.0F, kCardText, Align::Center, Align::Center, true});
    Button& settingsButton = button(rt, &menuFrame, "SettingButton", {0.0F, -36.0F}, {330.0F, 86.0F}, "Settings",
                                    Fill{kBlueTop, kBlueBottom});
    Button& exitButton = button(rt, &menuFrame, "ExitButton", {0.0F, 80.0F}, {330.0F, 86.0F}, "Exit",
                                Fill{kRedTop, kRedBottom});
    Button& menuCross = crossButton(rt, &menuFrame, {190.0F, -180.0F});
    menuPanel.setActive(false);
    SceneObject& menuButtonObject = card(rt, nullptr, "MenuButton", {56.0F, 46.0F}, {68.0F, 68.0F},
                                         Fill{Color{255, 255, 255, 40}}, 20.0F);
    menuButtonObject.visual.shadow.reset();
    menuButtonObject.visual.text = "\u2261";
    menuButtonObject.visual.textStyle = TextStyle{46.0F, kWhite, Align::Center, Align::Center, true};
    Button& menuButton = menuButtonObject.add<Button>();
    SceneObject& menuInit = make(rt, nullptr, "MenuBGInitPos", menuButtonObject.position, {});
    SceneObject& menuFinal = make(rt, nullptr, "MenuBGFinalPos", {360.0F, 600.0F}, {});

    SceneObject& settingsPanel = make(rt, nullptr, "SettingsPanelOBj", {}, {});
    SceneObject& settingsFrame = card(rt, &settingsPanel, "Settings", {360.0F, 600.0F}, {500.0F, 470.0F}, cardFill, 34.0F);
    label(rt, &settingsFrame, "Title", {0.0F, -160.0F}, {400.0F, 60.0F}, "Settings",
          TextStyle{44.0F, kCardText, Align::Center, Align::Center, true});
    auto switchRow = [&](const std::string& name, float y, const std::string& onName) {
        label(rt, &settingsFrame, name + "Label", {-90.0F, y}, {240.0F, 60.0F}, name,
              TextStyle{36.0F, kCardText, Align::Start, Align::Center, true});
        label(rt, &settingsFrame, onName, {60.0F, y}, {80.0F, 60.0F}, "ON",
              TextStyle{26.0F, Color{48, 148, 76, 255}, Align::Center, Align::Center, true});
        SceneObject& o = make(rt, &settingsFrame, name + "Slider", {160.0F, y}, {112.0F, 56.0F});
        Slider& s = o.add<Slider>();
        s.minValue = 1.0F;  // 0 (on) at the right
        s.maxValue = 0.0F;
        s.wholeNumbers = true;
        s.draggable = false;
        s.colors.fill = kGreenBottom;
        s.colors.track = Color{190, 180, 170, 255};
        o.add<TapSwitch>();
        return &s;
    };
    Slider* soundSlider = switchRow("Sound", -40.0F, "SoundOnText");
    Slider* musicSlider = switchRow("Music", 70.0F, "MusicOnText");
    Button& settingsCross = crossButton(rt, &settingsFrame, {216.0F, -201.0F});
    settingsPanel.setActive(false);
    SceneObject& settingsInit = make(rt, nullptr, "SettingsInitPos", {360.0F, 564.0F}, {});
    SceneObject& settingsFinal = make(rt, nullptr, "SettingsFinalPos", {360.0F, 600.0F}, {});

    menu.SoundSlider = soundSlider;
    menu.MusicSlider = musicSlider;
    menu.SoundOnText = settingsFrame.child("SoundOnText");
    menu.MusicOnText = settingsFrame.child("MusicOnText");
    menu.BG = &menuBackdrop;
    menu.MenuBGPanel = &menuPanel;
    menu.MenuBG = &menuFrame;
    menu.MenuBGInitPos = &menuInit;
    menu.MenuBGFinalPos = &menuFinal;
    menu.SettingsPanelOBj = &settingsPanel;
    menu.Settings = &settingsFrame;
    menu.SettingsInitPos = &settingsInit;
    menu.SettingsFinalPos = &settingsFinal;

    // BG_2D goes when the menu closes, unless a result or the exit question still needs it.
    const auto releaseBackdrop = [&menuBackdrop, &info, &exit, &backdrop] {
        if (!menuBackdrop.activeSelf() && !info.activeSelf() && !exit.activeSelf()) backdrop.setActive(false);
    };
    menuButton.onClick.subscribe([&menu, releaseBackdrop] {
        menu.OnClickMenuButton();
        releaseBackdrop();
    });
    menuCross.onClick.subscribe([&menu, releaseBackdrop] {
        menu.OnClickMenuCrossButton();
        releaseBackdrop();
    });
    settingsButton.onClick.subscribe([&menu] { menu.OnClickSettingButton(); });
    settingsCross.onClick.subscribe([&menu] { menu.OnClickSettingCrossButton(); });
    exitButton.onClick.subscribe([&menu, releaseBackdrop] {
        menu.OnClickMenuCrossButton();
        releaseBackdrop();
        menu.OnClickExitButton();
    });
    soundSlider->onValueChanged.subscribe([&menu](float v) { menu.OnSoundSliderValueChaanges(v); });
    musicSlider->onValueChanged.subscribe([&menu](float v) { menu.OnMusicSliderValueChaanged(v); });
}

}  // namespace mill
