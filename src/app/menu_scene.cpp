/*
 * Builds the main menu as a tree of scene objects and connects it to the three controllers on the
 * "MenuController" object. buildMenuScene makes that object, passes references to its parts around
 * in a Menu, places the nine sliding elements and then runs one builder per part of the screen.
 * The builders create labels, buttons and panels, store pointers to them in the controllers'
 * public fields and bind clicks to the controllers' methods, so what happens after the build is
 * decided there. Only DriftRest and Initial do work here on each update. The controller must exist
 * before a builder that takes a Menu, and the elements before the builders that fill them.
 */
#include "app/menu_scene.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/widgets.h"
#include "menu/menu_tween_anim.h"
#include "platform/audio.h"
#include "platform/controls.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"
#include "scene/ui/scene_helpers.h"

namespace mill {

namespace {

using namespace ui;
using namespace ui::palette;

// The middle of the logical screen, where partsOf puts the end marker of a pop-up's card.
constexpr Vec2 kCentre{kLogicalWidth / 2.0F, kLogicalHeight / 2.0F};
constexpr float kCardTitle = 42.0F;

// The nine elements of the opening slide, in the controller's order: where they start and where they end.
enum Element : std::size_t {
    // The values index kSlots and Elements, so their order must match the rows of the table:
    // kOnline is 5, and row 5 is "Online". A new element needs a value here, a row at the same
    // place and a larger array size.
    kTitle,
    kPlayerCard,
    kVsComputer,
    kTwoPlayers,
    kSettingsIcon,
    kOnline,
    kProfileIcon,
    kHelpIcon,
    kExitIcon
};
struct Slot {
    const char* name;
    // Screen positions of the element's centre. `to` is used twice: buildSlides ends the slide
    // there, and partsOf starts a pop-up's card there, so moving an element moves the origin of
    // its pop-up as well.
    Vec2 from, to;
};
// The rows come in from outside the resting layout: the title from above, the play buttons and the
// player's card from alternating sides, the icons from below. Each row changes one coordinate
// only, so the path is straight; "Online" goes from x -380 to 360 while y stays 870.
constexpr std::array<Slot, 9> kSlots{{{"Title", {360, -220}, {360, 190}},
                                      {"PlayerCard", {1100, 372}, {360, 372}},
                                      {"VsComputer", {-380, 590}, {360, 590}},
                                      {"TwoPlayers", {1100, 730}, {360, 730}},
                                      {"SettingsIcon", {150, 1420}, {150, 1090}},
                                      {"Online", {-380, 870}, {360, 870}},
                                      {"ProfileIcon", {290, 1420}, {290, 1090}},
                                      {"HelpIcon", {430, 1420}, {430, 1090}},
                                      {"ExitIcon", {570, 1420}, {570, 1090}}}};
using Elements = std::array<SceneObject*, kSlots.size()>;

// What every part of the menu is wired to.
struct Menu {
    // References to parts that live in the scene. A Menu itself lasts only as long as
    // buildMenuScene runs, so click handlers are bound to the controllers it refers to and never
    // to the Menu.
    Runtime& runtime;
    Settings& settings;
    MenuManager& manager;
    MenuHandler& handler;
    MenuTweenAnim& anim;
    // Read once from the settings at build time, as the first text of the two name labels. A later
    // change of name has to be written to those labels.
    std::string userName;
};

// Centred ink text for the cards. The final true is a sixth field which the styles written out
// with five values leave at its default; the two-line WorngMatchCode label sets it as well.
TextStyle inkText(float size, bool bold = false) { return {size, kInk, Align::Center, Align::Center, bold, true}; }

// The parts every pop-up shares: a backdrop (root), its content and the moving card.
struct PopUp {
    // The three are nested: the card stands in the content, the content in the backdrop. The card
    // can be seen only while both of its parents are active.
    SceneObject* backdrop;
    SceneObject* content;
    SceneObject* card;
};

// The content starts inactive, so showing the backdrop alone does not bring up the card. A caller
// either hands the content to a controller, which has to switch it on, or activates it itself. An
// empty title makes no title label; otherwise it is centred 60 below the card's top edge, at y
// -300 for a card 720 high.
PopUp makePopUp(Runtime& runtime, const std::string& backdrop, const std::string& content, const std::string& card,
                Vec2 size, const std::string& title) {
    SceneObject& b = makeBackdropRoot(runtime, backdrop);
    SceneObject& c = makeGroup(b, content, {});
    c.setActive(false);
    SceneObject& k = makeCard(c, card, {}, size);
    if (!title.empty())
        makeLabel(k, "Title", title, {0.0F, -size.y / 2.0F + 60.0F}, {size.x - 120.0F, 60.0F},
                  inkText(kCardTitle, true));
    return {&b, &c, &k};
}

// Positions on a card count from its centre with y growing downwards, so this lies 30 inside the
// top right corner: {250, -330} on a card of 560 by 720. The object's name is "Close", which
// buildSignInPanels looks up.
Button& closeButton(SceneObject& card) {
    return makeRoundButton(card, "Close", "\u2715", {card.size.x / 2.0F - 30.0F, -card.size.y / 2.0F + 30.0F}, 68.0F,
                           kRed);
}

// The pop-up's parts for the controller; it opens from the element `from` of the opening slide.
PanelParts partsOf(const PopUp& p, Runtime& runtime, const std::string& name, Element from) {
    // The two markers are separate root objects that only carry a position, from the element's
    // resting place to the screen's centre. The order of the values must follow the fields of
    // PanelParts: card, start, end, backdrop, content.
    return {p.card, &makeGroup(runtime, name + "InitPos", kSlots[from].to),
            &makeGroup(runtime, name + "FinalPos", kCentre), p.backdrop, p.content};
}

// A box of the faint ink colour that groups what stands on it.
SceneObject& makeTile(SceneObject& parent, std::string name, Vec2 at, Vec2 size, float cornerRadius) {
    return makeRect(parent, std::move(name), at, size, Color{96, 62, 38, 22}, cornerRadius);
}

// A player's "in the room" light on a versus panel: lit, shown once the player is there.
SceneObject& makeToggle(SceneObject& parent, std::string name, Vec2 at) {
    SceneObject& o = makeGroup(parent, std::move(name), at, {80.0F, 40.0F});
    Toggle& light = o.add<Toggle>();
    // The toggle stays on for good; presence is shown by activating or deactivating its object,
    // which starts inactive. Its disabled colour is fully transparent because the toggle is never
    // interactable.
    light.setIsOn(true);
    light.interactable = false;  // a light, not a switch
    light.colors.fill = Color{76, 186, 96, 255};
    light.colors.disabled = Color{0, 0, 0, 0};
    o.setActive(false);
    return o;
}

// Rests the drifting stones while a pop-up's backdrop (a shown root as large
// as the screen) covers the menu: behind it they show little, and each of
// their steps would redraw the screen there.
class DriftRest : public Behaviour {
public:
    // Filled by buildDecor, one entry per stone. An entry whose target is gone is skipped in
    // update.
    std::vector<Ref<Parallex>> drifts;

