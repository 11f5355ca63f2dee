#include "app/tutorial_scene.h"

#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/widgets.h"
#include "scene/ui/tutorial.h"

namespace mill {

namespace {

using namespace ui;
using namespace ui::palette;

// In scene coordinates, because the stones and masks are roots; the board itself hangs under the
// ground and needs the converted place in buildTutorialScene.
constexpr Vec2 kBoardCentre{360.0F, 560.0F};
constexpr float kSpacing = 88.0F;
constexpr float kStone = 30.0F;

// The messages, by message index (step 0 shows message 6): a heading and its text.
constexpr std::array<std::pair<const char*, const char*>, 7> kMessages{{
    {"Setting", "Take turns placing your nine stones on any empty point. Red always begins."},
    {"Moving", "When all stones are set, slide one of yours along a line to a free neighbouring point."},
    {"Mills and removal",
     "Three of your stones in a line form a mill. Each new mill lets you remove one of your opponent's stones."},
    {"Protected stones", "Stones standing in a mill cannot be removed, unless every opposing stone stands in one."},
    {"Jumping", "A player down to three stones may jump: move a stone to any empty point of the board."},
    {"Winning", "A player left with only two stones loses the game. Move within 20 seconds, or you lose as well!"},
    {"Welcome to Mill!", "Two players, nine stones each, 24 points joined by lines. Tap \u25B6 to learn the rules."},
}};

// Seven dots under the title, the current step's filled; the paging arrows
// fade where they lead nowhere.
class StepDots : public Behaviour {
public:
    Ref<Tutorial> tutorial;
    Ref<SceneObject> back, forward;

