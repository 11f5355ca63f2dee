// The board: points on the 7 x 7 grid, colours, mill geometry, guarded
// execution and exact take-back of moves, and move generation.
//
// Sections: construction and lookups; raw edits; mill geometry; rule
// execution; move generation.
//
// Colours live in per-point arrays plus one PointSet per colour, so the mill
// and mobility questions of move generation are a few bit operations; the
// object API (points, neighbours, lines) sits on top and gives the same
// answers. Nothing here allocates except getPositions and getCopy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rules/geometry.h"
#include "rules/move.h"
#include "rules/player.h"
#include "rules/position.h"
#include "rules/types.h"

namespace mill::rules {

// A line of three points, as returned by the mill queries.
using Line = std::array<const GameBoardPosition*, 3>;

class GameBoard {
public:
    static constexpr std::int32_t LENGTH = geometry::kLength;
    // Draw limit of remisCount.
    static constexpr std::int32_t REMISMAX = 40;
    // Layout markers: N stands where a point is, I (null) where none is.
    static inline GameBoardPosition N{0, 0};
    static constexpr GameBoardPosition* I = nullptr;

    enum class GameState : std::uint8_t { RUNNING = 0, REMIS = 1, WON_NO_MOVES = 2, WON_KILLED_ALL = 3 };

    virtual ~GameBoard() = default;
    GameBoard(const GameBoard&) = delete;
    GameBoard& operator=(const GameBoard&) = delete;

    // An independent board of the same kind with the same colours; counters start at 0.
    virtual std::unique_ptr<GameBoard> getCopy() const = 0;

    // Set and move phases carried out since the last removal.
    std::int32_t remisCount = 0;
    // The value remisCount had when the last removal reset it.
    std::int32_t remisCountBeforeKill = 0;

    // --- Lookups. Coordinates outside the grid act as cells without a point.

    // The point at (x, y), or null where no point stands.
    GameBoardPosition* getGameBoardPosAt(std::int32_t x, std::int32_t y);
    const GameBoardPosition* getGameBoardPosAt(std::int32_t x, std::int32_t y) const;
    // The point at pos's coordinates; null pos logs and throws NullPositionError.
    GameBoardPosition* getGameBoardPosAt(const Position* pos);
    const GameBoardPosition* getGameBoardPosAt(const Position* pos) const;
    // INVALID where no point stands, otherwise the point's colour.
    GameColor getColorAt(std::int32_t x, std::int32_t y) const;
    // The same for pos; null pos logs (information level) and throws NullPositionError.
    GameColor getColorAt(const Position* pos) const {
        if (pos == nullptr) [[unlikely]]
            missingPosition(false);
        return colors_[pos->pointIndex()];
    }
    // The points holding `color`, in board order.
    std::vector<const GameBoardPosition*> getPositions(GameColor color) const;
    // All 24 points in board order (the board's own points).
    std::span<const GameBoardPosition, geometry::kPointCount> getAllValidPositions() const { return allValidPositions; }
    // How many neighbours of the point at pos exist and are empty (0..4).
    std::int32_t nEmptyNeighbors(const Position* pos) const;

    // The colours as bits and by board index.
    geometry::PointSet stonesOf(GameColor color) const { return stones_[static_cast<std::size_t>(color)]; }
    GameColor colorOf(geometry::PointIndex point) const { return colors_[point]; }

    // --- Raw edits, no rule checks (a cell without a point is left alone).

    // The point at dest gets `color`.
    void makeSetMove(const Position* dest, GameColor color);
    // src becomes NOTHING, then dest gets `color`.
    void makeMove(const Position* src, const Position* dest, GameColor color);
    // The point at dest becomes NOTHING.
    void makeKillMove(const Position* dest);

    // --- Mill geometry. The colour on the queried point itself is never examined.

    // A line through p whose other two points are `color` (partial false) or one
    // `color` and one empty (partial true); middle position first, then corner.
    std::optional<Line> getMillOrPartialMill(const Position* p, GameColor color, bool partial) const;
    std::optional<Line> getMill(const Position* p, GameColor color) const;
    std::optional<Line> getPotentialMill(const Position* p, GameColor color) const;
    // Whether getMill finds a line.
    bool isInMill(const Position* p, GameColor color) const;
    // A line [n, middlePos, opposite] trying neighbours left, right, up, down.
    std::optional<Line> getMillWithPosInMiddle(const GameBoardPosition& middlePos, GameColor color, bool partial) const;
    // A line [far, n, cornerPos] trying neighbours left, right, up, down.
    std::optional<Line> getMillWithPosAtCorner(const GameBoardPosition& cornerPos, GameColor color, bool partial) const;
    // bothBelongTo when partial is false, oneBelongsToPlayerOtherToNobody when true.
    bool belongTo(const Position* p1, const Position* p2, GameColor color, bool partial) const;
    bool bothBelongTo(const Position* p1, const Position* p2, GameColor color) const;
    bool oneBelongsToPlayerOtherToNobody(const Position* p1, const Position* p2, GameColor color) const;
    // How many potential mills of `color` pass through p: 0, 1 or 2.
    std::int32_t isInNPotentialMills(const Position* p, GameColor color) const;

    // --- Rule execution. Refusals log their message and throw std::invalid_argument.

