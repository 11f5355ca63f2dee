// The widget kit and the palette of every scene: night-blue grounds, cream
// cards with soft shadows, glossy buttons and switches, the wooden board with
// its lines, red and blue stones. Each maker creates a named object (under a
// parent, or as a root of the scene) and returns it, ready for more looks.
#pragma once

#include <functional>
#include <string>

#include "platform/controls.h"
#include "platform/object.h"
#include "platform/runtime.h"

namespace mill::ui {

namespace palette {
// The menus and the tutorial.
inline constexpr Color kNightTop{38, 48, 92, 255};
inline constexpr Color kNightBottom{16, 18, 36, 255};
inline const Fill kNight{kNightTop, kNightBottom};
inline constexpr Color kCardTop{255, 250, 240, 255};
inline constexpr Color kCardBottom{238, 226, 204, 255};
inline constexpr Color kInk{96, 62, 38, 255};  // board lines, text on cards
inline constexpr Color kBoardTop{236, 204, 156, 255};
inline constexpr Color kBoardBottom{210, 168, 116, 255};
inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kMist{200, 210, 240, 255};  // soft text on the night ground
inline const Fill kGold{{255, 206, 84, 255}, {238, 146, 30, 255}};
inline constexpr Color kGoldText{90, 44, 10, 255};
inline const Fill kGreen{{120, 220, 130, 255}, {40, 160, 80, 255}};
inline const Fill kRed{{246, 104, 86, 255}, {186, 36, 40, 255}};
inline const Fill kBlue{{104, 164, 255, 255}, {36, 76, 196, 255}};
inline const Fill kGlass{Color{255, 255, 255, 34}, Color{255, 255, 255, 16}};
inline constexpr Color kHighlight{255, 214, 90, 255};  // a gold ring or frame round what matters now
inline constexpr Color kRemoval{232, 30, 36, 255};     // the ring round a stone that may be removed
inline constexpr Color kNone{0, 0, 0, 0};

// The playing screen.
inline const Fill kMatchNight{Color{38, 48, 80, 255}, Color{14, 18, 32, 255}};
inline const Fill kMatchCard{Color{253, 249, 242, 255}, Color{236, 226, 210, 255}};
inline constexpr Color kMatchText{58, 46, 40, 255};  // text on its cards
inline const Fill kMatchBoard{Color{236, 200, 150, 255}, Color{204, 158, 104, 255}};
inline constexpr Color kMatchInk{64, 40, 22, 255};  // board lines and points
inline const Fill kRedSide{Color{238, 88, 74, 255}, Color{168, 32, 40, 255}};
inline const Fill kBlueSide{Color{90, 160, 248, 255}, Color{32, 82, 184, 255}};
inline const Fill kGreenSide{Color{104, 204, 118, 255}, Color{48, 148, 76, 255}};
}  // namespace palette

// Where a new object goes: under a parent object, or a root of the runtime's scene.
class Place {
public:
    Place(SceneObject& parent) : runtime_(parent.runtime()), parent_(&parent) {}  // NOLINT: under an object
    Place(Runtime& runtime) : runtime_(runtime) {}                                // NOLINT: a root
    SceneObject& create(std::string name) const { return runtime_.create(std::move(name), parent_); }

private:
    Runtime& runtime_;
    SceneObject* parent_ = nullptr;
};

// A plain group: no look, just a place (relative to its parent's centre).
SceneObject& makeGroup(Place in, std::string name, Vec2 at, Vec2 size = {});
// A line or block of text.
SceneObject& makeLabel(Place in, std::string name, std::string text, Vec2 at, Vec2 size, TextStyle style);
// A filled box with rounded corners and no shadow.
SceneObject& makeRect(Place in, std::string name, Vec2 at, Vec2 size, Fill fill, float cornerRadius = 0.0F);
// A filled circle.
SceneObject& makeDisc(Place in, std::string name, Vec2 at, float diameter, Fill fill);
// A circle outlined in `line` (`width` wide) round a `fill`.
SceneObject& makeRing(Place in, std::string name, Vec2 at, float diameter, Color line, float width,
                      Color fill = palette::kNone);
// The playing screen's rings round a stone of diameter `stone` (or its point): selected for a move, standing in a
// closed mill, and a point it may go to. The tutorial shows the same.
SceneObject& makeSelectionRing(Place in, std::string name, Vec2 at, float stone);
SceneObject& makeMillRing(Place in, std::string name, Vec2 at, float stone);
SceneObject& makeDestinationRing(Place in, std::string name, Vec2 at, float stone);
// Fills the screen with a ground (a root object behind everything).
SceneObject& makeGround(Runtime& runtime, std::string name, Fill fill = palette::kNight);
// A cream card with rounded corners and a soft shadow.
SceneObject& makeCard(Place in, std::string name, Vec2 at, Vec2 size);
// A glossy pill button with a label; subscribe to the returned button's onClick.
Button& makeButton(Place in, std::string name, std::string label, Vec2 at, Vec2 size, Fill fill,
                   Color textColor = palette::kWhite, float textSize = 38.0F);
// A round button showing a glyph.
Button& makeRoundButton(Place in, std::string name, std::string glyph, Vec2 at, float diameter, Fill fill,
                        Color glyphColor = palette::kWhite);
// A two-position switch (0 on, 1 off, flipped by a press) beside its "OFF" and
// "ON" labels; `onName` names the "ON" label. On, the knob stands at the right
// end of a green track.
struct Switch {
    Slider& slider;
    SceneObject& onLabel;
};
Switch makeSwitch(SceneObject& parent, std::string name, std::string onName, Vec2 at);
// A white box to type into, showing `placeholder` while empty.
TextField& makeTextField(Place in, std::string name, Vec2 at, Vec2 size, std::string placeholder);
// A decorative stone: red or blue, glossy, with a shadow.
SceneObject& makeStone(Place in, std::string name, Vec2 at, float radius, bool red);
// A backdrop panel (root, hidden) that dims the screen and blocks taps beneath.
SceneObject& makeBackdropRoot(Runtime& runtime, std::string name, Color tint = {8, 10, 24, 170});

// The pictured board: three squares joined at their side midpoints, with
// dots on the points, drawn on a wooden tile; `spacing` is the gap between
// neighbouring grid cells.
class BoardPicture : public Behaviour {
public:
    float spacing = 80.0F;
    float lineWidth = 7.2F;     // before scaling; never thinner than 2 on screen
    float cornerRadius = 0.0F;  // of the squares
    Color ink = palette::kInk;
    bool tile = true;  // the wooden tile under the lines
    bool dots = true;  // a dot on each point

    void draw(Canvas& canvas, const Placement& at) const override;
};

SceneObject& makeBoard(Place in, std::string name, Vec2 at, float spacing, bool tile = true);

// Calls `call` with `target` on a click, while the target lives (a member function or anything taking T&).
template <class T, class Call>
void onClick(Button& button, T& target, Call call) {
    button.onClick.subscribe([ref = Ref<T>(&target), call] {
        if (T* t = ref.get()) std::invoke(call, *t);
    });
}

// Calls `call` with `target` and the new value when the slider moves, while the target lives.
template <class T, class Call>
void onChange(Slider& slider, T& target, Call call) {
    slider.onValueChanged.subscribe([ref = Ref<T>(&target), call](float value) {
        if (T* t = ref.get()) std::invoke(call, *t, value);
    });
}

}  // namespace mill::ui