    // Steps run from 0 to 6, so Back fades at 0 and Forward at 6. Only the alpha changes here;
    // both buttons stay active.
    void update() override {
        const Tutorial* t = tutorial.get();
        if (!t) return;
        if (SceneObject* b = back.get()) b->alpha = t->count > 0 ? 1.0F : 0.35F;
        if (SceneObject* f = forward.get()) f->alpha = t->count < 6 ? 1.0F : 0.35F;
    }
    void draw(Canvas& canvas, const Placement& at) const override {
        const Tutorial* t = tutorial.get();
        if (!t) return;
        for (int i = 0; i < 7; ++i) {
            // Subtracting 3 centres the row: dot 0 lies 90 left of the object, dot 3 on it and dot
            // 6 90 right.
            const Vec2 c{at.position.x + static_cast<float>(i - 3) * 30.0F, at.position.y};
            if (i == t->count)
                canvas.fillCircle(c, 9.0F, kGold);
            else
                canvas.fillCircle(c, 6.0F, Color{200, 210, 240, 110});
        }
    }
};

Vec2 point(int x, int y) {
    return {kBoardCentre.x + static_cast<float>(x - 3) * kSpacing,
            kBoardCentre.y + static_cast<float>(y - 3) * kSpacing};
}

// The returned root carries the position and the visible stone is its child at offset zero, so
// moving or hiding the root takes the shine and shadow along.
SceneObject& stoneAt(Runtime& runtime, const std::string& name, int x, int y, bool red) {
    SceneObject& root = makeGroup(runtime, name, point(x, y));
    makeStone(root, "Stone", {}, kStone, red);
    return root;
}

// The diameter is 2 * 30 + 24 = 84, which leaves a band of 12 round a stone of radius 30.
SceneObject& highlighter(Runtime& runtime, const std::string& name, int x, int y, Color ring) {
    return makeRing(runtime, name, point(x, y), 2.0F * kStone + 24.0F, ring, 5.0F, ring.faded(0.25F));
}

// A glowing frame round a part of the board, from grid cell (x0, y0) to (x1, y1).
SceneObject& mask(Runtime& runtime, const std::string& name, int x0, int y0, int x1, int y1) {
    // Needs x0 <= x1 and y0 <= y1, as the size is b minus a. Mask1, from (6, 0) to (6, 3), is
    // centred on (624, 428) and measures 90 by 354; the corner radius of 45 is half that width, so
    // its ends are round.
    const Vec2 a = point(x0, y0);
    const Vec2 b = point(x1, y1);
    SceneObject& o = makeRect(runtime, name, lerp(a, b, 0.5F),
                              {b.x - a.x + 2.0F * kStone + 30.0F, b.y - a.y + 2.0F * kStone + 30.0F},
                              Color{255, 214, 90, 40}, kStone + 15.0F);
    o.visual.outlineWidth = 4.0F;
    o.visual.outline = Color{255, 214, 90, 220};
    return o;
}

// The stones of the picture. Red holds two points of the top line; the
// demonstration stone slides up the right side to close the mill.
void buildStones(Runtime& runtime, Tutorial& tutorial) {
    for (const auto& [x, y, red] : std::array<std::tuple<int, int, bool>, 6>{
             {{0, 0, true}, {3, 0, true}, {0, 6, false}, {6, 6, false}, {1, 3, false}, {4, 2, false}}})
        tutorial.OtherStones.emplace_back(
            &stoneAt(runtime, "Other" + std::to_string(tutorial.OtherStones.size()), x, y, red));
    for (const auto& [x, y] : std::array<std::pair<int, int>, 3>{{{2, 4}, {5, 5}, {4, 3}}})
        tutorial.MyDisabledStone.emplace_back(
            &stoneAt(runtime, "Mine" + std::to_string(tutorial.MyDisabledStone.size()), x, y, true));
    // A blue stone free to be taken (red ring, as in the game), and one protected in the bottom line's mill.
    SceneObject& ring1 = highlighter(runtime, "StoneHighlighter1", 5, 3, kRemoval);
    tutorial.StoneHighlighter1 = &ring1;
    tutorial.DisabledStone1 = &stoneAt(runtime, "DisabledStone1", 5, 3, false);
    SceneObject& ring2 = highlighter(runtime, "StoneHighlighter2", 3, 6, kWhite);
    tutorial.StoneHighlighter2 = &ring2;
    tutorial.DisabledStone2 = &stoneAt(runtime, "DisabledStone2", 3, 6, false);
    ring1.setActive(false);  // the rings show only while their stone blinks
    ring2.setActive(false);

    tutorial.StoneInitPos1 = &makeGroup(runtime, "StoneInitPos1", point(6, 3));
    tutorial.StoneInitPos2 = &makeGroup(runtime, "StoneInitPos2", point(2, 3));
    tutorial.StoneDestination = &makeGroup(runtime, "StoneDestination", point(6, 0));
    tutorial.stone = &stoneAt(runtime, "DemoStone", 6, 3, true);
}

// Keeps its object on the demonstration stone, as the game's selection ring rides on its stone.
class OnDemoStone : public Behaviour {
public:
    void update() override {
        if (const SceneObject* stone = runtime().find("DemoStone")) object().setWorldPosition(stone->worldPosition());
    }
};

// The game's own rings for a step: the stone selected for a move at `from`, the point it may go to at `to`, and
// the stones of a mill.
struct StepRings {
    std::vector<std::pair<int, int>> selected, destinations, mill;
};

SceneObject& rings(Runtime& runtime, const std::string& name, const StepRings& step) {
    SceneObject& group = makeGroup(runtime, name, {});
    constexpr float stone = 2.0F * kStone;
    for (const auto& [x, y] : step.selected)
        makeSelectionRing(group, "Selected", point(x, y), stone).add<OnDemoStone>();
    for (const auto& [x, y] : step.destinations) makeDestinationRing(group, "Destination", point(x, y), stone);
    for (const auto& [x, y] : step.mill) makeMillRing(group, "Mill", point(x, y), stone);
    return group;
}

// Masks for the first five messages (the last two have none): a frame round the board and round the protected
// line, and for the move, the mill and the jump the rings the game shows.
void buildMasks(Runtime& runtime, Tutorial& tutorial) {
    tutorial.Masks = {&mask(runtime, "Mask0", 0, 0, 6, 6), &rings(runtime, "Mask1", {{{6, 3}}, {{6, 0}}, {}}),
                      &rings(runtime, "Mask2", {{}, {}, {{0, 0}, {3, 0}, {6, 0}}}), &mask(runtime, "Mask3", 0, 6, 6, 6),
                      &rings(runtime, "Mask4", {{{2, 3}}, {{6, 0}}, {}})};
    for (auto& m : tutorial.Masks)
        if (SceneObject* o = m.get()) o->setActive(false);
}

// The message card: one heading and text a message, all hidden until their step.
void buildMessages(Runtime& runtime, Tutorial& tutorial) {
    // The card covers y from 895 to 1125. The board's tile ends at 560 + 3.75 * 88 = 890, so a
    // larger spacing would run into the card.
    SceneObject& card = makeCard(runtime.create("MessageCard"), "Card", {360.0F, 1010.0F}, {640.0F, 230.0F});
    for (std::size_t i = 0; i < kMessages.size(); ++i) {
        // Each group fills the card and shares its centre, so the label offsets below count from
        // the middle of the card.
        SceneObject& m = makeGroup(card, "Msg" + std::to_string(i), {}, card.size);
        makeLabel(m, "Heading", kMessages[i].first, {0.0F, -70.0F}, {580.0F, 44.0F},
                  {36.0F, kInk, Align::Center, Align::Center, true});
        makeLabel(m, "Text", kMessages[i].second, {0.0F, 26.0F}, {580.0F, 140.0F},
                  {29.0F, kInk, Align::Center, Align::Center, false, true});
        m.setActive(false);
        // Appended in the order of kMessages, not in the order of the steps, since step 0 shows
        // the last entry.
        tutorial.Msg.emplace_back(&m);
    }
}

// Paging, the Go button of the last step, and the way out.
void buildButtons(Runtime& runtime, Tutorial& tutorial, StepDots& pager) {
    SceneObject& buttons = runtime.create("Buttons");
    Button& back = makeRoundButton(buttons, "Back", "\u25C0", {90.0F, 1196.0F}, 96.0F, kGlass);
    onClick(back, tutorial, &Tutorial::OnBackwardButtonClick);
    Button& forward = makeRoundButton(buttons, "Forward", "\u25B6", {630.0F, 1196.0F}, 96.0F, kGold, kGoldText);
    onClick(forward, tutorial, &Tutorial::OnForwardButtonClick);
    // The pager fades whole objects, so it gets the buttons' scene objects and not the Button
    // components.
    pager.back = &back.object();
    pager.forward = &forward.object();
    // Go spans x from 200 to 520 and so clears both arrows, which end at 138 and begin at 582. It
    // starts hidden and is reached later through tutorial.Go.
    Button& go = makeButton(buttons, "Go", "Let's Play!", {360.0F, 1196.0F}, {320.0F, 96.0F}, kGreen);
    go.object().setActive(false);
    onClick(go, tutorial, &Tutorial::OnClickGoButton);
    tutorial.Go = &go.object();
    onClick(makeRoundButton(buttons, "Exit", "\u2715", {652.0F, 80.0F}, 72.0F, kRed), tutorial,
            &Tutorial::OnClickExitButton);
}

}  // namespace

void buildTutorialScene(Runtime& runtime) {
    runtime.background = kNightBottom;
    SceneObject& ground = makeGround(runtime, "Canvas");
    makeLabel(ground, "Title", "How to Play", {0.0F, -560.0F}, {600.0F, 70.0F},
              {52.0F, kWhite, Align::Center, Align::Center, true});
    makeBoard(ground, "Board", kBoardCentre - Vec2{360.0F, 640.0F}, kSpacing);
    SceneObject& dots = makeGroup(ground, "Steps", {0.0F, -492.0F});
    auto& tutorial = runtime.create("Tutorial").add<Tutorial>();
    tutorial.Speed = 260.0F;
    auto& pager = dots.add<StepDots>();
    pager.tutorial = &tutorial;
    buildMasks(runtime, tutorial);  // under the stones, as the game's rings lie under or round them
    buildStones(runtime, tutorial);
    buildMessages(runtime, tutorial);
    buildButtons(runtime, tutorial, pager);
}

}  // namespace mill