    void update() override {
        // The ground is left out because it is a root itself and must not count as its own cover.
        // Another root counts only while it is active and at least as large as the logical screen
        // in both directions, so the player's card at 600 by 124 does not stop the stones. Any new
        // full-size root that stays active would hold them still.
        const bool covered = std::ranges::any_of(runtime().roots(), [this](const auto& root) {
            return root.get() != &object() && root->activeSelf() && root->size.x >= kLogicalWidth &&
                   root->size.y >= kLogicalHeight;
        });
        for (const auto& drift : drifts)
            if (Parallex* p = drift.get()) p->enabled = !covered;
    }
};

// Decorations: faint stones drifting across the ground, a large faint board behind everything.
void buildDecor(SceneObject& ground) {
    makeBoard(ground, "Emblem", {0.0F, 60.0F}, 110.0F, false).alpha = 0.07F;
    struct Drift {
        float x, y, radius, speed;
        bool red;
    };
    // Position from the ground's centre, radius, speed and colour. The sizes and speeds differ so
    // that the stones do not move in step.
    constexpr std::array<Drift, 7> drifts{{{-300, -520, 22, 26, true},
                                           {120, -300, 16, 18, false},
                                           {-80, 20, 28, 22, false},
                                           {260, 210, 18, 30, true},
                                           {-240, 380, 24, 16, true},
                                           {40, 560, 20, 24, false},
                                           {330, -120, 14, 34, false}}};
    // Added to the ground and not to the controller, because its update compares the roots with
    // the object it sits on.
    auto& rest = ground.add<DriftRest>();
    int i = 0;
    for (const Drift& d : drifts) {
        SceneObject& s = makeStone(ground, "Drift" + std::to_string(i++), {d.x, d.y}, d.radius, d.red);
        s.alpha = 0.22F;
        auto& p = s.add<Parallex>();
        p.Speed = d.speed;
        // 40 beyond half the screen's width, which is more than the largest radius in the table,
        // 28.
        p.Offset = kLogicalWidth / 2.0F + 40.0F;
        rest.drifts.emplace_back(&p);
    }
}

// The controller with the menu's behaviours and its music.
Menu buildController(Runtime& runtime, Settings& settings, const std::filesystem::path& assets,
                     MenuOnlineLink* online) {
    // All three controllers and the music source share this one object, so they live and go
    // together. The manager, the handler and the animation are created before they are linked,
    // since handler.MenuAnim needs the address of the finished animation component.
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
    // Without a stored name the player is called "Guest". The values must follow the order of
    // Menu's fields.
    return {runtime, settings, manager, handler, anim, settings.getString("UserName", "Guest")};
}

// The nine elements, placed where their slide starts, each with the marker of where it ends.
Elements buildSlides(const Menu& m) {
    Elements element{};
    // ObjToTween and FinalPositions are parallel lists: entry i of one belongs to entry i of the
    // other, and both follow kSlots. Adding to just one of them would send the later elements to
    // the wrong places. The end marker is a root object of its own, such as "OnlineFinal", so it
    // stays put while the element moves.
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        element[i] = &makeGroup(m.runtime, kSlots[i].name, kSlots[i].from);
        m.anim.ObjToTween.emplace_back(element[i]);
        m.anim.FinalPositions.emplace_back(&makeGroup(m.runtime, std::string(kSlots[i].name) + "Final", kSlots[i].to));
    }
    return element;
}

void buildTitle(SceneObject& title) {
    // A translucent black copy of the name, 4 to the right and 8 down. It is made before the white
    // one so that the white text lies over it; both need the same text and size.
    makeLabel(title, "Shadow", "Mill", {4.0F, 8.0F}, {600.0F, 150.0F},
              {136.0F, {0, 0, 0, 80}, Align::Center, Align::Center, true});
    makeLabel(title, "Name", "Mill", {}, {600.0F, 150.0F}, {136.0F, kWhite, Align::Center, Align::Center, true});
    makeLabel(title, "Tagline", "NINE MEN'S MORRIS", {0.0F, 92.0F}, {600.0F, 40.0F},
              {26.0F, kMist, Align::Center, Align::Center, true});
    makeStone(title, "Red", {-210.0F, 6.0F}, 26.0F, true);
    makeStone(title, "Blue", {210.0F, 6.0F}, 26.0F, false);
}

// The first character (UTF-8) of `name`, "" for none.
std::string firstLetter(const std::string& name) {
    // Starts after the first byte and then takes the continuation bytes, those of the form
    // 10xxxxxx, so a letter is never cut in half. For "Émile" the first byte is followed by one
    // such byte, so end goes from 1 to 2 and both bytes are returned. An empty name gives end 0
    // and an empty result. A separate combining accent after the letter is not included.
    std::size_t end = name.empty() ? 0 : 1;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0U) == 0x80U) ++end;
    return name.substr(0, end);
}

