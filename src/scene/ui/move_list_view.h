// The move list beside the board: the match record in the usual notation, one
// row a full move ("12.  a1-a4xd7  g7-d7"), red's turn then blue's, each in
// its side's colour. It shows the latest rows and follows each new turn; a
// vertical drag scrolls back through the older ones and comes to rest on whole rows.
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"

namespace mill {

class MatchRecord;

class MoveListView : public Behaviour {
public:
    static constexpr float kRowHeight = 24.0F;
    static constexpr float kPadding = 4.0F;
    // The strip holds this many whole rows.
    static constexpr int kRowsShown = 3;
    static constexpr float kHeight = kRowsShown * kRowHeight + 2.0F * kPadding;

    // Shows `record`'s turns from now on.
    void Follow(MatchRecord& record);

    // The rows, oldest first: "1." with the first two turns, and so on.
    struct Row {
        std::string number, first, second;
        int firstSide = 1, secondSide = 0;
    };
    std::vector<Row> Rows() const;
    // How far the list is scrolled back from its latest row, in logical units.
    float ScrolledBack() const { return scrolledBack_; }

    bool catchesPointer() const override { return true; }
    void onPointerDown(const PointerEvent& e) override;
    void onPointerDrag(const PointerEvent& e) override;
    // A drag ends with whole rows in view.
    void onPointerUp(const PointerEvent& e) override;
    void draw(Canvas& canvas, const Placement& at) const override;

private:
    // The most the list scrolls back: the rows that do not fit.
    float MaxScroll() const;

    Ref<MatchRecord> record_;
    float scrolledBack_ = 0.0F;
    float dragY_ = 0.0F;
};

}  // namespace mill
