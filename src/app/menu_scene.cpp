#include "app/menu_scene.h"

#include <array>
#include <string>

#include "menu/menu_tween_anim.h"
#include "platform/audio.h"
#include "platform/controls.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/scene_helpers.h"
#include "scene/ui/widgets.h"

namespace mill {

namespace {

using namespace ui;
using namespace ui::palette;

constexpr Vec2 kCentre{kLogicalWidth / 2.0F, kLogicalHeight / 2.0F};
constexpr float kCardTitle = 42.0F;

// Calls `method` of `target` on a click, while the target lives.
template <class T>
void onClick(Button& button, T& target, void (T::*method)()) {
    button.onClick.subscribe([ref = Ref<T>(&target), method] {
        if (T* t = ref.get()) (t->*method)();
    });
}

TextStyle inkText(float size, bool bold = false) { return {size, kInk, Align::Center, Align::Center, bold, true}; }

// The parts every pop-up shares: a backdrop (root), its content and the moving card.
struct PopUp {
    SceneObject* backdrop;
    SceneObject* content;
    SceneObject* card;
};

PopUp makePopUp(Runtime& runtime, const std::string& backdrop, const std::string& content, const std::string& card,
                Vec2 size, const std::string& title) {
    SceneObject& b = makeBackdropRoot(runtime, backdrop);
    SceneObject& c = makeGroup(b, content, {});
    c.setActive(false);
    SceneObject& k = makeCard(c, card, {}, size);
    if (!title.empty())
        makeLabel(k, "Title", title, {0.0F, -size.y / 2.0F + 60.0F}, {size.x - 120.0F, 60.0F}, inkText(kCardTitle, true));
    return {&b, &c, &k};
}

Button& closeButton(SceneObject& card) {
    return makeRoundButton(card, "Close", "\u2715", {card.size.x / 2.0F - 30.0F, -card.size.y / 2.0F + 30.0F}, 68.0F,
                           kRed);
}

MenuTweenAnim::Panel panelOf(const PopUp& p, Runtime& runtime, const std::string& name, Vec2 from) {
    return {p.card, &makeMarker(runtime, name + "InitPos", from), &makeMarker(runtime, name + "FinalPos", kCentre),
            p.backdrop, p.content};
}

// Decorations: faint stones drifting across the ground, a large faint board behind everything.
void makeDecor(SceneObject& ground) {
    SceneObject& board = makeBoard(ground, "Emblem", {0.0F, 60.0F}, 110.0F, false);
    board.alpha = 0.07F;
    struct Drift {
        float x, y, radius, speed;
        bool red;
    };
    constexpr std::array<Drift, 7> drifts{{{-300, -520, 22, 26, true},
                                           {120, -300, 16, 18, false},
                                           {-80, 20, 28, 22, false},
                                           {260, 210, 18, 30, true},
                                           {-240, 380, 24, 16, true},
                                           {40, 560, 20, 24, false},
                                           {330, -120, 14, 34, false}}};
    int i = 0;
    for (const Drift& d : drifts) {
        SceneObject& s = makeStone(ground, "Drift" + std::to_string(i++), {d.x, d.y}, d.radius, d.red);
        s.alpha = 0.22F;
        auto& p = s.add<Parallex>();
        p.Speed = d.speed;
        p.Offset = kLogicalWidth / 2.0F + 40.0F;
    }
}

}  // namespace

void buildMenuScene(Runtime& runtime, Settings& settings, const std::filesystem::path& assets,
                    MenuOnlineLink* online) {
    runtime.background = kNightBottom;
    SceneObject& ground = makeGround(runtime, "Canvas");
    makeDecor(ground);

    SceneObject& controller = runtime.create("MenuController");
    auto& manager = controller.add<MenuManager>();
    auto& handler = controller.add<MenuHandler>(settings);
    auto& anim = controller.add<MenuTweenAnim>(settings, online);
    handler.MenuAnim = &anim;
    anim.MoveEase = Ease::OutBack;
    anim.MoveStyle1 = Ease::OutQuad;

    auto& music = controller.add<AudioSource>();
    music.clip = (assets / "music" / "menu.ogg").string();
    music.loop = true;
    music.volume = 0.6F;
    anim.MenuAudio = &music;

    // --- the nine elements of the opening slide: where they start, where they end
    struct Slot {
        const char* name;
        Vec2 from, to;
    };
    const std::array<Slot, 9> slots{{{"Title", {360, -220}, {360, 190}},
                                     {"PlayerCard", {1100, 372}, {360, 372}},
                                     {"VsComputer", {-380, 590}, {360, 590}},
                                     {"TwoPlayers", {1100, 730}, {360, 730}},
                                     {"SettingsIcon", {150, 1420}, {150, 1090}},
                                     {"Online", {-380, 870}, {360, 870}},
                                     {"ProfileIcon", {290, 1420}, {290, 1090}},
                                     {"HelpIcon", {430, 1420}, {430, 1090}},
                                     {"ExitIcon", {570, 1420}, {570, 1090}}}};
    std::array<SceneObject*, 9> element{};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        element[i] = &runtime.create(slots[i].name);
        element[i]->position = slots[i].from;
        anim.ObjToTween.emplace_back(element[i]);
        anim.FinalPositions.emplace_back(&makeMarker(runtime, std::string(slots[i].name) + "Final", slots[i].to));
    }

