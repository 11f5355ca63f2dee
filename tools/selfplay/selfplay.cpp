/*
 * Plays one match between two computer sides and writes each move and the result to a stream.
 * playMatch owns the board and both players, and the brains work on these shared objects, so each
 * executed turn is what the next brain sees. Before each ply it tests whether the side to move has
 * lost and whether the cap is reached; after each ply DrawRules decides on a draw. Every ending
 * goes through finish, which prints the result line and passes the result on.
 */
#include "selfplay.h"

#include <bit>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <vector>

#include "ai/board_state.h"
#include "ai/master_player.h"
#include "ai/strategy.h"
#include "rules/game_board.h"
#include "rules/notation.h"
#include "rules/player.h"

namespace mill::selfplay {
namespace {

using rules::GameColor;
using rules::Player;

constexpr std::int32_t kStones = 9;

std::string sideName(const Player& side) { return side.getColor() == GameColor::WHITE ? "white" : "black"; }

Result::Outcome winOf(const Player& side) {
    return side.getColor() == GameColor::WHITE ? Result::Outcome::WhiteWins : Result::Outcome::BlackWins;
}

// Why `side`, to move, has lost, or none while it can play on.
std::optional<std::string> lossOf(const rules::GameBoard& board, const Player& side) {
    // Fewer than three stones lose only once none are left to set; in the placing phase a side
    // naturally has so few on the board.
    if (side.getSetCount() == 0 && std::popcount(board.stonesOf(side.getColor())) < 3)
        return sideName(side) + " has two stones";
    if (!board.movesPossible(side) || board.possibleMoves(side).empty()) return sideName(side) + " is blocked";
    return std::nullopt;
}

Result finish(std::ostream& out, Result result) {
    const char* outcome = result.outcome == Result::Outcome::WhiteWins   ? "white wins"
                          : result.outcome == Result::Outcome::BlackWins ? "black wins"
                                                                         : "draw";
    out << "Result: " << outcome << " (" << result.reason << ") after " << result.plies << " plies\n";
    return result;
}

// The brain of one side.
class Brain {
public:
    // The brains are deleted through pointers to this base, which needs a virtual destructor.
    virtual ~Brain() = default;
    // `earlier`: the keys of the match's positions before this one.
    virtual std::optional<rules::Move> move(std::span<const std::uint64_t> earlier) = 0;
};

class SearchBrain final : public Brain {
public:
    SearchBrain(const rules::GameBoard& board, const Player& side, int depth, std::uint64_t seed)
        : strategy_(board, side, ai::Strategy::kDefaultThreads, seed) {
        strategy_.setDepth(depth);
    }
    // The earlier positions are ignored, so this brain gets no knowledge of repetitions in the
    // match.
    std::optional<rules::Move> move(std::span<const std::uint64_t>) override { return strategy_.computeMove(); }

private:
    ai::Strategy strategy_;
};

class MasterBrain final : public Brain {
public:
    MasterBrain(const rules::GameBoard& board, const Player& side, const ai::EndgameTable* table)
        : board_(board), side_(side), master_(table) {}
    std::optional<rules::Move> move(std::span<const std::uint64_t> earlier) override {
        return master_.computeMove(board_, side_, earlier);
    }

private:
    // References, not copies: the board and the player must outlive the brain and show the current
    // position at each call.
    const rules::GameBoard& board_;
    const Player& side_;
    ai::MasterPlayer master_;
};

// A depth above 0 takes precedence over the level, and the player is then marked as HARDEST. The
// seed goes to the search brain only; the master player gets the table instead, which may be null.
std::unique_ptr<Brain> brainFor(const Contender& contender, const rules::GameBoard& board, Player& side,
                                const Options& options, std::uint64_t seed) {
    if (contender.depth == 0 && contender.level == rules::Difficulties::MASTER) {
        side.setHuman(false, rules::Difficulties::MASTER);
        return std::make_unique<MasterBrain>(board, side, options.table);
    }
    side.setHuman(false, contender.depth > 0 ? rules::Difficulties::HARDEST : contender.level);
    return std::make_unique<SearchBrain>(board, side, contender.depth, seed);
}

}  // namespace

std::string Contender::name() const {
    return depth > 0 ? "DEPTH" + std::to_string(depth) : std::string(rules::toString(level));
}

// Call once after each ply, since every call counts the position and the ply. A mill sets the
// quiet count back to 0, and the third appearance of a key is a draw even if the ply limit is
// reached at the same time. An empty text means play goes on.
std::string DrawRules::after(std::uint64_t positionKey, bool mill) {
    pliesWithoutMill_ = mill ? 0 : pliesWithoutMill_ + 1;
    if (++seen_[positionKey] >= 3) return "a position repeated three times";
    if (pliesWithoutMill_ >= kPliesWithoutMill) return std::to_string(kPliesWithoutMill) + " plies without a mill";
    return {};
}

Result playMatch(const Options& options, std::ostream& out) {
    rules::Mill9 board;
    Player white(GameColor::WHITE);
    Player black(GameColor::BLACK);
    white.setOtherPlayer(&black);
    black.setOtherPlayer(&white);
    white.setSetCount(kStones);
    black.setSetCount(kStones);
    // The brains are created after the board and players they refer to, and so are destroyed
    // before them. The two sides get different seeds, for example 7 and 8.
    const auto whiteBrain = brainFor(options.white, board, white, options, options.seed);
    const auto blackBrain = brainFor(options.black, board, black, options, options.seed + 1);
    // The opening has its own generator, so one seed gives the same random opening whichever
    // contenders play.
    std::mt19937_64 openingDraws(options.seed);

    out << "white " << options.white.name() << ", black " << options.black.name() << ", seed " << options.seed << "\n";
    DrawRules draws;
    // Starts with the opening position; from then on the last key is the position about to be
    // played.
    std::vector<std::uint64_t> keys{ai::BoardState::fromBoard(board, white).key};
    Player* side = &white;
    for (int ply = 0;; ++ply) {
        // Tested before the cap, so a side that has already lost at that point loses instead of
        // drawing. With a cap of 300, plies 0 to 299 are played and the draw is declared at 300.
        if (auto loss = lossOf(board, *side)) return finish(out, {winOf(*side->getOtherPlayer()), *loss, ply});
        if (ply >= options.maxPlies)
            return finish(out,
                          {Result::Outcome::Draw, "move cap of " + std::to_string(options.maxPlies) + " plies", ply});

        std::optional<rules::Move> move;
        if (ply < options.openingPlies) {
            const rules::MoveList moves = board.possibleMoves(*side);
            // The loss test above has ruled out an empty list, which keeps size() - 1 from
            // wrapping round.
            move = moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(openingDraws)];
        } else {
            // Leaves out the last key, the current position; on the first ply the span is
            // therefore empty.
            const std::span<const std::uint64_t> earlier(keys.data(), keys.size() - 1);
            move = (side == &white ? *whiteBrain : *blackBrain).move(earlier);
        }
        board.executeCompleteTurn(*move, *side);
        out << (ply + 1) << ". " << sideName(*side) << " " << rules::toNotation(*move) << "\n";
        side = side->getOtherPlayer();
        // Made after the switch, because the key is taken for the side that moves next.
        keys.push_back(ai::BoardState::fromBoard(board, *side).key);
        // A move that takes a stone counts as a mill here. The ply index starts at 0 and this ply
        // has been played, hence ply + 1.
        if (const std::string draw = draws.after(keys.back(), move->getKill() != nullptr); !draw.empty())
            return finish(out, {Result::Outcome::Draw, draw, ply + 1});
    }
}

}  // namespace mill::selfplay