// Shows the first letter of a name label, following the name as it changes (a sign-in, a link).
class Initial : public Behaviour {
public:
    // Watches the label object and not a string, so whoever rewrites the label's text need not
    // know about the avatar.
    explicit Initial(Ref<SceneObject> name) : name_(std::move(name)) {}

    void update() override {
        const SceneObject* label = name_.get();
        // When the label is gone, the last letter stays.
        if (!label) return;
        std::string letter = firstLetter(label->visual.text);
        // Compared first, so the text is written only when the letter has changed and not on every
        // update.
        if (object().visual.text != letter) object().visual.text = std::move(letter);
    }

private:
    Ref<SceneObject> name_;
};

// The player's avatar: a red stone with the first letter of the name shown in `name`.
void makeAvatar(SceneObject& parent, Vec2 at, float radius, float letterSize, SceneObject& name) {
    SceneObject& avatar = makeStone(parent, "Avatar", at, radius, true);
    // Set here as well as by Initial, so the letter is right before the first update. The name
    // label must therefore exist, with its text, before the avatar is made.
    avatar.visual.text = firstLetter(name.visual.text);
    avatar.visual.textStyle = {letterSize, kWhite, Align::Center, Align::Center, true};
    avatar.add<Initial>(&name);
}

// The player's card: name, coins and rating.
void buildPlayerCard(const Menu& m, SceneObject& card) {
    card.size = {600.0F, 124.0F};
    card.visual.shape = Visual::Shape::Rect;
    card.visual.fill = kGlass;
    // Half of the card's height of 124, which makes both ends full half circles.
    card.visual.cornerRadius = 62.0F;
    card.visual.outlineWidth = 2.0F;
    card.visual.outline = Color{255, 255, 255, 60};
    // Made before the avatar, which takes its letter from this label.
    m.manager.UserNameText = &makeLabel(card, "UserName", m.userName, {-20.0F, -22.0F}, {340.0F, 44.0F},
                                        {34.0F, kWhite, Align::Start, Align::Center, true});
    makeAvatar(card, {-238.0F, 0.0F}, 44.0F, 40.0F, *m.manager.UserNameText);
    SceneObject& coin = makeDisc(card, "Coin", {-172.0F, 26.0F}, 34.0F, kGold);
    coin.visual.outlineWidth = 3.0F;
    coin.visual.outline = Color{255, 240, 180, 255};
    coin.add<Rotate>();
    // The number starts a little right of the coin, clear of it as it turns.
    m.manager.Coins = &makeLabel(card, "Coins", m.settings.getString("UserCoins", "0"), {14.0F, 26.0F}, {310.0F, 40.0F},
                                 {30.0F, Color{255, 214, 110, 255}, Align::Start, Align::Center, true});
    // Right of the balance, clear of the link offer.
    m.manager.Rating = &makeLabel(card, "Rating", "", {65.0F, 26.0F}, {170.0F, 36.0F},
                                  {24.0F, Color{200, 220, 255, 255}, Align::Start, Align::Center, true});
    // Hidden and empty until a rating is known. Its box runs from -20 to 150 and so ends 16 before
    // the link button, which starts at 166. The coin text starts at 14 - 155 = -141, which leaves
    // 121 units for the balance before it meets the rating.
    m.manager.Rating->setActive(false);
    // The offer to link the guest account, shown by the session while no linked account is stored.
    Button& link = makeButton(card, "LinkButton", "Link", {226.0F, 0.0F}, {120.0F, 60.0F}, kBlue, kWhite, 26.0F);
    onClick(link, m.manager, &MenuManager::OnClickLinkOffer);
    link.object().setActive(false);
    m.manager.LinkButton = &link.object();
}

void buildPlayButtons(const Menu& m, const Elements& element) {
    // Each button sits at the centre of its sliding element, so it travels with the slide without
    // being animated itself. The lambda returns a reference because the button belongs to the
    // scene and onClick must bind to that very one.
    const auto play = [&](Element slot, const char* label, Fill fill, Color text) -> Button& {
        return makeButton(*element[slot], "Button", label, {}, {560.0F, 118.0F}, fill, text, 40.0F);
    };
    onClick(play(kVsComputer, "Play vs Computer", kGold, kGoldText), m.anim, &MenuTweenAnim::OnComputerButtonClick);
    // Goes straight to the handler, while the other two go to the animation, whose pop-ups ask for
    // a level or an online mode first.
    onClick(play(kTwoPlayers, "Two Players", kBlue, kWhite), m.handler, &MenuHandler::PlayLocal);
    onClick(play(kOnline, "Play Online", kGreen, kWhite), m.anim, &MenuTweenAnim::OnOnlineButtonClick);
}

// The round icons along the bottom.
void buildIcons(const Menu& m, const Elements& element) {
    // Glyph and caption are both children of the slot, so they slide in together. The caption's
    // centre lies 78 below that of the button.
    const auto icon = [&](Element slot, const char* glyph, const char* label) -> Button& {
        Button& b = makeRoundButton(*element[slot], "Button", glyph, {}, 104.0F, kGlass);
        b.object().visual.outline = Color{255, 255, 255, 110};
        makeLabel(*element[slot], "Label", label, {0.0F, 78.0F}, {140.0F, 30.0F},
                  {22.0F, kMist, Align::Center, Align::Center, true});
        return b;
    };
    onClick(icon(kSettingsIcon, "\u2699", "Settings"), m.anim, &MenuTweenAnim::OnClickSettingButton);
    onClick(icon(kProfileIcon, "\u263A", "Profile"), m.anim, &MenuTweenAnim::OnClickPlayerInfoButton);
    onClick(icon(kHelpIcon, "?", "Help"), m.manager, &MenuManager::OnClikcHelpButton);
    onClick(icon(kExitIcon, "\u2715", "Exit"), m.anim, &MenuTweenAnim::OnClickBackButton);
}

