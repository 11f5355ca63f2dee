/*
 * Finds a turn by searching one ply deeper per round; negamax scores each position from its side
 * to move and quiesce follows removals at the leaves. search sets the deadline, stop flag and path
 * first, and the recursion then pushes and pops keys on path_ in step with the turns it plays.
 * Slots, killers and history carry over between rounds and searches until clear, so later rounds
 * are better ordered. Once stopped_ is set, returned scores mean nothing and callers drop them.
 */
#include "ai/master_search.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace mill::ai {

namespace {

// A nearer end must score further from zero: a win of level 3 met at ply 2 gives 1000000 - 2 - 1 -
// 3 = 999994, the same win two plies later 999992.
int tableScore(EndgameTable::Entry entry, int ply) {
    const int mate = MasterSearch::kWin - ply - 1 - entry.level;
    return entry.value == EndgameTable::Value::Win ? mate : entry.value == EndgameTable::Value::Loss ? -mate : 0;
}

// Win scores count plies from the root; the table keeps them from the node.
int toSlot(int score, int ply) {
    // A win scored 999993 at ply 4 ends three plies on, so 999997 is stored; fromSlot at ply 2
    // turns that into 999995. Without the shift, a position reached at another ply would report
    // the wrong distance.
    if (score > MasterSearch::kWinThreshold) return score + ply;
    if (score < -MasterSearch::kWinThreshold) return score - ply;
    return score;
}

int fromSlot(int score, int ply) {
    if (score > MasterSearch::kWinThreshold) return score - ply;
    if (score < -MasterSearch::kWinThreshold) return score + ply;
    return score;
}

}  // namespace

MasterSearch::MasterSearch(const EndgameTable* table, const Weights& weights, int tableBits)
    : table_(table),
      weights_(weights),
      slots_(std::size_t{1} << tableBits),
      mask_((std::uint64_t{1} << tableBits) - 1),
      lists_(kMaxPly + 1) {}

void MasterSearch::clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    killers_ = {};
    history_ = {};
}

SearchResult MasterSearch::search(const BoardState& root, const SearchLimits& limits,
                                  std::span<const std::uint64_t> earlier) {
    const auto start = std::chrono::steady_clock::now();
    deadline_ = start + limits.budget;
    stop_ = limits.stop;
    stopped_ = false;
    nodes_ = 0;
    path_.assign(earlier.begin(), earlier.end());
    for (auto& side : history_)
        for (auto& from : side)
            for (int& h : from) h /= 8;

    SearchResult result;
    TurnList turns;
    generateTurns(root, turns);
    if (turns.size == 0) return result;
    result.best = turns[0];
    if (table_ != nullptr && table_->covers(root)) {
        result.best = table_->bestTurn(root);
        result.score = tableScore(table_->afterTurn(root, *result.best), 0);
        return result;
    }
    if (turns.size == 1) return result;

    std::array<int, kMaxTurns> scores{};
    Turn best = turns[0];
    for (int depth = 1; depth <= limits.maxDepth; ++depth) {
        if (stopRequested()) break;
        order(root, turns, scores, best, 0);
        // One below the worst possible score, so the first turn finished always raises alpha, even
        // when it loses.
        int alpha = -kWin - 1;
        const int beta = kWin + 1;
        Turn iterationBest = turns[0];
        path_.push_back(root.key);
        for (std::size_t i = 0; i < turns.size; ++i) {
            const BoardState next = play(root, turns[i]);
            int score;
            if (i == 0) {
                score = -negamax(next, depth - 1, -beta, -alpha, 1);
            } else {
                // Later turns only have to prove they are no better than alpha, which a window of
                // width one does cheaply; one that beats it is searched again for its true score.
                score = -negamax(next, depth - 1, -alpha - 1, -alpha, 1);
                if (!stopped_ && score > alpha) score = -negamax(next, depth - 1, -beta, -alpha, 1);
            }
            if (stopped_) break;
            if (score > alpha) {
                alpha = score;
                iterationBest = turns[i];
            }
        }
        path_.pop_back();
        // The earlier best is searched first; once it is finished, a move that
        // beat it before time ran out was searched in full and is kept.
        if (stopped_) {
            if (alpha > -kWin - 1) {
                best = iterationBest;
                result.score = alpha;
            }
            break;
        }
        best = iterationBest;
        result.score = alpha;
        result.depth = depth;
        result.msToDepth.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (std::abs(alpha) > kWinThreshold) break;
        if (std::chrono::steady_clock::now() - start > limits.budget * 2 / 5) break;
    }
    result.best = best;
    result.nodes = nodes_;
    return result;
}

bool MasterSearch::stopRequested() const {
    return (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) ||
           std::chrono::steady_clock::now() >= deadline_;
}

bool MasterSearch::outOfTime() {
    if ((nodes_ & 1023) == 0 && stopRequested()) stopped_ = true;
    return stopped_;
}

bool MasterSearch::repeated(std::uint64_t key) const {
    // The position being tested is not on the path yet, so the last key is its parent's; steps of
    // two visit only positions with the same side to move. This needs the earlier keys to run up
    // to the position just before the root.
    for (std::size_t i = path_.size(); i >= 2;) {
        i -= 2;
        if (path_[i] == key) return true;
    }
    return false;
}