    // Title.
    SceneObject& title = *element[0];
    makeLabel(title, "Shadow", "Mill", {4.0F, 8.0F}, {600.0F, 150.0F}, {136.0F, {0, 0, 0, 80}, Align::Center, Align::Center, true});
    makeLabel(title, "Name", "Mill", {}, {600.0F, 150.0F}, {136.0F, kWhite, Align::Center, Align::Center, true});
    makeLabel(title, "Tagline", "NINE MEN'S MORRIS", {0.0F, 92.0F}, {600.0F, 40.0F}, {26.0F, kMist, Align::Center, Align::Center, true});
    makeStone(title, "Red", {-210.0F, 6.0F}, 26.0F, true);
    makeStone(title, "Blue", {210.0F, 6.0F}, 26.0F, false);

    // The player's card: name and coins.
    SceneObject& card = *element[1];
    card.size = {600.0F, 124.0F};
    card.visual.shape = Visual::Shape::Rect;
    card.visual.fill = kGlass;
    card.visual.cornerRadius = 62.0F;
    card.visual.outlineWidth = 2.0F;
    card.visual.outline = Color{255, 255, 255, 60};
    const std::string name = settings.getString("UserName", "Guest");
    SceneObject& avatar = makeStone(card, "Avatar", {-238.0F, 0.0F}, 44.0F, true);
    avatar.visual.text = name.substr(0, 1);
    avatar.visual.textStyle = {40.0F, kWhite, Align::Center, Align::Center, true};
    manager.UserNameText = &makeLabel(card, "UserName", name, {-20.0F, -22.0F}, {340.0F, 44.0F},
                                      {34.0F, kWhite, Align::Start, Align::Center, true});
    SceneObject& coin = makeGroup(card, "Coin", {-172.0F, 26.0F}, {34.0F, 34.0F});
    coin.visual.shape = Visual::Shape::Circle;
    coin.visual.fill = kGold;
    coin.visual.outlineWidth = 3.0F;
    coin.visual.outline = Color{255, 240, 180, 255};
    coin.add<Rotate>();
    manager.Coins = &makeLabel(card, "Coins", settings.getString("UserCoins", "0"), {0.0F, 26.0F}, {310.0F, 40.0F},
                               {30.0F, Color{255, 214, 110, 255}, Align::Start, Align::Center, true});

    // The play buttons.
    Button& vsComputer = makeButton(*element[2], "Button", "Play vs Computer", {}, {560.0F, 118.0F}, kGold, kGoldText, 40.0F);
    Button& twoPlayers = makeButton(*element[3], "Button", "Two Players", {}, {560.0F, 118.0F}, kBlue, kWhite, 40.0F);
    Button& playOnline = makeButton(*element[5], "Button", "Play Online", {}, {560.0F, 118.0F}, kGreen, kWhite, 40.0F);
    onClick(vsComputer, anim, &MenuTweenAnim::OnComputerButtonClick);
    onClick(twoPlayers, handler, &MenuHandler::PlayLocal);
    onClick(playOnline, anim, &MenuTweenAnim::OnOnlineButtonClick);