// Versus computer: the four levels.
void buildLevelsPanel(const Menu& m) {
    PopUp p = makePopUp(m.runtime, "vsCPUPanel", "CPU", "VsCPUMode", {560.0F, 720.0F}, "Play vs Computer");
    makeLabel(*p.card, "Hint", "Choose your opponent", {0.0F, -220.0F}, {480.0F, 40.0F}, inkText(28.0F));
    const std::array<std::pair<const char*, Fill>, 4> levels{
        {{"Easy", kGreen}, {"Medium", kGold}, {"Hard", kRed}, {"Master", kBlue}}};
    // Four buttons 96 high at a step of 116 leave gaps of 20: the centres are -115, 1, 117 and
    // 233. The last one ends at 281, inside the card's lower edge at 360.
    float y = -115.0F;
    for (const auto& [level, fill] : levels) {
        Button& b = makeButton(*p.card, level, level, {0.0F, y}, {400.0F, 96.0F}, fill,
                               fill == kGold ? kGoldText : kWhite, 38.0F);
        // The visible label is also the value given to SelectMode, so rewording or translating a
        // button here changes the mode name the handler receives. The closure keeps its own copy
        // of the string.
        onClick(b, m.handler, [name = std::string(level)](MenuHandler& h) { h.SelectMode(name); });
        y += 116.0F;
    }
    onClick(closeButton(*p.card), m.anim, &MenuTweenAnim::OnVSCPUCloseButtonClick);
    // The card grows out of the "Play vs Computer" button, at the resting place of kVsComputer.
    m.anim.VsCPUMode = partsOf(p, m.runtime, "VSCPUMode", kVsComputer);
}

// Settings: music and sound.
void buildSettingsPanel(const Menu& m) {
    PopUp p = makePopUp(m.runtime, "SettingsPanelOBj", "SettingsObj", "Settings", {560.0F, 380.0F}, "Settings");
    // The label text, with its note sign and two spaces, is also the start of the object names, as
    // in the "Slider" and "SliderOn" parts. Changing the text therefore renames those objects.
    const auto row = [&](const std::string& label, float y) {
        makeLabel(*p.card, label + "Label", label, {-110.0F, y}, {220.0F, 56.0F},
                  {34.0F, kInk, Align::Start, Align::Center, true});
        return makeSwitch(*p.card, label + "Slider", label + "SliderOn", {60.0F, y});
    };
    const Switch sound = row("\u266A  Sound", -20.0F);
    const Switch music = row("\u266B  Music", 100.0F);
    // The rows are built with sound above music but bound by name, so each slider has to stay
    // paired with its own "on" label and its own handler.
    m.anim.MusicSlider = &music.slider;
    m.anim.SoundSlider = &sound.slider;
    m.anim.MusicOnText = &music.onLabel;
    m.anim.SoundOnText = &sound.onLabel;
    onChange(music.slider, m.anim, &MenuTweenAnim::OnMusicSliderValueChaanged);
    onChange(sound.slider, m.anim, &MenuTweenAnim::OnSoundSliderValueChaanges);
    onClick(closeButton(*p.card), m.anim, &MenuTweenAnim::OnClickSettingCrossButton);
    m.anim.Settings = partsOf(p, m.runtime, "Settings", kSettingsIcon);
}

// Player information: name, coins, and the win, loss and total counts.
void buildPlayerInfoPanel(const Menu& m) {
    // The empty title leaves out the title label, as the avatar and the player's name stand at the
    // top of this card.
    PopUp p = makePopUp(m.runtime, "PlayerInfoPanel", "PlayerInfoContent", "PlayerInfo", {600.0F, 600.0F}, "");
    SceneObject& k = *p.card;
    // Made before the avatar, which follows its text; this avatar and the one on the player's card
    // watch different labels.
    m.manager.PlayerNameInfoUI =
        &makeLabel(k, "PlayerName", m.userName, {0.0F, -96.0F}, {520.0F, 56.0F}, inkText(42.0F, true));
    makeAvatar(k, {0.0F, -196.0F}, 60.0F, 56.0F, *m.manager.PlayerNameInfoUI);
    makeDisc(k, "Coin", {-70.0F, -36.0F}, 30.0F, kGold);
    m.manager.PlayerCoinsInfoUI = &makeLabel(k, "PlayerCoins", "0", {50.0F, -36.0F}, {200.0F, 40.0F},
                                             {32.0F, Color{200, 120, 20, 255}, Align::Start, Align::Center, true});
    const std::array<std::pair<const char*, Color>, 3> stats{
        {{"PlayerWinMatches", {40, 150, 80, 255}}, {"PlayerLooseMatches", {196, 50, 44, 255}}, {"TotalMatchUI", kInk}}};
    std::array<SceneObject*, 3> boxes{};
    // Three tiles 160 wide at x -180, 0 and 180, so the gaps are 20. Each label takes the full
    // size of its tile, which centres the text in it. The texts stay empty until a controller
    // fills them.
    for (std::size_t i = 0; i < stats.size(); ++i) {
        const float x = -180.0F + 180.0F * static_cast<float>(i);
        SceneObject& box = makeTile(k, std::string(stats[i].first) + "Box", {x, 120.0F}, {160.0F, 170.0F}, 26.0F);
        boxes[i] = &makeLabel(box, stats[i].first, "", {}, box.size,
                              {36.0F, stats[i].second, Align::Center, Align::Center, true});
    }
    // The indices follow the rows of `stats`: wins, losses, total. Reordering the rows means
    // changing these three lines too.
    m.manager.PlayerWinMatches = boxes[0];
    m.manager.PlayerLooseMatches = boxes[1];
    m.manager.TotalMatchUI = boxes[2];
    onClick(closeButton(k), m.anim, &MenuTweenAnim::OnClickPlayerInfoCrossButton);
    m.anim.PlayerInfo = partsOf(p, m.runtime, "PlayerInfoPanel", kProfileIcon);
    // The player information panel has no content object of its own.
    m.anim.PlayerInfo.content = nullptr;
    // The controller gets no content to switch on, so it has to be active from the start.
    // Otherwise the card would stay invisible when the backdrop is shown.
    p.content->setActive(true);
}

