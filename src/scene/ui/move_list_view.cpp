/*
 * Pairs the recorded turns into rows and draws those in view, placed upward from the bottom edge
 * so that the newest row rests there. scrolledBack_ is the scroll state: a drag changes it within
 * MaxScroll, a release rounds it to a row, and a change of the record resets it to zero. The rows
 * are rebuilt from the record at each use, so they need no updating.
 */
#include "scene/ui/move_list_view.h"

#include <algorithm>
#include <cmath>

#include "platform/canvas.h"
#include "scene/board/match_record.h"

namespace mill {
namespace {

constexpr float kNumberWidth = 56.0F;
constexpr float kTextSize = 19.0F;
constexpr float kBarWidth = 4.0F;
constexpr Color kNumberInk{200, 208, 230, 150};
constexpr Color kRedInk{255, 150, 136, 255};
constexpr Color kBlueInk{150, 196, 255, 255};
constexpr Color kBarInk{255, 255, 255, 70};

Color inkOf(int side) { return side == 1 ? kRedInk : kBlueInk; }

TextStyle cellStyle(Color ink, Align horizontal = Align::Start) {
    return {kTextSize, ink, horizontal, Align::Center, true};
}

}  // namespace

void MoveListView::Follow(MatchRecord& record) {
    record_ = &record;
    // The subscription holds a Ref instead of a bare pointer, so a record that outlives the view
    // finds nothing to reset.
    record.OnChanged.subscribe([self = Ref<MoveListView>(this)] {
        if (MoveListView* view = self.get()) view->scrolledBack_ = 0.0F;  // the latest turn in view
    });
}

std::vector<MoveListView::Row> MoveListView::Rows() const {
    std::vector<Row> rows;
    const MatchRecord* record = record_.get();
    if (!record) return rows;
    const auto& turns = record->Turns();
    // Five turns give three rows: i = 4 is numbered 4 / 2 + 1 = 3, and its second cell stays
    // empty.
    for (std::size_t i = 0; i < turns.size(); i += 2) {
        Row row{std::to_string(i / 2 + 1) + ".", turns[i].Notation(), {}, turns[i].side, 0};
        if (i + 1 < turns.size()) {
            row.second = turns[i + 1].Notation();
            row.secondSide = turns[i + 1].side;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// At a height of kHeight, 80, there are 72 units for rows: five rows take 120 and scroll back by
// at most 48, three or fewer by 0.
float MoveListView::MaxScroll() const {
    const float visible = object().size.y - 2.0F * kPadding;
    return std::max(0.0F, static_cast<float>(Rows().size()) * kRowHeight - visible);
}

void MoveListView::onPointerDown(const PointerEvent& e) { dragY_ = e.position.y; }

void MoveListView::onPointerDrag(const PointerEvent& e) {
    // Dragging down brings older rows in from the top.
    scrolledBack_ = std::clamp(scrolledBack_ + e.position.y - dragY_, 0.0F, MaxScroll());
    dragY_ = e.position.y;
}

void MoveListView::onPointerUp(const PointerEvent&) {
    // With 24 units a row, 30 settles at 24 and 40 at 48; the clamp covers a limit that is not a
    // whole number of rows.
    scrolledBack_ = std::clamp(std::round(scrolledBack_ / kRowHeight) * kRowHeight, 0.0F, MaxScroll());
}

void MoveListView::draw(Canvas& canvas, const Placement& at) const {
    const Rect box = at.box;
    const std::vector<Row> rows = Rows();
    if (rows.empty()) {
        canvas.text("Moves appear here", box, cellStyle(kNumberInk, Align::Center));
        return;
    }
    canvas.pushClip(box);
    const float columnWidth = (box.w - kNumberWidth - 2.0F * kPadding - kBarWidth) / 2.0F;
    const float bottom = box.y + box.h - kPadding + scrolledBack_;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // In an 80-high box at y 0, the last of five rows starts at 52 and the third at 4;
        // scrolling back by 48 brings the first one to 4.
        const float y = bottom - static_cast<float>(rows.size() - i) * kRowHeight;
        if (y + kRowHeight <= box.y + kPadding || y >= box.y + box.h - kPadding) continue;  // wholly out of view
        const Row& row = rows[i];
        const float x = box.x + kPadding;
        canvas.text(row.number, {x, y, kNumberWidth - 8.0F, kRowHeight}, cellStyle(kNumberInk, Align::End));
        canvas.text(row.first, {x + kNumberWidth, y, columnWidth, kRowHeight}, cellStyle(inkOf(row.firstSide)));
        canvas.text(row.second, {x + kNumberWidth + columnWidth, y, columnWidth, kRowHeight},
                    cellStyle(inkOf(row.secondSide)));
    }
    canvas.popClip();
    const float total = static_cast<float>(rows.size()) * kRowHeight;
    const float track = box.h - 2.0F * kPadding;
    if (total <= track) return;
    // A thin bar at the right edge: its length the share in view, its place the scroll.
    const float thumb = track * track / total;
    // With 120 units of rows on a 72 track the thumb is 43.2 long and has 28.8 left to travel,
    // used up at scroll 48. The return above keeps total - track positive.
    const float thumbBottom = box.y + box.h - kPadding - (track - thumb) * scrolledBack_ / (total - track);
    canvas.fillRoundRect({box.x + box.w - kPadding - kBarWidth, thumbBottom - thumb, kBarWidth, thumb},
                         kBarWidth / 2.0F, kBarInk);
}

}  // namespace mill