    // The round icons along the bottom.
    auto icon = [&](SceneObject& slot, const char* glyph, const char* label) -> Button& {
        Button& b = makeRoundButton(slot, "Button", glyph, {}, 104.0F, kGlass);
        b.object().visual.outline = Color{255, 255, 255, 110};
        makeLabel(slot, "Label", label, {0.0F, 78.0F}, {140.0F, 30.0F}, {22.0F, kMist, Align::Center, Align::Center, true});
        return b;
    };
    onClick(icon(*element[4], "\u2699", "Settings"), anim, &MenuTweenAnim::OnClickSettingButton);
    onClick(icon(*element[6], "\u263A", "Profile"), anim, &MenuTweenAnim::OnClickPlayerInfoButton);
    onClick(icon(*element[7], "?", "Help"), manager, &MenuManager::OnClikcHelpButton);
    onClick(icon(*element[8], "\u2715", "Exit"), anim, &MenuTweenAnim::OnClickBackButton);

    // --- pop-ups
    {  // Versus computer: the three levels.
        PopUp p = makePopUp(runtime, "vsCPUPanel", "CPU", "VsCPUMode", {560.0F, 620.0F}, "Play vs Computer");
        makeLabel(*p.card, "Hint", "Choose your opponent", {0.0F, -180.0F}, {480.0F, 40.0F}, inkText(28.0F));
        const std::array<std::pair<const char*, Fill>, 3> levels{{{"Easy", kGreen}, {"Medium", kGold}, {"Hard", kRed}}};
        float y = -70.0F;
        for (const auto& [level, fill] : levels) {
            Button& b = makeButton(*p.card, level, level, {0.0F, y}, {400.0F, 100.0F}, fill,
                                   fill == kGold ? kGoldText : kWhite, 38.0F);
            b.onClick.subscribe([h = Ref<MenuHandler>(&handler), level = std::string(level)] {
                if (MenuHandler* target = h.get()) target->SelectMode(level);
            });
            y += 130.0F;
        }
        onClick(closeButton(*p.card), anim, &MenuTweenAnim::OnVSCPUCloseButtonClick);
        anim.VsCPUMode = panelOf(p, runtime, "VSCPUMode", slots[2].to);
    }
    {  // Settings: music and sound.
        PopUp p = makePopUp(runtime, "SettingsPanelOBj", "SettingsObj", "Settings", {560.0F, 380.0F}, "Settings");
        auto row = [&](const char* label, float y, SceneObject*& onText) -> Slider& {
            makeLabel(*p.card, std::string(label) + "Label", label, {-110.0F, y}, {220.0F, 56.0F},
                      {34.0F, kInk, Align::Start, Align::Center, true});
            return makeSwitch(*p.card, std::string(label) + "Slider", {60.0F, y}, onText);
        };
        SceneObject* musicOn = nullptr;
        SceneObject* soundOn = nullptr;
        Slider& musicSlider = row("\u266B  Music", -20.0F, musicOn);
        Slider& soundSlider = row("\u266A  Sound", 100.0F, soundOn);
        anim.MusicSlider = &musicSlider;
        anim.SoundSlider = &soundSlider;
        anim.MusicOnText = musicOn;
        anim.SoundOnText = soundOn;
        musicSlider.onValueChanged.subscribe([a = Ref<MenuTweenAnim>(&anim)](float v) {
            if (MenuTweenAnim* target = a.get()) target->OnMusicSliderValueChaanged(v);
        });
        soundSlider.onValueChanged.subscribe([a = Ref<MenuTweenAnim>(&anim)](float v) {
            if (MenuTweenAnim* target = a.get()) target->OnSoundSliderValueChaanges(v);
        });
        onClick(closeButton(*p.card), anim, &MenuTweenAnim::OnClickSettingCrossButton);
        anim.Settings = panelOf(p, runtime, "Settings", slots[4].to);
    }
    {  // Player information.
        PopUp p = makePopUp(runtime, "PlayerInfoPanel", "PlayerInfoContent", "PlayerInfo", {600.0F, 600.0F}, "");
        SceneObject& face = makeStone(*p.card, "Avatar", {0.0F, -196.0F}, 60.0F, true);
        face.visual.text = name.substr(0, 1);
        face.visual.textStyle = {56.0F, kWhite, Align::Center, Align::Center, true};
        manager.PlayerNameInfoUI = &makeLabel(*p.card, "PlayerName", name, {0.0F, -96.0F}, {520.0F, 56.0F}, inkText(42.0F, true));
        SceneObject& coinIcon = makeGroup(*p.card, "Coin", {-70.0F, -36.0F}, {30.0F, 30.0F});
        coinIcon.visual.shape = Visual::Shape::Circle;
        coinIcon.visual.fill = kGold;
        manager.PlayerCoinsInfoUI = &makeLabel(*p.card, "PlayerCoins", "0", {50.0F, -36.0F}, {200.0F, 40.0F},
                                               {32.0F, Color{200, 120, 20, 255}, Align::Start, Align::Center, true});
        const std::array<std::pair<const char*, Color>, 3> stats{
            {{"PlayerWinMatches", {40, 150, 80, 255}}, {"PlayerLooseMatches", {196, 50, 44, 255}}, {"TotalMatchUI", kInk}}};
        float x = -180.0F;
        std::array<SceneObject*, 3> boxes{};
        for (std::size_t i = 0; i < stats.size(); ++i) {
            SceneObject& box = makeGroup(*p.card, std::string(stats[i].first) + "Box", {x, 120.0F}, {160.0F, 170.0F});
            box.visual.shape = Visual::Shape::Rect;
            box.visual.fill = Color{96, 62, 38, 22};
            box.visual.cornerRadius = 26.0F;
            boxes[i] = &makeLabel(box, stats[i].first, "", {}, box.size, {36.0F, stats[i].second, Align::Center, Align::Center, true});
            x += 180.0F;
        }
        manager.PlayerWinMatches = boxes[0];
        manager.PlayerLooseMatches = boxes[1];
        manager.TotalMatchUI = boxes[2];
        onClick(closeButton(*p.card), anim, &MenuTweenAnim::OnClickPlayerInfoCrossButton);
        anim.PlayerInfo = panelOf(p, runtime, "PlayerInfoPanel", slots[6].to);
        // The player information panel has no content object of its own.
        anim.PlayerInfo.content = nullptr;
        p.content->setActive(true);
    }
    {  // Online modes.
        PopUp p = makePopUp(runtime, "VsPanel", "Vs", "OnlineModes", {560.0F, 480.0F}, "Play Online");
        manager.VsPanel = p.backdrop;
        makeLabel(*p.card, "Hint", "Find an opponent or invite a friend", {0.0F, -120.0F}, {480.0F, 40.0F}, inkText(26.0F));
        onClick(makeButton(*p.card, "World", "Play vs World", {0.0F, -10.0F}, {420.0F, 100.0F}, kBlue), anim,
                &MenuTweenAnim::OnWorldButtonClick);
        onClick(makeButton(*p.card, "Friend", "Play with a Friend", {0.0F, 120.0F}, {420.0F, 100.0F}, kGreen), anim,
                &MenuTweenAnim::OnFriendButtonClick);
        onClick(closeButton(*p.card), anim, &MenuTweenAnim::OnOnlineCloseButtonClick);
        anim.OnlineModes = panelOf(p, runtime, "OnlineMode", slots[5].to);
    }
    {  // Exit: quit or stay.
        PopUp p = makePopUp(runtime, "ExitPanel", "ExitObj", "Exit", {560.0F, 400.0F}, "Leave the game?");
        makeLabel(*p.card, "Text", "Your coins and counts are kept.", {0.0F, -40.0F}, {480.0F, 60.0F}, inkText(28.0F));
        onClick(makeButton(*p.card, "Stay", "Stay", {-128.0F, 100.0F}, {220.0F, 96.0F}, kGold, kGoldText), anim,
                &MenuTweenAnim::OnClickBackCrossButton);
        onClick(makeButton(*p.card, "Quit", "Quit", {128.0F, 100.0F}, {220.0F, 96.0F}, kRed), handler,
                &MenuHandler::OnClickOkButton);
        anim.Exit = panelOf(p, runtime, "Exit", slots[8].to);
    }