// Online modes: against the world or a friend.
void buildOnlineModesPanel(const Menu& m) {
    PopUp p = makePopUp(m.runtime, "VsPanel", "Vs", "OnlineModes", {560.0F, 480.0F}, "Play Online");
    // The same backdrop also goes into m.anim.OnlineModes below, so the manager and the animation
    // switch one and the same object.
    m.manager.VsPanel = p.backdrop;
    makeLabel(*p.card, "Hint", "Find an opponent or invite a friend", {0.0F, -120.0F}, {480.0F, 40.0F}, inkText(26.0F));
    onClick(makeButton(*p.card, "World", "Play vs World", {0.0F, -10.0F}, {420.0F, 100.0F}, kBlue), m.anim,
            &MenuTweenAnim::OnWorldButtonClick);
    onClick(makeButton(*p.card, "Friend", "Play with a Friend", {0.0F, 120.0F}, {420.0F, 100.0F}, kGreen), m.anim,
            &MenuTweenAnim::OnFriendButtonClick);
    onClick(closeButton(*p.card), m.anim, &MenuTweenAnim::OnOnlineCloseButtonClick);
    m.anim.OnlineModes = partsOf(p, m.runtime, "OnlineMode", kOnline);
}

// Continue a match the last run left unfinished.
void buildResumePanel(const Menu& m) {
    PopUp p = makePopUp(m.runtime, "ResumePanel", "ResumeContent", "ResumeCard", {560.0F, 400.0F}, "Unfinished match");
    // Starts empty; the text has to be set through m.anim.ResumeText before the panel is shown.
    m.anim.ResumeText = &makeLabel(*p.card, "Text", "", {0.0F, -40.0F}, {480.0F, 60.0F}, inkText(28.0F));
    onClick(makeButton(*p.card, "Continue", "Continue", {0.0F, 100.0F}, {300.0F, 96.0F}, kGold, kGoldText), m.anim,
            &MenuTweenAnim::OnClickContinueMatch);
    onClick(closeButton(*p.card), m.anim, &MenuTweenAnim::OnClickResumeCloseButton);
    // Shares its origin with the level choice, so this card also grows out of the "Play vs
    // Computer" button.
    m.anim.Resume = partsOf(p, m.runtime, "Resume", kVsComputer);
}

// Exit: quit or stay.
void buildExitPanel(const Menu& m) {
    PopUp p = makePopUp(m.runtime, "ExitPanel", "ExitObj", "Exit", {560.0F, 400.0F}, "Leave the game?");
    makeLabel(*p.card, "Text", "Your coins and counts are kept.", {0.0F, -40.0F}, {480.0F, 60.0F}, inkText(28.0F));
    onClick(makeButton(*p.card, "Stay", "Stay", {-128.0F, 100.0F}, {220.0F, 96.0F}, kGold, kGoldText), m.anim,
            &MenuTweenAnim::OnClickBackCrossButton);
    // Quitting is the handler's task, while staying or closing only moves the panel and goes to
    // the animation. The two buttons cover x -238 to -18 and 18 to 238, a gap of 36.
    onClick(makeButton(*p.card, "Quit", "Quit", {128.0F, 100.0F}, {220.0F, 96.0F}, kRed), m.handler,
            &MenuHandler::OnClickOkButton);
    m.anim.Exit = partsOf(p, m.runtime, "Exit", kExitIcon);
}

// Has the form of a click handler, so it can be bound with the object to hide as its target. Used
// on a backdrop, it takes everything on that backdrop off the screen at once, without a tween.
void hide(SceneObject& o) { o.setActive(false); }

// The information panel (messages such as the offline notice); it blocks the exit panel.
void buildInfoPanel(const Menu& m) {
    SceneObject& info = makeBackdropRoot(m.runtime, "InfoPanel");
    SceneObject& k = makeCard(info, "Card", {}, {580.0F, 380.0F});
    SceneObject& msg = makeLabel(k, "InfoMsg", "", {0.0F, -50.0F}, {500.0F, 200.0F}, inkText(32.0F, true));
    Button& ok = makeButton(k, "Ok", "OK", {0.0F, 120.0F}, {240.0F, 96.0F}, kGold, kGoldText);
    onClick(ok, info, hide);
    // All three controllers share this one panel, and InfoMsg and InfoText are the same label. A
    // message written through one replaces a message written through the other.
    m.manager.InfoPanel = &info;
    m.manager.InfoMsg = &msg;
    m.anim.INfoPanel = &info;
    m.handler.InfoPannel = &info;
    m.handler.InfoText = &msg;
    m.handler.OkButton = &ok.object();
}

