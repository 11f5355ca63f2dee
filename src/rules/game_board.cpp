// Construction, lookups, raw edits, mill geometry and rule execution.
#include "rules/game_board.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <string_view>
#include <utility>

#include "log/log.h"

namespace mill::rules {

using geometry::kNoPoint;
using geometry::PointIndex;
using geometry::PointSet;

namespace {

std::string name(GameColor color) { return std::string(toString(color)); }

// The colour's enum value is its index in stones_.
std::size_t slot(GameColor color) { return static_cast<std::size_t>(color); }

// Logs and throws, so code after a call to it, or to the helpers built on it, can rely on the
// check having passed.
[[noreturn]] void refuse(const std::string& message) {
    log::error(message);
    throw std::invalid_argument(message);
}

// The refusals of executeSetOrMovePhase: the move's text goes to the log first.
// Kept out of line so that the rule operations stay small.
[[noreturn, gnu::cold, gnu::noinline]] void refuseMove(const Move& move, std::string_view what, GameColor color,
                                                       GameColor at) {
    log::error(move.ToString());
    refuse("Player " + name(color) + std::string(what) + name(at));
}

[[noreturn, gnu::cold, gnu::noinline]] void refuseKill(GameColor color, GameColor at) {
    if (at == color) refuse("Trying to kill own piece of color: " + name(color));
    refuse("Player " + name(color) + " is trying to kill an empty field");
}

[[gnu::cold, gnu::noinline]] void logKillPhase(const Position* kill) {
    log::error("Executing kill phase =>" + (kill ? kill->ToString() : std::string()));
}

}  // namespace

// --- Construction

template <std::size_t... P>
std::array<GameBoardPosition, geometry::kPointCount> GameBoard::makePoints(std::index_sequence<P...>) {
    // Expands to one point per index in order, so that allValidPositions[P] lies at kCoords[P].
    // Each point is given the address of this board.
    return {GameBoardPosition(geometry::kCoords[P].x, geometry::kCoords[P].y, this)...};
}

GameBoard::GameBoard() : allValidPositions(makePoints(std::make_index_sequence<geometry::kPointCount>{})) {
    // The board is held twice, as a colour per point in colors_ and as a set of points per colour
    // in stones_. The two must agree, so later changes to single points go through setColorOf().
    colors_.fill(GameColor::NOTHING);
    // The extra entry for "no point" lets a colour lookup outside the board answer INVALID without
    // a branch.
    colors_[kNoPoint] = GameColor::INVALID;
    stones_[slot(GameColor::NOTHING)] = geometry::kAllPoints;
}

// Replaces each marked cell of field with a pointer to its point. Cells are visited row by row, so
// kCoords must list the points in that same order; the asserts check this in debug builds.
void GameBoard::initGameBoardPositions() {
    std::size_t next = 0;
    for (std::int32_t y = 0; y < LENGTH; ++y) {
        for (std::int32_t x = 0; x < LENGTH; ++x) {
            auto& cell = field[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (cell == I) continue;
            GameBoardPosition& point = allValidPositions.at(next++);
            assert(point.getX() == x && point.getY() == y);
            point.setColor(GameColor::NOTHING);
            cell = &point;
        }
    }
    assert(next == geometry::kPointCount);
}

// Takes over the stones only: the counters for the draw rule and their history are not copied
// here.
void GameBoard::initGameBoardPositionsFrom(const GameBoard& other) {
    colors_ = other.colors_;
    stones_ = other.stones_;
}

Mill9::Mill9() { initField(); }

// The field and the links between points are built afresh first, because their pointers must lead
// to this board's own points and not to those of the other board.
Mill9::Mill9(const GameBoard& other) : Mill9() { initGameBoardPositionsFrom(other); }

std::unique_ptr<GameBoard> Mill9::getCopy() const { return std::make_unique<Mill9>(*this); }

void Mill9::initField() {
    static constexpr std::array<std::string_view, LENGTH> kLayout{
        "N..N..N", ".N.N.N.", "..NNN..", "NNN.NNN", "..NNN..", ".N.N.N.", "N..N..N",
    };
    // At this stage the address of N only marks a cell that has a point; initGameBoardPositions()
    // puts the real pointers in.
    for (std::size_t y = 0; y < field.size(); ++y)
        for (std::size_t x = 0; x < field[y].size(); ++x) field[y][x] = kLayout[y][x] == 'N' ? &N : I;
    initGameBoardPositions();
    // Links each point of a line to the next one. The horizontal lines come first in kLineCoords,
    // so the index alone tells whether the link goes right or down.
    for (std::size_t l = 0; l < geometry::kLineCoords.size(); ++l) {
        const auto& line = geometry::kLineCoords[l];
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            GameBoardPosition* from = getGameBoardPosAt(line[k].x, line[k].y);
            GameBoardPosition* to = getGameBoardPosAt(line[k + 1].x, line[k + 1].y);
            if (l < geometry::kHorizontalLines)
                from->connectRight(to);
            else
                from->connectDown(to);
        }
    }
}

// --- Lookups

const GameBoardPosition* GameBoard::getGameBoardPosAt(std::int32_t x, std::int32_t y) const {
    const PointIndex point = geometry::indexAt(x, y);
    return point == kNoPoint ? nullptr : &allValidPositions[point];
}

GameBoardPosition* GameBoard::getGameBoardPosAt(std::int32_t x, std::int32_t y) {
    // The const overload does the lookup. Casting const away is allowed because this overload is
    // called on a board that is not const.
    return const_cast<GameBoardPosition*>(std::as_const(*this).getGameBoardPosAt(x, y));
}

const GameBoardPosition* GameBoard::getGameBoardPosAt(const Position* pos) const {
    const PointIndex point = indexOf(pos);
    return point == kNoPoint ? nullptr : &allValidPositions[point];
}

GameBoardPosition* GameBoard::getGameBoardPosAt(const Position* pos) {
    return const_cast<GameBoardPosition*>(std::as_const(*this).getGameBoardPosAt(pos));
}

// Both cases throw the same exception type; they differ in the text and in the log level, error
// for a lookup and info for a colour query.
void GameBoard::missingPosition(bool lookup) {
    const std::string message =
        lookup ? "Error: getGameBoardPositionAt: Position was null!" : "Error: getColorAt: Position was null!";
    if (lookup)
        log::error(message);
    else
        log::info(message);
    throw NullPositionError(message);
}

// Coordinates without a point map to kNoPoint, whose entry is INVALID.
GameColor GameBoard::getColorAt(std::int32_t x, std::int32_t y) const { return colors_[geometry::indexAt(x, y)]; }

std::vector<const GameBoardPosition*> GameBoard::getPositions(GameColor color) const {
    std::vector<const GameBoardPosition*> points;
    // Each step takes the lowest point and then clears its bit: from binary 10100 come point 2 and
    // then point 4, so the result is in rising index order.
    for (PointSet set = stonesOf(color); set != 0; set &= set - 1)
        points.push_back(&allValidPositions[static_cast<std::size_t>(std::countr_zero(set))]);
    return points;
}

std::int32_t GameBoard::nEmptyNeighbors(const Position* pos) const {
    const PointIndex point = indexOf(pos);
    if (point == kNoPoint) return 0;
    return geometry::countPoints(geometry::kNeighborSets[point] & stonesOf(GameColor::NOTHING));
}

// --- Raw edits

void GameBoard::setColorOf(PointIndex point, GameColor color) {
    if (point == kNoPoint) return;
    const PointSet mask = geometry::bit(point);
    // The old colour's bit is cleared before the new one is set. In the opposite order, setting a
    // point to the colour it already has would drop it from the set. colors_ changes last because
    // the old colour is read from it here.
    stones_[slot(colors_[point])] &= ~mask;
    stones_[slot(color)] |= mask;
    colors_[point] = color;
}

// The raw edits check no rule and touch neither the stones in hand nor remisCount;
// executeCompleteTurn() is the way to play a turn by the rules.
void GameBoard::makeSetMove(const Position* dest, GameColor color) { setColorOf(indexOf(dest), color); }

void GameBoard::makeMove(const Position* src, const Position* dest, GameColor color) {
    setColorOf(indexOf(src), GameColor::NOTHING);
    setColorOf(indexOf(dest), color);
}

void GameBoard::makeKillMove(const Position* dest) { setColorOf(indexOf(dest), GameColor::NOTHING); }

// --- Mill geometry

std::optional<Line> GameBoard::getMillOrPartialMill(const Position* p, GameColor color, bool partial) const {
    const GameBoardPosition* point = getGameBoardPosAt(p);
    if (point == nullptr) return std::nullopt;
    if (auto line = getMillWithPosInMiddle(*point, color, partial)) return line;
    return getMillWithPosAtCorner(*point, color, partial);
}

std::optional<Line> GameBoard::getMill(const Position* p, GameColor color) const {
    return getMillOrPartialMill(p, color, false);
}

std::optional<Line> GameBoard::getPotentialMill(const Position* p, GameColor color) const {
    return getMillOrPartialMill(p, color, true);
}

bool GameBoard::isInMill(const Position* p, GameColor color) const {
    const PointIndex point = indexOf(p);
    return point != kNoPoint && geometry::closesMill(point, stonesOf(color));
}

std::optional<Line> GameBoard::getMillWithPosInMiddle(const GameBoardPosition& middlePos, GameColor color,
                                                      bool partial) const {
    for (const GameBoardPosition* n : middlePos.getNeighbors()) {
        if (n == nullptr) continue;
        // A neighbour without a counterpart on the other side means that this point is an end of
        // that line, which is left to getMillWithPosAtCorner().
        const GameBoardPosition* opposite = middlePos.getOpposite(n);
        if (opposite == nullptr) continue;
        if (belongTo(n, opposite, color, partial)) return Line{n, &middlePos, opposite};
    }
    return std::nullopt;
}

std::optional<Line> GameBoard::getMillWithPosAtCorner(const GameBoardPosition& cornerPos, GameColor color,
                                                      bool partial) const {
    for (const GameBoardPosition* n : cornerPos.getNeighbors()) {
        if (n == nullptr) continue;
        // Looks one step beyond the neighbour in the same direction. There is none when the
        // neighbour is itself the end of the line.
        const GameBoardPosition* far = n->getOpposite(&cornerPos);
        if (far == nullptr) continue;
        if (belongTo(far, n, color, partial)) return Line{far, n, &cornerPos};
    }
    return std::nullopt;
}

bool GameBoard::belongTo(const Position* p1, const Position* p2, GameColor color, bool partial) const {
    return partial ? oneBelongsToPlayerOtherToNobody(p1, p2, color) : bothBelongTo(p1, p2, color);
}

bool GameBoard::bothBelongTo(const Position* p1, const Position* p2, GameColor color) const {
    return getColorAt(p1) == color && getColorAt(p2) == color;
}

// Two stones of the colour, two empty points or a stone of the other side all fail: one more stone
// must be able to complete the line.
bool GameBoard::oneBelongsToPlayerOtherToNobody(const Position* p1, const Position* p2, GameColor color) const {
    const GameColor c1 = getColorAt(p1);
    const GameColor c2 = getColorAt(p2);
    return (c1 == color && c2 == GameColor::NOTHING) || (c2 == color && c1 == GameColor::NOTHING);
}

std::int32_t GameBoard::isInNPotentialMills(const Position* p, GameColor color) const {
    const PointIndex point = indexOf(p);
    if (point == kNoPoint) return 0;
    // A potential mill: of the other two points one holds `color`, the other is empty.
    const PointSet own = stonesOf(color);
    const PointSet empty = stonesOf(GameColor::NOTHING);
    std::int32_t count = 0;
    // The set holds the other two points of one line, and a point has just one colour, so a hit in
    // both sets means one of each. With mates 3 and 7, a stone on 3 and an empty 7 count once.
    for (PointSet mates : geometry::kLineMates[point])
        if ((mates & own) != 0 && (mates & empty) != 0) ++count;
    return count;
}

// --- Rule execution

void GameBoard::executeSetOrMovePhase(const Move& move, Player& player) {
    // Counts every set or move towards the draw; a removal puts it back to 0 in
    // executeKillPhase().
    ++remisCount;
    const GameColor color = player.getColor();
    const GameColor atDest = getColorAt(move.getDest());
    // While stones are in hand the turn is a set, and the move's source is not read.
    if (player.getSetCount() > 0) {
        if (atDest != GameColor::NOTHING)
            refuseMove(move, " is trying to set to an occupied field by: ", color, atDest);
        setColorOf(move.getDest()->pointIndex(), color);
        player.setSetCount(player.getSetCount() - 1);
        return;
    }
    if (atDest != GameColor::NOTHING) refuseMove(move, " is trying to move to an occupied field by: ", color, atDest);
    const GameColor atSrc = getColorAt(move.getSrc());
    // INVALID covers a source that is not a point of the board. Both fields are checked before
    // either is changed, so a refused move leaves the stones as they were.
    if (atSrc == GameColor::NOTHING || atSrc == GameColor::INVALID)
        refuseMove(move, " is trying to move from an empty field, which is: ", color, atSrc);
    setColorOf(move.getSrc()->pointIndex(), GameColor::NOTHING);
    setColorOf(move.getDest()->pointIndex(), color);
}

void GameBoard::executeKillPhase(const Move& move, const Player& player, bool showlog) {
    const Position* kill = move.getKill();
    if (showlog) logKillPhase(kill);
    if (kill == nullptr) return;
    // The older saved count goes to the history before it is overwritten. With 4 saved and a count
    // of 13, the history gets 4, the saved count becomes 13 and the count 0.
    pushRemisHistory(remisCountBeforeKill);
    remisCountBeforeKill = remisCount;
    remisCount = 0;
    const GameColor color = player.getColor();
    const GameColor atKill = getColorAt(kill);
    if (atKill == color || atKill == GameColor::NOTHING) refuseKill(color, atKill);
    setColorOf(kill->pointIndex(), GameColor::NOTHING);
}

// The set or move has to come first, because the removal saves the count which that phase has just
// raised.
void GameBoard::executeCompleteTurn(const Move& move, Player& player) {
    executeSetOrMovePhase(move, player);
    executeKillPhase(move, player, false);
}

// Undoes executeCompleteTurn() and needs the same move and player, with the latest turn taken back
// first, since the saved counts come off a stack.
void GameBoard::reverseCompleteTurn(const Move& move, Player& player) {
    --remisCount;
    // A move with only a destination was a set, so the stone goes back to the hand. Otherwise the
    // stone travels from destination to source.
    if (move.getSrc() == nullptr && move.getDest() != nullptr) {
        setColorOf(move.getDest()->pointIndex(), GameColor::NOTHING);
        player.setSetCount(player.getSetCount() + 1);
    } else {
        makeMove(move.getDest(), move.getSrc(), player.getColor());
    }
    if (const Position* kill = move.getKill()) {
        // The removal had reset the count taken after the set or move.
        remisCount = remisCountBeforeKill - 1;
        // Continuing the example of 13 saved and 4 in the history: the count returns to 12, its
        // value before the turn, and 4 is the saved count again.
        remisCountBeforeKill = popRemisHistory();
        // Only the other side's stones are removed, so the stone comes back in the opponent's
        // colour.
        setColorOf(kill->pointIndex(), opponentColor(player));
    }
}

void GameBoard::pushRemisHistory(std::int32_t value) {
    if (remisHistorySize_ == kRemisHistory) {
        // Only the latest removals can still be taken back exactly; forget the oldest.
        std::copy(remisHistory_.begin() + 1, remisHistory_.end(), remisHistory_.begin());
        --remisHistorySize_;
    }
    remisHistory_[remisHistorySize_++] = value;
}

// An empty history gives 0, which is also what stands in for entries that were pushed out.
std::int32_t GameBoard::popRemisHistory() { return remisHistorySize_ == 0 ? 0 : remisHistory_[--remisHistorySize_]; }

// Taking back a removal depends on the link between the players; without it the colour of the
// stone is unknown, so this throws rather than guesses.
GameColor GameBoard::opponentColor(const Player& player) const {
    const Player* other = player.getOtherPlayer();
    if (other == nullptr) {
        const std::string message = player.ToString() + " has no other player";
        log::error(message);
        throw std::logic_error(message);
    }
    return other->getColor();
}

void GameBoard::viewAllPosition() const {
    for (std::size_t y = 0; y < field.size(); ++y) {
        for (std::size_t x = 0; x < field[y].size(); ++x) {
            const GameBoardPosition* point = field[y][x];
            if (point == I || point->getColor() == GameColor::NOTHING) continue;
            // The first number is the row y and the second the column x, the reverse of the order
            // used by getGameBoardPosAt().
            log::info("i=> " + std::to_string(y) + "----- j=> " + std::to_string(x));
            log::info(point->ToString() + " Color=>" + name(point->getColor()));
        }
    }
}

// The state is judged for the side about to move, so both WON results mean that toMove has lost.
// They are tested before the draw, so a loss on the turn that reaches REMISMAX still counts as a
// loss. Fewer than three stones lose only once none are left in hand, as the opening would
// otherwise end at once.
GameBoard::GameState GameBoard::getGameState(const Player& toMove) const {
    if (toMove.getSetCount() == 0 && geometry::countPoints(stonesOf(toMove.getColor())) < 3)
        return GameState::WON_KILLED_ALL;
    if (!movesPossible(toMove)) return GameState::WON_NO_MOVES;
    if (remisCount >= REMISMAX) return GameState::REMIS;
    return GameState::RUNNING;
}

}  // namespace mill::rules
