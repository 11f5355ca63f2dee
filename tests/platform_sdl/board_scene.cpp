/*
 * Paints one fixed frame of the game in a logical space 720 units wide, back to front: background,
 * title texts, board with its lines and points, stones, then the time bar and the button. Later
 * shapes cover earlier ones, so the order of the calls is part of the picture. Nothing is kept
 * between calls, and the same calls are made each time, which lets tests compare frames.
 */
#include "board_scene.h"

#include <array>
#include <string>

namespace mill::test {

namespace {

constexpr Color kInk{96, 62, 38, 255};
constexpr Color kWhite{255, 255, 255, 255};

// The highlights sit inside the body: a ring of radius 27 and a spot up and to the left. The edge
// towards the upper right stays plain, and the tests sample it there.
void stone(Canvas& canvas, Vec2 at, Fill body) {
    canvas.fillCircle(at, kStoneRadius, body, Shadow{{0.0F, 6.0F}, 12.0F, {40, 20, 10, 120}});
    canvas.strokeCircle(at, kStoneRadius - 7.0F, 2.0F, kWhite.faded(0.35F));
    canvas.fillCircle({at.x - 12.0F, at.y - 13.0F}, 7.0F, kWhite.faded(0.45F));
}

}  // namespace

void drawBoardScene(Canvas& canvas) {
    canvas.clear({30, 36, 64, 255});
    canvas.fillRoundRect({0, 0, kLogicalWidth, kLogicalHeight}, 0, Fill{{38, 48, 92, 255}, {16, 18, 36, 255}});
    canvas.text("MILL", kTitle, {96, kWhite, Align::Center, Align::Center, true});
    canvas.text("Your turn: place a stone", {0, 200, 720, 50}, {30, {200, 210, 240, 255}});

    canvas.fillRoundRect({30, 290, 660, 660}, 40, Fill{kBoardTop, {210, 168, 116, 255}},
                         Shadow{{0, 16}, 40, {0, 0, 0, 150}});
    // Three nested squares around (360, 640). An inset of 80 gives a side of 720 - 160 = 560 with
    // its top at 360; 160 gives 400, and 240 gives 240.
    for (const float inset : {80.0F, 160.0F, 240.0F}) {
        canvas.strokeRoundRect({inset, 280.0F + inset, 720.0F - 2 * inset, 720.0F - 2 * inset}, 0, 8, kInk);
    }
    // The four spokes join the side middles of the outer and inner squares and leave the centre
    // empty.
    canvas.line({360, 360}, {360, 520}, 8, kInk);
    canvas.line({360, 760}, {360, 920}, 8, kInk);
    canvas.line({80, 640}, {240, 640}, 8, kInk);
    canvas.line({480, 640}, {640, 640}, 8, kInk);
    for (const float inset : {80.0F, 160.0F, 240.0F}) {
        const float low = inset;
        const float high = 720.0F - inset;
        const float top = 280.0F + inset;
        const float bottom = 1000.0F - inset;
        // The corners and side middles of one square, clockwise from the top left. For inset 80
        // they span 80 to 640 across and 360 to 920 down.
        for (const Vec2 point : std::array<Vec2, 8>{{{low, top},
                                                     {360, top},
                                                     {high, top},
                                                     {high, 640},
                                                     {high, bottom},
                                                     {360, bottom},
                                                     {low, bottom},
                                                     {low, 640}}}) {
            canvas.fillCircle(point, 12, kInk);
        }
    }
    const Fill red{{246, 104, 86, 255}, {186, 36, 40, 255}};
    const Fill blue{{104, 164, 255, 255}, {36, 76, 196, 255}};
    // Each stone lies on one of the points drawn above; (480, 760), for example, is the lower
    // right corner of the inner square.
    stone(canvas, kRedStone, red);
    stone(canvas, {360, 440}, red);
    stone(canvas, {640, 640}, blue);
    stone(canvas, {480, 760}, blue);

    canvas.fillRoundRect({60, 990, 600, 70}, 35, Color{0, 0, 0, 70});
    canvas.fillRoundRect({64, 1015, 360, 20}, 10, Fill{{120, 230, 140, 255}, {50, 170, 90, 255}});
    canvas.text("0:14", {60, 990, 580, 70}, {30, kWhite, Align::End, Align::Center, true});

    canvas.fillRoundRect({160, 1110, 400, 100}, 50, Fill{{255, 206, 84, 255}, {238, 146, 30, 255}},
                         Shadow{{0, 8}, 18, {0, 0, 0, 130}});
    canvas.text("PLAY", {160, 1110, 400, 100}, {48, {90, 44, 10, 255}, Align::Center, Align::Center, true});
}

}  // namespace mill::test
