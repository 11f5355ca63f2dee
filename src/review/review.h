// The review of a finished match: every move marked by how much it lost
// against the Master level's judgement (best, good, inaccuracy, mistake,
// blunder), with the better move where there was one, and a summary per side
// (accuracy, the count of each mark, the move where the match turned).
// Built on the rules and the strong search only, for the console tool and a
// screen alike; a review runs on the caller's thread and reports its progress.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ai/board_state.h"
#include "ai/endgame_table.h"

namespace mill::review {

enum class Mark { Best, Good, Inaccuracy, Mistake, Blunder };
inline constexpr std::size_t kMarks = 5;
// "best", "good", "inaccuracy", "mistake", "blunder".
std::string_view toString(Mark mark);
// The mark of a move that lost `loss` hundredths of a stone against the best one.
Mark markFor(int loss);

struct MoveReview {
    int ply;  // 1 for white's first move
    std::string move;
    Mark mark;
    // The best move, empty when the move played was it.
    std::string better;
    // Hundredths of a stone lost against the best move (win scores capped at 30 stones).
    int loss;
    // The judgement of the position after the move, from white's side.
    int scoreAfter;
};

struct SideSummary {
    // 100 for a side whose every move was the best.
    double accuracy = 100.0;
    std::array<int, kMarks> marks{};
};

struct MatchReview {
    std::vector<MoveReview> moves;
    // White, black.
    std::array<SideSummary, 2> sides;
    // The move that cost the most, when it cost at least a mistake's worth.
    std::optional<std::size_t> turningMove;
};

// A move that the rules do not allow where it was played (or after the match ended).
class IllegalMove : public std::runtime_error {
public:
    IllegalMove(int ply, std::string move);
    int ply() const { return ply_; }
    const std::string& move() const { return move_; }

private:
    int ply_;
    std::string move_;
};

struct ReviewOptions {
    // Time and depth for judging one position (three searches a move at most),
    // so that a match of 60 plies takes about 5 s on one core.
    std::chrono::milliseconds timePerSearch{25};
    int depth = 12;
    // Perfect knowledge of the endings with few stones; may be null.
    const ai::EndgameTable* table = nullptr;
    // Raised from outside to end the review now; the moves judged so far are returned.
    const std::atomic<bool>* stop = nullptr;
};

// The moves of `text` in the move list's notation, separated by white space.
std::vector<std::string> splitMoves(std::string_view text);
// The turn written `text` (lower case) in `state`, none when it is not legal there.
std::optional<ai::Turn> findTurn(const ai::BoardState& state, std::string_view text);
// The positions of the match of `moves` from the empty board: the start, then the one after each move.
// Throws IllegalMove.
std::vector<ai::BoardState> replay(const std::vector<std::string>& moves);
// Reviews the match of `moves` from the empty board; `progress`(done, total)
// after each move. Throws IllegalMove.
MatchReview reviewMatch(const std::vector<std::string>& moves, const ReviewOptions& options = {},
                        const std::function<void(std::size_t, std::size_t)>& progress = {});
// The review as text: "PLY MOVE MARK[ better BEST]" a move, then the summary.
std::string formatReview(const MatchReview& review);

}  // namespace mill::review