    // --- the information panel (messages such as the offline notice); it blocks the exit panel
    {
        SceneObject& info = makeBackdropRoot(runtime, "InfoPanel");
        SceneObject& k = makeCard(info, "Card", {}, {580.0F, 380.0F});
        SceneObject& msg = makeLabel(k, "InfoMsg", "", {0.0F, -50.0F}, {500.0F, 200.0F}, inkText(32.0F, true));
        Button& ok = makeButton(k, "Ok", "OK", {0.0F, 120.0F}, {240.0F, 96.0F}, kGold, kGoldText);
        ok.onClick.subscribe([panel = Ref<SceneObject>(&info)] {
            if (SceneObject* shownPanel = panel.get()) shownPanel->setActive(false);
        });
        manager.InfoPanel = &info;
        manager.InfoMsg = &msg;
        anim.INfoPanel = &info;
        handler.InfoPannel = &info;
        handler.InfoText = &msg;
        handler.OkButton = &ok.object();
    }
    // --- the daily bonus: seven days, today's collect button made usable by the coins controller
    {
        SceneObject& bonus = makeBackdropRoot(runtime, "DailyBonusPanel");
        SceneObject& k = makeCard(bonus, "Card", {}, {640.0F, 640.0F});
        makeLabel(k, "Title", "Daily Bonus", {0.0F, -260.0F}, {520.0F, 60.0F}, inkText(kCardTitle, true));
        for (int day = 0; day < 7; ++day) {
            const int row = day / 4;
            const int column = day % 4;
            const float rowWidth = row == 0 ? 4.0F : 3.0F;
            const Vec2 at{(static_cast<float>(column) - (rowWidth - 1.0F) / 2.0F) * 148.0F,
                          -80.0F + static_cast<float>(row) * 250.0F};
            SceneObject& tile = makeGroup(k, "Day" + std::to_string(day + 1), at, {132.0F, 220.0F});
            tile.visual.shape = Visual::Shape::Rect;
            tile.visual.fill = Color{96, 62, 38, 22};
            tile.visual.cornerRadius = 24.0F;
            makeLabel(tile, "Label", "Day " + std::to_string(day + 1), {0.0F, -78.0F}, {120.0F, 36.0F}, inkText(26.0F, true));
            SceneObject& c = makeGroup(tile, "Coin", {0.0F, -10.0F}, {56.0F, 56.0F});
            c.visual.shape = Visual::Shape::Circle;
            c.visual.fill = kGold;
            Button& collect = makeButton(tile, "Collect", "Collect", {0.0F, 70.0F}, {118.0F, 56.0F}, kGreen, kWhite, 22.0F);
            collect.interactable = false;
            handler.DailyBonusCollectButtons.emplace_back(&collect.object());
            handler.DailyBonusCollectUI.emplace_back(&tile);
        }
        onClick(closeButton(k), anim, &MenuTweenAnim::OnClickBonusCloseButton);
        handler.DailyBonusPanel = &bonus;
    }
    // --- the cover shown while signing in
    {
        SceneObject& bg = makeBackdropRoot(runtime, "BG", {8, 10, 24, 210});
        makeLabel(bg, "Text", "Connecting\u2026", {}, {600.0F, 60.0F}, {36.0F, kWhite, Align::Center, Align::Center, true});
        manager.BG = &bg;
    }
    // --- the online match screens, filled by the online controller
    {
        PopUp p = makePopUp(runtime, "OnlineMatch", "OnlineMatchContent", "OnlineVs", {620.0F, 720.0F}, "Play vs World");
        p.content->setActive(true);
        SceneObject& k = *p.card;
        manager.ObjectToTween = &k;
        auto side = [&](float x, bool red, const char* who) {
            SceneObject& a = makeStone(k, std::string("Online") + who + "Avatr", {x, -150.0F}, 60.0F, red);
            SceneObject& n = makeLabel(k, std::string("Online") + who + "UserName", "", {x, -60.0F}, {240.0F, 44.0F}, inkText(30.0F, true));
            SceneObject& t = makeGroup(k, std::string("Online") + who + "AvatrToggle", {x, -10.0F}, {80.0F, 40.0F});
            t.add<Toggle>();
            return std::array<SceneObject*, 3>{&a, &n, &t};
        };
        const auto self = side(-160.0F, true, "Self");
        const auto remote = side(160.0F, false, "Remote");
        manager.OnlineSelfAvatr = self[0];
        manager.OnlineSelfUserName = self[1];
        manager.OnlineSelfAvatrToggle = self[2];
        manager.OnlineRemoteAvatr = remote[0];
        manager.OnlineRemoteUserName = remote[1];
        manager.OnlineRemoteAvatrToggle = remote[2];
        makeLabel(k, "Vs", "VS", {0.0F, -150.0F}, {100.0F, 60.0F}, inkText(44.0F, true));
        manager.EntryAmount = &makeLabel(k, "EntryAmount", "", {-130.0F, 80.0F}, {240.0F, 40.0F}, inkText(28.0F));
        manager.WinAmount = &makeLabel(k, "WinAmount", "", {130.0F, 80.0F}, {240.0F, 40.0F}, inkText(28.0F));
        manager.IncreaseBidValue = &makeButton(k, "IncreaseBidValue", "+", {240.0F, 80.0F}, {64.0F, 64.0F}, kGold, kGoldText).object();
        manager.PlayButton = &makeButton(k, "PlayButton", "Play", {0.0F, 190.0F}, {300.0F, 96.0F}, kGreen).object();
        manager.LoadingText = &makeLabel(k, "LoadingText", "", {0.0F, 280.0F}, {520.0F, 40.0F}, inkText(26.0F));
        Button& cross = closeButton(k);
        onClick(cross, anim, &MenuTweenAnim::OnvsWorldCloseButtonClick);
        cross.onClick.subscribe([panel = Ref<SceneObject>(p.backdrop)] {
            if (SceneObject* shownPanel = panel.get()) shownPanel->setActive(false);
        });
        manager.OnlineCross = &cross.object();
        manager.SelfUserName = self[1];
        manager.RemoteUserName = remote[1];
        manager.SelfAvatar = self[0];
        manager.RemoteAvatar = remote[0];
        manager.SelfToggle = self[2];
        manager.RemoteToggle = remote[2];
    }
    {  // The private match: create a code or join one.
        PopUp p = makePopUp(runtime, "PrivateVsPanel", "PrivateVs", "PrivateCard", {620.0F, 760.0F}, "Play with a Friend");
        manager.PrivateVsPanel = p.backdrop;
        p.backdrop->setActive(false);
        anim.PrivateVs = p.content;
        SceneObject& k = *p.card;
        manager.PrivateSelfAvatr = &makeStone(k, "PrivateSelfAvatr", {-160.0F, -180.0F}, 50.0F, true);
        manager.PrivateRemoteAvatr = &makeStone(k, "PrivateRemoteAvatr", {160.0F, -180.0F}, 50.0F, false);
        manager.PrivateSelfUserName = &makeLabel(k, "PrivateSelfUserName", "", {-160.0F, -104.0F}, {240.0F, 40.0F}, inkText(28.0F, true));
        manager.PrivateRemoteUserName = &makeLabel(k, "PrivateRemoteUserName", "", {160.0F, -104.0F}, {240.0F, 40.0F}, inkText(28.0F, true));
        SceneObject& selfToggle = makeGroup(k, "PrivateSelfAvatrToggle", {-160.0F, -60.0F}, {80.0F, 40.0F});
        selfToggle.add<Toggle>();
        SceneObject& remoteToggle = makeGroup(k, "PrivateRemoteAvatrToggle", {160.0F, -60.0F}, {80.0F, 40.0F});
        remoteToggle.add<Toggle>();
        manager.PrivateSelfAvatrToggle = &selfToggle;
        manager.PrivateRemoteAvatrToggle = &remoteToggle;
        SceneObject& create = makeGroup(k, "CreateUI", {0.0F, 40.0F}, {400.0F, 96.0F});
        Button& createMatch = makeButton(create, "CreateMatch", "Create a Code", {}, create.size, kGold, kGoldText, 34.0F);
        onClick(createMatch, anim, &MenuTweenAnim::CreatePrivateRoom);
        manager.CreateMatch = &createMatch.object();
        manager.MatchCode = &makeLabel(k, "MatchCode", "", {0.0F, 110.0F}, {400.0F, 40.0F}, inkText(32.0F, true));
        SceneObject& join = makeGroup(k, "JoinUI", {0.0F, 220.0F}, {520.0F, 96.0F});
        SceneObject& field = makeGroup(join, "EnterMatchID", {-90.0F, 0.0F}, {300.0F, 80.0F});
        field.visual.shape = Visual::Shape::Rect;
        field.visual.fill = kWhite;
        field.visual.cornerRadius = 20.0F;
        field.add<TextField>().placeholder = "Match code";
        manager.EnterMatchID = &field;
        Button& joinMatch = makeButton(join, "JoinMatch", "Join", {170.0F, 0.0F}, {170.0F, 80.0F}, kGreen, kWhite, 32.0F);
        onClick(joinMatch, anim, &MenuTweenAnim::JoinPrivateRoom);
        manager.JoinMatch = &joinMatch.object();
        SceneObject& wrong = makeLabel(k, "WorngMatchCode", "Wrong match code", {0.0F, 300.0F}, {480.0F, 36.0F},
                                       {26.0F, {196, 50, 44, 255}, Align::Center, Align::Center, true});
        wrong.setActive(false);
        manager.WorngMatchCode = &wrong;
        onClick(closeButton(k), anim, &MenuTweenAnim::OnFirendCloseButtonClick);
        anim.CreateUI = &create;
        anim.JoinUI = &join;
    }
    {  // Sign-in and account linking, filled by the login and social parts.
        PopUp reg = makePopUp(runtime, "RegistrationPanel", "RegistrationContent", "RegistrationCard", {600.0F, 520.0F}, "Your Name");
        reg.content->setActive(true);
        manager.RegistrationPanel = reg.backdrop;
        SceneObject& userName = makeGroup(*reg.card, "UserName", {0.0F, -40.0F}, {460.0F, 84.0F});
        userName.visual.shape = Visual::Shape::Rect;
        userName.visual.fill = kWhite;
        userName.visual.cornerRadius = 20.0F;
        userName.add<TextField>().placeholder = "Name";
        manager.UserName = &userName;
        manager.LinkButton = &makeButton(*reg.card, "LinkButton", "Link Account", {0.0F, 120.0F}, {360.0F, 96.0F}, kBlue).object();
        PopUp mail = makePopUp(runtime, "MailPanel", "MailContent", "MailCard", {600.0F, 560.0F}, "Sign In");
        mail.content->setActive(true);
        manager.MailPanel = mail.backdrop;
        float y = -60.0F;
        for (const char* fieldName : {"MailID", "Password"}) {
            SceneObject& f = makeGroup(*mail.card, fieldName, {0.0F, y}, {460.0F, 84.0F});
            f.visual.shape = Visual::Shape::Rect;
            f.visual.fill = kWhite;
            f.visual.cornerRadius = 20.0F;
            auto& t = f.add<TextField>();
            t.placeholder = fieldName == std::string("MailID") ? "Mail address" : "Password";
            t.password = fieldName == std::string("Password");
            (fieldName == std::string("MailID") ? manager.MailID : manager.Password) = &f;
            y += 120.0F;
        }
        PopUp login = makePopUp(runtime, "LoginPanel", "LoginContent", "LoginCard", {600.0F, 420.0F}, "Signing In");
        login.content->setActive(true);
        manager.LoginPanel = login.backdrop;
    }
}

}  // namespace mill