// One day of the daily bonus; the online controller fills its amount and makes its collect button usable.
void buildBonusDay(const Menu& m, SceneObject& card, int day) {
    // `day` counts from 0. Days 0 to 3 fill the upper row and days 4 to 6 the lower one.
    const int row = day / 4;
    const int column = day % 4;
    const float rowWidth = row == 0 ? 4.0F : 3.0F;
    // Centres a row by its own number of tiles, at a step of 148 for tiles 132 wide. Day 0 lands
    // at x (0 - 1.5) * 148 = -222 and y -80; day 5 is row 1, column 1, so x is (1 - 1) * 148 = 0
    // and y is 170. The row widths of 4 and 3 hold for seven days only.
    const Vec2 at{(static_cast<float>(column) - (rowWidth - 1.0F) / 2.0F) * 148.0F,
                  -80.0F + static_cast<float>(row) * 250.0F};
    const std::string name = "Day " + std::to_string(day + 1);
    SceneObject& tile = makeTile(card, "Day" + std::to_string(day + 1), at, {132.0F, 220.0F}, 24.0F);
    makeLabel(tile, "Label", name, {0.0F, -78.0F}, {120.0F, 36.0F}, inkText(26.0F, true));
    makeDisc(tile, "Coin", {0.0F, -10.0F}, 56.0F, kGold);
    makeLabel(tile, "Amount", "", {0.0F, -10.0F}, {100.0F, 40.0F},
              {30.0F, kGoldText, Align::Center, Align::Center, true});
    Button& collect = makeButton(tile, "Collect", "Collect", {0.0F, 70.0F}, {118.0F, 56.0F}, kGreen, kWhite, 22.0F);
    // No click is bound here either; the button does nothing until the online side sets it up.
    collect.interactable = false;
    // Both lists are indexed by day, so the days must be built in rising order and each must add
    // to both lists.
    m.handler.DailyBonusCollectButtons.emplace_back(&collect.object());
    m.handler.DailyBonusCollectUI.emplace_back(&tile);
}

// The daily bonus: seven days.
void buildDailyBonusPanel(const Menu& m) {
    // Built without makePopUp and partsOf: there is no content group and there are no position
    // markers, so the root is all that has to be shown or hidden.
    SceneObject& bonus = makeBackdropRoot(m.runtime, "DailyBonusPanel");
    SceneObject& k = makeCard(bonus, "Card", {}, {640.0F, 640.0F});
    makeLabel(k, "Title", "Daily Bonus", {0.0F, -260.0F}, {520.0F, 60.0F}, inkText(kCardTitle, true));
    for (int day = 0; day < 7; ++day) buildBonusDay(m, k, day);
    onClick(closeButton(k), m.anim, &MenuTweenAnim::OnClickBonusCloseButton);
    m.handler.DailyBonusPanel = &bonus;
}

// The cover shown while signing in, and the sign-in's progress line at the foot of the screen (above the cover).
void buildSignInCover(const Menu& m) {
    // An alpha of 210 out of 255 lets the menu show faintly through the cover.
    SceneObject& bg = makeBackdropRoot(m.runtime, "BG", {8, 10, 24, 210});
    makeLabel(bg, "Text", "Connecting\u2026", {}, {600.0F, 60.0F}, {36.0F, kWhite, Align::Center, Align::Center, true});
    m.manager.BG = &bg;
    // A root of its own and not a child of the cover, so the progress line can be shown or hidden
    // independently of it. It is made after the cover to lie above it.
    SceneObject& loading = makeLabel(m.runtime, "LoadingText", "", {kCentre.x, kLogicalHeight - 60.0F}, {660.0F, 40.0F},
                                     {26.0F, kMist, Align::Center, Align::Center, true});
    loading.setActive(false);
    m.manager.LoadingText = &loading;
}

// One side of the online match card: avatar, name and ready toggle.
struct OnlineSide {
    SceneObject *avatar, *name, *toggle;
};

OnlineSide buildOnlineSide(SceneObject& card, float x, bool red, const std::string& who) {
    // Gives names such as "OnlineSelfAvatr" and "OnlineRemoteUserName", so `who` is part of the
    // objects' names and not a text the player sees.
    const std::string prefix = "Online" + who;
    return {&makeStone(card, prefix + "Avatr", {x, -150.0F}, 60.0F, red),
            &makeLabel(card, prefix + "UserName", "", {x, -60.0F}, {240.0F, 44.0F}, inkText(30.0F, true)),
            &makeToggle(card, prefix + "AvatrToggle", {x, -10.0F})};
}

