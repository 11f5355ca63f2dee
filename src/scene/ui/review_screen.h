// The review of a finished match on the playing screen. The Master level
// judges every move on a worker thread (the review library, its progress on
// a bar) while the frames go on; then the player steps through the match on
// the board, each move with its mark and, where there was one, the better
// move shown with the game's rings on the position it was missed in, under a
// summary of both sides. The board shows pictures of its own: the match's
// stones stay where the match left them. Closing the review (or leaving the
// scene) stops the computation.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/board_state.h"
#include "platform/controls.h"
#include "platform/object.h"
#include "review/review.h"
#include "scene/board/hint.h"

namespace mill {

class ReviewScreen : public Behaviour {
public:
    // Red (the side that moves first) and blue, in this order everywhere below.
    static constexpr std::size_t kSides = 2;

    // What the screen shows; the scene builder makes it.
    struct View {
        Ref<SceneObject> panel;      // the review's card
        Ref<SceneObject> computing;  // the bar and its caption, while the moves are judged
        Ref<Slider> progress;
        Ref<SceneObject> progressText;
        Ref<SceneObject> stepping;  // the texts and buttons of the finished review
        Ref<SceneObject> moveText, markText, turnedText;
        std::array<std::array<Ref<SceneObject>, 1 + review::kMarks>, kSides> summary;  // accuracy, then each mark
        Ref<Button> previous, next, better;
        Ref<SceneObject> liveStones;            // the match's own stones, hidden while the review is open
        Ref<SceneObject> resultCard, backdrop;  // the result card and its backdrop, hidden likewise
        std::array<std::vector<Ref<SceneObject>>, kSides> stones;  // the review's stone pictures
        std::array<std::vector<Vec2>, kSides> reserve;             // where the stones still to set stand
        std::array<Vec2, 24> points;                               // the board's points by board index
        MoveRings rings;
    };

    explicit ReviewScreen(View view);

    // How long and deep each position is judged (the table and the stop are the screen's).
    review::ReviewOptions options;
    ~ReviewScreen() override;
    ReviewScreen(const ReviewScreen&) = delete;
    ReviewScreen& operator=(const ReviewScreen&) = delete;

    // Opens the review of `moves` (the usual notation, from the empty board) and starts judging them.
    void Open(std::vector<std::string> moves);
    // Back to the result card; a computation still running stops.
    void Close();
    // The moves are being judged.
    bool Computing() const { return worker_.joinable(); }
    // The finished review; none while computing or when it could not be made.
    const review::MatchReview* Result() const { return result_ ? &*result_ : nullptr; }

    // The board shows the position after this many moves (0: the empty board) ...
    std::size_t Step() const { return step_; }
    // ... or, while ShowingBetter, the one before that move with the better move's rings.
    bool ShowingBetter() const { return better_; }
    // The position on the board.
    const ai::BoardState& Shown() const;
    void Next();
    void Previous();
    // Between the position after the move and the one before it with the better move; only where there was one.
    void ToggleBetter();

    void update() override;
    void onDestroy() override;

private:
    void StopComputation();
    // The worker is done: its review is kept (unless it was stopped) and the first move shown.
    void Finish();
    void Render();
    void RenderBoard(const ai::BoardState& position);
    void RenderTexts();
    void RenderSummary();
    // The move of step_ (none at the start).
    const review::MoveReview* Move() const;

    View view_;
    std::vector<std::string> moves_;
    std::vector<ai::BoardState> positions_;  // the start, then after each move
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> judged_{0};
    std::optional<review::MatchReview> computed_;  // written by the worker before done_
    std::optional<review::MatchReview> result_;
    std::size_t step_ = 0;
    bool better_ = false;
    Color textColour_{};  // the mark's line before a move is shown
};

}  // namespace mill