int MasterSearch::negamax(const BoardState& state, int depth, int alpha, int beta, int ply) {
    ++nodes_;
    if (outOfTime()) return 0;
    if (!hasTurn(state)) return -(kWin - ply);
    // Repetition is tested before the table and the slots, whose scores know nothing of the path.
    if (state.settingDone() && repeated(state.key)) return 0;
    if (table_ != nullptr && table_->covers(state)) return tableScore(table_->probe(state), ply);
    // The ply limit leaves room for the quiescence plies: from ply 124 they reach 128 at most, and
    // lists_ holds 129 lists.
    if (depth <= 0 || ply >= kMaxPly - kQuiescencePlies) return quiesce(state, alpha, beta, ply, kQuiescencePlies);

    Slot& slot = slots_[state.key & mask_];
    Turn first;
    if (slot.key == state.key) {
        // Even a result from too shallow a search supplies the turn to try first; its score counts
        // only if it was searched at least as deep as asked.
        first = slot.move;
        if (slot.depth >= depth) {
            const int score = fromSlot(slot.score, ply);
            if (slot.bound == kExact || (slot.bound == kLower && score >= beta) ||
                (slot.bound == kUpper && score <= alpha))
                return score;
        }
    }

    TurnList& turns = lists_[static_cast<std::size_t>(ply)];
    generateTurns(state, turns);
    std::array<int, kMaxTurns> scores;
    order(state, turns, scores, first, ply);

    const int alphaBefore = alpha;
    int bestScore = -kWin - 1;
    Turn best = turns[0];
    path_.push_back(state.key);
    for (std::size_t i = 0; i < turns.size; ++i) {
        const BoardState next = play(state, turns[i]);
        int score;
        if (i == 0) {
            score = -negamax(next, depth - 1, -beta, -alpha, ply + 1);
        } else {
            score = -negamax(next, depth - 1, -alpha - 1, -alpha, ply + 1);
            // In a window of width one no whole number lies strictly between alpha and beta, so
            // only nodes with a wider window search again.
            if (score > alpha && score < beta) score = -negamax(next, depth - 1, -beta, -alpha, ply + 1);
        }
        if (stopped_) break;
        if (score > bestScore) {
            bestScore = score;
            best = turns[i];
        }
        if (score > alpha) alpha = score;
        if (alpha >= beta) {
            remember(turns[i], ply);
            history_[state.side][turns[i].from][turns[i].to] += depth * depth;
            break;
        }
    }
    path_.pop_back();
    // The path is already restored here, and an unfinished best score must not reach the slot.
    if (stopped_) return 0;

    slot.key = state.key;
    slot.move = best;
    slot.depth = static_cast<std::int8_t>(depth);
    slot.score = toSlot(bestScore, ply);
    // With a window of 10 to 50, a best of 60 is a lower bound because the remaining turns were
    // cut off, 30 is exact, and 5 is an upper bound.
    slot.bound = bestScore >= beta ? kLower : bestScore > alphaBefore ? kExact : kUpper;
    return bestScore;
}

int MasterSearch::quiesce(const BoardState& state, int alpha, int beta, int ply, int pliesLeft) {
    int best = evaluate(state, weights_);
    if (best >= beta || pliesLeft == 0) return best;
    alpha = std::max(alpha, best);
    TurnList& turns = lists_[static_cast<std::size_t>(ply)];
    generateTurns(state, turns);
    // Removals come first; the position is quiet once none is left.
    for (std::size_t i = 0; i < turns.size && turns[i].isRemoval(); ++i) {
        const BoardState next = play(state, turns[i]);
        ++nodes_;
        // An opponent without a turn has lost one ply on, hence the same score negamax would give:
        // kWin - (ply + 1).
        const int score = hasTurn(next) ? -quiesce(next, -beta, -alpha, ply + 1, pliesLeft - 1) : kWin - ply - 1;
        if (score > best) best = score;
        if (best > alpha) alpha = best;
        if (alpha >= beta) break;
    }
    return best;
}

void MasterSearch::remember(Turn best, int ply) {
    if (best.isRemoval()) return;  // removals are ordered early anyway
    auto& killers = killers_[static_cast<std::size_t>(ply)];
    if (killers[0] == best) return;
    killers[1] = killers[0];
    killers[0] = best;
}

void MasterSearch::order(const BoardState& state, TurnList& turns, std::array<int, kMaxTurns>& scores, Turn first,
                         int ply) const {
    const auto& killers = killers_[static_cast<std::size_t>(std::min(ply, kMaxPly - 1))];
    for (std::size_t i = 0; i < turns.size; ++i) {
        const Turn& t = turns[i];
        // The default for quiet turns; the cases below replace it with fixed bands: the given
        // first turn, then removals, with stones outside a mill ahead, then the two killers.
        int s = history_[state.side][t.from][t.to];
        if (t == first)
            s = 1 << 30;
        else if (t.isRemoval())
            s = (1 << 28) + (geometry::closesMill(t.kill, state.theirs()) ? 0 : 1000);
        else if (t == killers[0])
            s = 1 << 27;
        else if (t == killers[1])
            s = (1 << 27) - 1;
        scores[i] = s;
    }
    // Insertion sort, highest first: lists are short and mostly ordered already.
    for (std::size_t i = 1; i < turns.size; ++i) {
        const Turn t = turns[i];
        const int s = scores[i];
        std::size_t j = i;
        for (; j > 0 && scores[j - 1] < s; --j) {
            turns[j] = turns[j - 1];
            scores[j] = scores[j - 1];
        }
        turns[j] = t;
        scores[j] = s;
    }
}

}  // namespace mill::ai