// The match against the world, filled by the online controller.
void buildOnlineMatchPanel(const Menu& m) {
    PopUp p = makePopUp(m.runtime, "OnlineMatch", "OnlineMatchContent", "OnlineVs", {620.0F, 720.0F}, "Play vs World");
    // No PanelParts are made for this panel, so its content is active from the start and showing
    // the backdrop is enough.
    p.content->setActive(true);
    SceneObject& k = *p.card;
    MenuManager& mm = m.manager;
    const OnlineSide self = buildOnlineSide(k, -160.0F, true, "Self");
    const OnlineSide remote = buildOnlineSide(k, 160.0F, false, "Remote");
    // Each object is stored under two names. The Self and Remote pointers without a prefix start
    // out on this panel; buildPrivateMatchPanel sets only its own Private pointers and leaves
    // these as they are.
    mm.OnlineSelfAvatr = mm.SelfAvatar = self.avatar;
    mm.OnlineSelfUserName = mm.SelfUserName = self.name;
    mm.OnlineSelfAvatrToggle = mm.SelfToggle = self.toggle;
    mm.OnlineRemoteAvatr = mm.RemoteAvatar = remote.avatar;
    mm.OnlineRemoteUserName = mm.RemoteUserName = remote.name;
    mm.OnlineRemoteAvatrToggle = mm.RemoteToggle = remote.toggle;
    // Under the player's ready light.
    mm.OnlineSelfRating = &makeLabel(k, "OnlineSelfRating", "", {-160.0F, 24.0F}, {240.0F, 26.0F}, inkText(20.0F));
    mm.OnlineSelfRating->setActive(false);
    makeLabel(k, "Vs", "VS", {0.0F, -150.0F}, {100.0F, 60.0F}, inkText(44.0F, true));
    // The stake and the prize fade while the bid changes; the card stays, covering the panels beneath it.
    SceneObject& stake = makeGroup(k, "Stake", {0.0F, 16.0F});
    mm.ObjectToTween = &stake;
    makeLabel(stake, "EntryCaption", "Your stake", {-130.0F, 44.0F}, {240.0F, 32.0F}, inkText(22.0F, true));
    makeLabel(stake, "PrizeCaption", "Prize", {130.0F, 44.0F}, {240.0F, 32.0F}, inkText(22.0F, true));
    mm.EntryAmount = &makeLabel(stake, "EntryAmount", "", {-130.0F, 80.0F}, {240.0F, 40.0F}, inkText(28.0F));
    mm.WinAmount = &makeLabel(stake, "WinAmount", "", {130.0F, 80.0F}, {240.0F, 40.0F}, inkText(28.0F));
    mm.IncreaseBidValue =
        &makeButton(k, "IncreaseBidValue", "+", {240.0F, 96.0F}, {64.0F, 64.0F}, kGold, kGoldText).object();
    // Takes the same place as the Play button, {0, 190}, so only one of the two should be visible
    // at a time. This one starts hidden.
    mm.SearchingText =
        &makeLabel(k, "SearchingText", "Searching\u2026", {0.0F, 190.0F}, {280.0F, 40.0F}, inkText(26.0F));
    mm.SearchingText->setActive(false);
    Button& play = makeButton(k, "PlayButton", "Play", {0.0F, 190.0F}, {300.0F, 96.0F}, kGreen);
    onClick(play, m.anim, &MenuTweenAnim::PlayOnline);
    mm.PlayButton = &play.object();
    Button& cross = closeButton(k);
    // One click does two things: the animation is told that the panel closes, and the backdrop is
    // hidden directly.
    onClick(cross, m.anim, &MenuTweenAnim::OnvsWorldCloseButtonClick);
    onClick(cross, *p.backdrop, hide);
    mm.OnlineCross = &cross.object();
}

// The private match: create a code or join one.
void buildPrivateMatchPanel(const Menu& m) {
    PopUp p =
        makePopUp(m.runtime, "PrivateVsPanel", "PrivateVs", "PrivateCard", {620.0F, 760.0F}, "Play with a Friend");
    MenuManager& mm = m.manager;
    // The backdrop goes to the manager and the content to the animation. The content is still
    // inactive after makePopUp, so both have to be switched on before the card can be seen.
    mm.PrivateVsPanel = p.backdrop;
    m.anim.PrivateVs = p.content;
    SceneObject& k = *p.card;
    mm.PrivateSelfAvatr = &makeStone(k, "PrivateSelfAvatr", {-160.0F, -180.0F}, 50.0F, true);
    mm.PrivateRemoteAvatr = &makeStone(k, "PrivateRemoteAvatr", {160.0F, -180.0F}, 50.0F, false);
    mm.PrivateSelfUserName =
        &makeLabel(k, "PrivateSelfUserName", "", {-160.0F, -104.0F}, {240.0F, 40.0F}, inkText(28.0F, true));
    mm.PrivateRemoteUserName =
        &makeLabel(k, "PrivateRemoteUserName", "", {160.0F, -104.0F}, {240.0F, 40.0F}, inkText(28.0F, true));
    mm.PrivateSelfAvatrToggle = &makeToggle(k, "PrivateSelfAvatrToggle", {-160.0F, -60.0F});
    mm.PrivateRemoteAvatrToggle = &makeToggle(k, "PrivateRemoteAvatrToggle", {160.0F, -60.0F});
    // Creating and joining are separate groups so that the animation can show or hide each as a
    // whole, through CreateUI and JoinUI below.
    SceneObject& create = makeGroup(k, "CreateUI", {0.0F, 40.0F}, {400.0F, 96.0F});
    Button& createMatch = makeButton(create, "CreateMatch", "Create a Code", {}, create.size, kGold, kGoldText, 34.0F);
    onClick(createMatch, m.anim, &MenuTweenAnim::CreatePrivateRoom);
    mm.CreateMatch = &createMatch.object();
    mm.MatchCode = &makeLabel(k, "MatchCode", "", {0.0F, 140.0F}, {400.0F, 84.0F}, inkText(32.0F, true));
    SceneObject& join = makeGroup(k, "JoinUI", {0.0F, 245.0F}, {520.0F, 96.0F});
    // The field covers x -240 to 60 and the Join button 85 to 255, measured from the group's
    // centre.
    mm.EnterMatchID = &makeTextField(join, "EnterMatchID", {-90.0F, 0.0F}, {300.0F, 80.0F}, "Match code").object();
    Button& joinMatch = makeButton(join, "JoinMatch", "Join", {170.0F, 0.0F}, {170.0F, 80.0F}, kGreen, kWhite, 32.0F);
    onClick(joinMatch, m.anim, &MenuTweenAnim::JoinPrivateRoom);
    mm.JoinMatch = &joinMatch.object();
    // Why a code was not taken, on up to two lines.
    mm.WorngMatchCode = &makeLabel(k, "WorngMatchCode", "Wrong match code", {0.0F, 322.0F}, {560.0F, 72.0F},
                                   {26.0F, {196, 50, 44, 255}, Align::Center, Align::Center, true, true});
    mm.WorngMatchCode->setActive(false);
    onClick(closeButton(k), m.anim, &MenuTweenAnim::OnFirendCloseButtonClick);
    m.anim.CreateUI = &create;
    m.anim.JoinUI = &join;
}

// A pop-up of the sign-in flows, its content shown with its backdrop, with a close button that hides it.
PopUp makeSignInPopUp(const Menu& m, const std::string& name, Vec2 size, const std::string& title) {
    PopUp p = makePopUp(m.runtime, name + "Panel", name + "Content", name + "Card", size, title);
    // These panels are shown and hidden by their backdrop alone, without a tween, so the content
    // is switched on once here.
    p.content->setActive(true);
    onClick(closeButton(*p.card), *p.backdrop, hide);
    return p;
}

