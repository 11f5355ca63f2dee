/*
 * Steps through a match again with a judgement on each move. Open replays the moves into
 * positions_ and starts a worker that judges them; update polls the worker's atomics, and once
 * done_ is set Finish joins it and takes over the result. Next, Previous and ToggleBetter then
 * change step_ and better_ and call Render. While the worker runs it uses moves_, options and
 * computed_, so StopComputation has to come before any of these is replaced.
 */
#include "scene/ui/review_screen.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "log/log.h"
#include "scene/board/endgame_store.h"
#include "scene/ui/object_helpers.h"

namespace mill {
namespace {

constexpr std::array<const char*, ReviewScreen::kSides> kSideNames{"Red", "Blue"};
// Indexed by the numeric value of a mark, so the order here must follow that of the marks.
constexpr std::array<Color, review::kMarks> kMarkColours{Color{40, 150, 70, 255}, Color{90, 150, 60, 255},
                                                         Color{200, 150, 20, 255}, Color{220, 110, 30, 255},
                                                         Color{210, 40, 40, 255}};

// Expects a lower-case ASCII first letter: 'g' - 'a' + 'A' gives 'G'. An empty word stays empty.
std::string capitalised(std::string_view word) {
    std::string text(word);
    if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

void setInteractable(const Ref<Button>& button, bool on) {
    if (Button* b = button.get()) b->interactable = on;
}

}  // namespace

ReviewScreen::ReviewScreen(View view) : view_(std::move(view)) {
    // Remembered because RenderTexts recolours this label by mark and needs the label's own colour
    // back at the start step.
    if (const SceneObject* label = view_.markText.get()) textColour_ = label->visual.textStyle.color;
}

ReviewScreen::~ReviewScreen() { StopComputation(); }

void ReviewScreen::onDestroy() { StopComputation(); }

// The flag goes first, as joining without it would wait for the whole review. The joinable test
// allows repeated calls, such as onDestroy followed by the destructor; a std::thread destroyed
// while still joinable would terminate the program.
void ReviewScreen::StopComputation() {
    stop_.store(true);
    if (worker_.joinable()) worker_.join();
}

void ReviewScreen::Open(std::vector<std::string> moves) {
    StopComputation();
    moves_ = std::move(moves);
    result_.reset();
    step_ = 0;
    better_ = false;
    try {
        // Replayed before any object is shown or hidden, so a record with an illegal move leaves
        // the display as it was.
        positions_ = review::replay(moves_);
    } catch (const review::IllegalMove& e) {
        log::error(std::string("Review: the match record does not replay: ") + e.what());
        return;
    }
    show(view_.resultCard, false);
    show(view_.backdrop, false);
    show(view_.liveStones, false);
    show(view_.panel, true);
    if (SceneObject* panel = view_.panel.get()) panel->moveToFront();
    show(view_.computing, true);
    show(view_.stepping, false);
    RenderBoard(positions_.front());
    view_.rings.Show(std::nullopt, view_.points);

    // Reset before the thread starts: StopComputation above left stop_ true, which would tell the
    // new review to stop at once.
    judged_.store(0);
    done_.store(false);
    stop_.store(false);
    options.table = EndgameStore::tableIfReady();
    options.stop = &stop_;
    worker_ = std::thread([this] {
        std::optional<review::MatchReview> review;
        // An exception leaving the thread function would terminate the program, so a failure is
        // logged and leaves the review empty.
        try {
            // The callback only stores a count; update turns it into the bar and the text.
            const auto progress = [this](std::size_t done, std::size_t) { judged_.store(done); };
            review = review::reviewMatch(moves_, options, progress);
        } catch (const std::exception& e) {
            log::error(std::string("Review: the review failed: ") + e.what());
        }
        // Written before done_ is set, so a reader that sees done_ true also sees the complete
        // result.
        computed_ = std::move(review);
        done_.store(true);
    });
}

void ReviewScreen::Close() {
    StopComputation();
    view_.rings.Show(std::nullopt, view_.points);
    for (const auto& side : view_.stones)
        for (const Ref<SceneObject>& stone : side) show(stone, false);
    show(view_.panel, false);
    show(view_.liveStones, true);
    show(view_.backdrop, true);
    show(view_.resultCard, true);
}

void ReviewScreen::Finish() {
    // Setting done_ is the worker's last statement, so this join hardly waits when update calls
    // it.
    worker_.join();
    if (stop_.load() || !computed_) return;
    result_ = std::move(computed_);
    computed_.reset();
    show(view_.computing, false);
    show(view_.stepping, true);
    RenderSummary();
    Render();
}

const ai::BoardState& ReviewScreen::Shown() const {
    if (positions_.empty()) throw std::logic_error("no review open");
    // positions_[k] is the board after k moves. With better_ on, the board goes back to before the
    // move, where the alternative starts. ToggleBetter needs a current move, so step_ is then at
    // least 1 and the subtraction cannot wrap.
    return positions_[better_ ? step_ - 1 : step_];
}

const review::MoveReview* ReviewScreen::Move() const {
    // Step 3 stands for moves[2], the move that led to positions_[3]; step 0 is the start and has
    // no move.
    return result_ && step_ > 0 && step_ <= result_->moves.size() ? &result_->moves[step_ - 1] : nullptr;
}

void ReviewScreen::Next() {
    if (!result_ || step_ >= result_->moves.size()) return;
    ++step_;
    // The new step may have no better turn, so it begins with the move as played.
    better_ = false;
    Render();
}

void ReviewScreen::Previous() {
    if (!result_ || step_ == 0) return;
    --step_;
    better_ = false;
    Render();
}

void ReviewScreen::ToggleBetter() {
    const review::MoveReview* move = Move();
    if (!move || move->better.empty()) return;
    better_ = !better_;
    Render();
}

void ReviewScreen::Render() {
    RenderBoard(Shown());
    const review::MoveReview* move = Move();
    std::optional<ai::Turn> rings;
    // The alternative is looked up in the position before the move, the same one RenderBoard has
    // just drawn.
    if (better_ && move) rings = review::findTurn(positions_[step_ - 1], move->better);
    view_.rings.Show(rings, view_.points);
    RenderTexts();
}

void ReviewScreen::RenderBoard(const ai::BoardState& position) {
    // Each side's pictures are a pool handed out in order: with 5 stones on points and 4 in hand,
    // pictures 0 to 4 go to the points, 5 to 8 to the reserve places, and the rest are hidden. A
    // picture that is gone still uses up its turn.
    for (std::size_t side = 0; side < kSides; ++side) {
        const auto& pictures = view_.stones[side];
        std::size_t used = 0;
        const auto put = [&](Vec2 at) {
            if (used == pictures.size()) return;
            if (SceneObject* stone = pictures[used++].get()) {
                stone->position = at;
                stone->setActive(true);
            }
        };
        for (ai::PointIndex p = 0; p < 24; ++p)
            if (position.stones[side] & ai::geometry::bit(p)) put(view_.points[p]);
        const std::size_t inHand = static_cast<unsigned char>(position.inHand[side]);
        for (std::size_t i = 0; i < inHand && i < view_.reserve[side].size(); ++i) put(view_.reserve[side][i]);
        for (std::size_t i = used; i < pictures.size(); ++i) show(pictures[i], false);
    }
}

void ReviewScreen::RenderTexts() {
    const std::size_t total = result_ ? result_->moves.size() : 0;
    const review::MoveReview* move = Move();
    if (SceneObject* label = view_.markText.get())
        label->visual.textStyle.color = move ? kMarkColours[static_cast<std::size_t>(move->mark)] : textColour_;
    if (!move) {
        setText(view_.moveText, "Start: " + std::to_string(total) + " moves to review");
        setText(view_.markText, "Tap Next to step through the match");
    } else {
        // Plies count from 1 with red first: ply 1 gives index 0, red, and ply 4 gives index 1,
        // blue.
        const char* side = kSideNames[static_cast<std::size_t>((move->ply - 1) % 2)];
        setText(view_.moveText,
                "Move " + std::to_string(move->ply) + " of " + std::to_string(total) + ": " + side + " " + move->move);
        std::string mark = capitalised(review::toString(move->mark));
        if (!move->better.empty())
            mark += better_ ? ": " + move->better + " was better, as shown" : ", better " + move->better;
        setText(view_.markText, mark);
    }
    setInteractable(view_.previous, step_ > 0);
    // Without a result the total is 0, which keeps Next disabled.
    setInteractable(view_.next, step_ < total);
    setInteractable(view_.better, move && !move->better.empty());
    // The caption names the view the next tap brings, not the one on display.
    if (Button* b = view_.better.get()) setText(&b->object(), better_ ? "Played" : "Better");
}

void ReviewScreen::RenderSummary() {
    for (std::size_t side = 0; side < kSides; ++side) {
        const review::SideSummary& summary = result_->sides[side];
        // Text 0 of a side holds the accuracy, so the count of mark m goes to text m + 1.
        setText(view_.summary[side][0], std::to_string(static_cast<int>(std::lround(summary.accuracy))) + " %");
        for (std::size_t m = 0; m < review::kMarks; ++m)
            setText(view_.summary[side][m + 1], std::to_string(summary.marks[m]));
    }
    if (!result_->turningMove) {
        setText(view_.turnedText, "No single move decided the match");
        return;
    }
    const review::MoveReview& turn = result_->moves[*result_->turningMove];
    const char* side = kSideNames[static_cast<std::size_t>((turn.ply - 1) % 2)];
    setText(view_.turnedText, "The match turned at move " + std::to_string(turn.ply) + ": " + side + " " + turn.move +
                                  ", where " + turn.better + " was better");
}

void ReviewScreen::update() {
    if (Computing() && done_.load()) Finish();
    // Asked again because Finish may just have run, after which the progress needs no more
    // updating.
    if (!Computing()) return;
    const std::size_t done = judged_.load(), total = moves_.size();
    // An empty match shows a full bar, which also avoids dividing by zero.
    if (Slider* bar = view_.progress.get())
        bar->setValueWithoutNotify(total == 0 ? 1.0F : static_cast<float>(done) / static_cast<float>(total));
    setText(view_.progressText, "Reviewing the match: move " + std::to_string(done) + " of " + std::to_string(total));
}

}  // namespace mill