    // Sets on dest while the player has stones to set, otherwise moves src to dest.
    void executeSetOrMovePhase(const Move& move, Player& player);
    // Removes the stone at kill, if the move has one; logs "Executing kill phase =>" when showlog.
    void executeKillPhase(const Move& move, const Player& player, bool showlog);
    // executeSetOrMovePhase, then executeKillPhase without log.
    void executeCompleteTurn(const Move& move, Player& player);
    // Takes back a complete turn of `player`, turns in the reverse order of play:
    // colours, the set count and both counters are as before the turn.
    void reverseCompleteTurn(const Move& move, Player& player);
    // Writes the occupied points to the log (diagnostics).
    void viewAllPosition() const;
    // The state with `toMove` to play: WON_KILLED_ALL when it has set all its
    // stones and has fewer than three left, WON_NO_MOVES when it cannot move
    // (both won by the other side), REMIS when remisCount has reached REMISMAX,
    // otherwise RUNNING. The playing screen applies its own end rules; this
    // serves tools that play whole games on the board.
    GameState getGameState(const Player& toMove) const;

    // --- Move generation. None of these changes the board or the players.

    // Every legal move of `player`: removal moves first (latest created first), then the others in generation order.
    MoveList possibleMoves(const Player& player) const;
    // The same into a reused list (cleared first).
    void possibleMoves(const Player& player, MoveList& moves) const;
    // How many moves possibleMoves lists, counted from the colours without listing them.
    std::size_t countPossibleMoves(const Player& player) const;
    // Set candidates: every empty point in board order.
    void addSetMoves(MoveList& moves, const Player& player) const;
    // Slide candidates: the player's stones in board order, each up, down, right, left.
    void addnonJumpMoves(MoveList& moves, const Player& player) const;
    // Jump candidates: empty points in board order, each with the player's stones in board order.
    void addJumpMoves(MoveList& moves, const Player& player) const;
    // Adds `move` at the back, or, when it closes a mill, its removal variants at the front.
    void addpossibleKillstoMove(MoveList& possibleMovessoFar, const Move& move, const Player& player) const;
    // The slide from the point at p to its upper (lower, right, left) neighbour when that is empty.
    std::optional<Move> moveUp(const Position* p) const;
    std::optional<Move> moveDown(const Position* p) const;
    std::optional<Move> moveRight(const Position* p) const;
    std::optional<Move> moveLeft(const Position* p) const;
    // Whether `player` has at least one move.
    bool movesPossible(const Player& player) const;
    // Whether player's stone on p stands where the opponent had a mill to complete.
    bool preventedMill(const Position* p, const Player& player) const;

protected:
    GameBoard();

    // Builds the layout and the links of the concrete board.
    virtual void initField() = 0;
    // Fills `field` with the board's points, row by row, all NOTHING.
    void initGameBoardPositions();
    // Copies the colours of `other`'s points onto this board.
    void initGameBoardPositionsFrom(const GameBoard& other);

    // field[y][x]: the point at (x, y) or I.
    std::array<std::array<GameBoardPosition*, geometry::kLength>, geometry::kLength> field{};

private:
    friend class GameBoardPosition;

    template <std::size_t... P>
    std::array<GameBoardPosition, geometry::kPointCount> makePoints(std::index_sequence<P...>);
    // Gives `point` the colour, keeping colours_ and stones_ in step.
    void setColorOf(geometry::PointIndex point, GameColor color);
    // Board index of pos; null pos logs and throws NullPositionError.
    geometry::PointIndex indexOf(const Position* pos) const {
        if (pos == nullptr) [[unlikely]]
            missingPosition(true);
        return pos->pointIndex();
    }
    // Logs the missing-position line of getGameBoardPosAt (lookup) or getColorAt and throws NullPositionError.
    [[noreturn]] static void missingPosition(bool lookup);
    // Colour of player's opponent; a missing opponent logs and throws std::logic_error.
    GameColor opponentColor(const Player& player) const;
    // Opposing stones that may be removed after a mill: those in no mill, or all when every one is.
    geometry::PointSet removableStones(GameColor opponent) const;
    // Adds the candidate dest/src, after which the mover holds ownAfter: at the
    // back, or when it closes a mill, its removal variants at the front.
    // `removable` caches removableStones over one call (kNotYet until needed).
    static constexpr geometry::PointSet kNotYet = ~geometry::PointSet{0};
    void addCandidate(MoveList& moves, const Position* dest, const Position* src, geometry::PointIndex destIndex,
                      geometry::PointSet ownAfter, const Player& player, geometry::PointSet& removable) const;
    void addRemovals(MoveList& moves, const Position* dest, const Position* src, const Player& player,
                     geometry::PointSet& removable) const;
    void pushRemisHistory(std::int32_t value);
    std::int32_t popRemisHistory();
    std::optional<Move> slide(const Position* p, geometry::Direction direction) const;

    std::array<GameBoardPosition, geometry::kPointCount> allValidPositions;
    // Colour of each point; the extra entry (geometry::kNoPoint) is INVALID.
    std::array<GameColor, geometry::kPointCount + 1> colors_{};
    // Points of each colour, indexed by GameColor value.
    std::array<geometry::PointSet, 6> stones_{};
    // The remisCountBeforeKill that each removal not yet taken back replaced,
    // oldest first, so nested take-backs restore both counters exactly.
    static constexpr std::size_t kRemisHistory = 64;
    std::array<std::int32_t, kRemisHistory> remisHistory_{};
    std::size_t remisHistorySize_ = 0;
};

// The classic board: three concentric squares joined at their side midpoints.
class Mill9 final : public GameBoard {
public:
    // An empty board.
    Mill9();
    // A fresh board with the colours of `other`; counters start at 0.
    explicit Mill9(const GameBoard& other);
    Mill9(const Mill9& other) : Mill9(static_cast<const GameBoard&>(other)) {}

    std::unique_ptr<GameBoard> getCopy() const override;

protected:
    void initField() override;
};

}  // namespace mill::rules