// Linking the guest account: the choice of a provider (the social sign-ins bind its
// buttons), and the registration panel's mail, password and name.
void buildSignInPanels(const Menu& m) {
    MenuManager& mm = m.manager;
    PopUp login = makeSignInPopUp(m, "Login", {600.0F, 640.0F}, "Link Your Account");
    mm.LoginPanel = login.backdrop;
    makeLabel(*login.card, "Hint", "Keep your coins and wins on every device.", {0.0F, -200.0F}, {500.0F, 70.0F},
              inkText(26.0F));
    // Neither this button nor the Google one gets a click handler or a stored pointer here. Their
    // object names are therefore what remains to find them by and should be kept stable.
    makeButton(*login.card, "Facebook", "Continue with Facebook", {0.0F, -80.0F}, {480.0F, 96.0F},
               Fill{Color{66, 103, 178, 255}, Color{50, 82, 150, 255}}, kWhite, 32.0F);
    makeButton(*login.card, "Google", "Continue with Google", {0.0F, 40.0F}, {480.0F, 96.0F},
               Fill{Color{255, 255, 255, 255}, Color{232, 234, 240, 255}}, Color{60, 64, 67, 255}, 32.0F);
    Button& mail =
        makeButton(*login.card, "Mail", "Use a Mail Address", {0.0F, 160.0F}, {480.0F, 96.0F}, kGold, kGoldText, 32.0F);
    // The close button was made together with the pop-up, before the hint and the three provider
    // buttons, so it is raised above them again. The lookup relies on the name set in closeButton.
    login.card->find("Close")->moveToFront();

    PopUp reg = makeSignInPopUp(m, "Registration", {600.0F, 720.0F}, "Link with Mail");
    // The backdrop and the content are handed out separately, so the form can be switched off
    // while the backdrop stays.
    mm.RegistrationPanel = reg.backdrop;
    mm.MailPanel = reg.content;
    mm.MailID = &makeTextField(*reg.card, "MailID", {0.0F, -170.0F}, {480.0F, 84.0F}, "Mail address").object();
    TextField& password = makeTextField(*reg.card, "Password", {0.0F, -66.0F}, {480.0F, 84.0F}, "Choose a password");
    password.password = true;
    mm.Password = &password.object();
    mm.UserName = &makeTextField(*reg.card, "UserName", {0.0F, 38.0F}, {480.0F, 84.0F}, "Your name").object();
    makeLabel(*reg.card, "Hint", "Sign in on another device with this mail and password.", {0.0F, 126.0F},
              {500.0F, 60.0F}, inkText(22.0F));
    onClick(makeButton(*reg.card, "LinkAccount", "Link Account", {0.0F, 240.0F}, {360.0F, 96.0F}, kBlue), m.anim,
            &MenuTweenAnim::LinkAccount);
    // The mail choice replaces one pop-up with the other: this handler hides the login panel, and
    // the next one opens the registration.
    onClick(mail, *login.backdrop, hide);
    // The closure outlives this function, so it holds its own Refs instead of capturing the local
    // `reg`. The content is shown again along with the backdrop, because MailPanel gives the
    // manager a way to hide it on its own.
    mail.onClick.subscribe([ref = Ref<SceneObject>(reg.backdrop), content = Ref<SceneObject>(reg.content)] {
        show(ref, true);
        show(content, true);
    });
}

// Below Play Online: the leaderboard, sharing the game and a rewarded advertisement (the social parts bind them).
void buildSocialButtons(SceneObject& online) {
    const std::array<std::pair<const char*, const char*>, 3> buttons{
        {{"Leaderboard", "★ Leaders"}, {"Share", "↪ Share"}, {"WatchAd", "▶ Watch Ad"}}};
    // Three buttons 174 wide at x -190, 0 and 190 leave gaps of 16. At y 112 their top edge is 77,
    // below the Play Online button, which ends at 59. As children of the same element they slide
    // in with it.
    float x = -190.0F;
    for (const auto& [name, label] : buttons) {
        Button& b = makeButton(online, name, label, {x, 112.0F}, {174.0F, 70.0F}, kGlass, kWhite, 26.0F);
        b.object().visual.outlineWidth = 2.0F;
        b.object().visual.outline = Color{255, 255, 255, 90};
        x += 190.0F;
    }
}

}  // namespace

// The order of the calls matters. The ground comes first so that it lies behind the rest, the
// controller comes before whatever is wired to it, and buildSlides comes before the builders that
// fill its elements. The panels follow the menu they have to cover. The returned manager belongs
// to the "MenuController" object in the runtime, so the caller must not keep the reference longer
// than that object lives.
MenuManager& buildMenuScene(Runtime& runtime, Settings& settings, const std::filesystem::path& assets,
                            MenuOnlineLink* online) {
    runtime.background = kNightBottom;
    buildDecor(makeGround(runtime, "Canvas"));
    const Menu m = buildController(runtime, settings, assets, online);
    const Elements element = buildSlides(m);
    buildTitle(*element[kTitle]);
    buildPlayerCard(m, *element[kPlayerCard]);
    buildPlayButtons(m, element);
    buildSocialButtons(*element[kOnline]);
    buildIcons(m, element);
    buildLevelsPanel(m);
    buildSettingsPanel(m);
    buildPlayerInfoPanel(m);
    buildOnlineModesPanel(m);
    buildExitPanel(m);
    buildInfoPanel(m);
    buildDailyBonusPanel(m);
    buildSignInCover(m);
    buildOnlineMatchPanel(m);
    buildPrivateMatchPanel(m);
    buildSignInPanels(m);
    buildResumePanel(m);
    return m.manager;
}

}  // namespace mill
