// The look of the menu scenes, shared by their builders: night-blue grounds,
// cream cards with soft shadows, glossy buttons, the light wooden board with
// red and blue stones of the playing screen.
#pragma once

#include <string>

#include "platform/controls.h"
#include "platform/object.h"

namespace mill::ui {

namespace palette {
inline constexpr Color kNightTop{38, 48, 92, 255};
inline constexpr Color kNightBottom{16, 18, 36, 255};
inline constexpr Color kCardTop{255, 250, 240, 255};
inline constexpr Color kCardBottom{238, 226, 204, 255};
inline constexpr Color kInk{96, 62, 38, 255};       // board lines, text on cards
inline constexpr Color kBoardTop{236, 204, 156, 255};
inline constexpr Color kBoardBottom{210, 168, 116, 255};
inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kMist{200, 210, 240, 255};   // soft text on the night ground
inline const Fill kGold{{255, 206, 84, 255}, {238, 146, 30, 255}};
inline constexpr Color kGoldText{90, 44, 10, 255};
inline const Fill kGreen{{120, 220, 130, 255}, {40, 160, 80, 255}};
inline const Fill kRed{{246, 104, 86, 255}, {186, 36, 40, 255}};
inline const Fill kBlue{{104, 164, 255, 255}, {36, 76, 196, 255}};
inline const Fill kGlass{Color{255, 255, 255, 34}, Color{255, 255, 255, 16}};
}  // namespace palette

// Fills the screen with the night-blue ground (a root object behind everything).
SceneObject& makeGround(Runtime& runtime, std::string name);
// A plain group: no look, just a place (relative to its parent's centre).
SceneObject& makeGroup(SceneObject& parent, std::string name, Vec2 at, Vec2 size = {});
// A line or block of text.
SceneObject& makeLabel(SceneObject& parent, std::string name, std::string text, Vec2 at, Vec2 size, TextStyle style);
// A cream card with rounded corners and a soft shadow.
SceneObject& makeCard(SceneObject& parent, std::string name, Vec2 at, Vec2 size);
// A glossy pill button with a label; subscribe to the returned button's onClick.
Button& makeButton(SceneObject& parent, std::string name, std::string label, Vec2 at, Vec2 size, Fill fill,
                   Color textColor = palette::kWhite, float textSize = 38.0F);
// A round button showing a glyph.
Button& makeRoundButton(SceneObject& parent, std::string name, std::string glyph, Vec2 at, float diameter, Fill fill,
                        Color glyphColor = palette::kWhite);
// A two-position switch (0 on, 1 off) with its "ON" label; returns the slider.
Slider& makeSwitch(SceneObject& parent, std::string name, Vec2 at, SceneObject*& onLabel);
// A stone of the playing screen: red or blue, glossy, with a shadow.
SceneObject& makeStone(SceneObject& parent, std::string name, Vec2 at, float radius, bool red);
// A backdrop panel (root, hidden) that dims the screen and blocks taps beneath.
SceneObject& makeBackdropRoot(Runtime& runtime, std::string name, Color tint = {8, 10, 24, 170});
// A hidden place marker (root) at a screen position.
SceneObject& makeMarker(Runtime& runtime, std::string name, Vec2 at);

// The pictured board: three squares joined at their side midpoints, drawn
// on a wooden tile; `spacing` is the gap between neighbouring grid cells.
class BoardPicture : public Behaviour {
public:
    float spacing = 80.0F;
    bool tile = true;  // the wooden tile under the lines

    // Where grid cell (x, y), 0..6 each, lies relative to the board's centre.
    Vec2 cell(int x, int y) const;
    void draw(Canvas& canvas, const Placement& at) const override;
};

SceneObject& makeBoard(SceneObject& parent, std::string name, Vec2 at, float spacing, bool tile = true);

}  // namespace mill::ui
