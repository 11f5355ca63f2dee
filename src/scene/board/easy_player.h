// The scene's own computer player at level Easy: on each turn it draws one of
// three strategies by weight (complete an own mill, block the human's mill,
// find a good empty place), each a fixed order of scans over the scene's
// board tables with random picks where the order leaves a choice, and after a
// mill of its own it chooses the human stone to remove.
//
// Held by Gamemanager, which runs its turn when the computer is to move.
// S is the side to move (the computer, Gamemanager::ActivePlayer), O the other
// side; the setting phase is Moves > 0. Its sets, moves and removal are
// requests to the manager's checked entry (Act), so the rules engine checks
// them, and arrival, mill test and removal prompt run as for any other move.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace mill {

class Gamemanager;
class PointData;
class Stone;

class EasyPlayer {
public:
    // A strategy of the player.
    using StrategyFn = void (EasyPlayer::*)();

    explicit EasyPlayer(Gamemanager& manager) : manager_(manager) {}

    // Strategy weights per level; each entry must be a key of that level's map.
    std::vector<std::int32_t> EasyWeight{60, 30, 10};
    std::vector<std::int32_t> MediumWeight{60, 30, 10};
    std::vector<std::int32_t> HardWeight{60, 30, 10};
    // The weights in use and their sum.
    std::vector<std::int32_t> Weight;
    std::int32_t TotalWeight = 0;
    // Weight value -> strategy, per level (filled by SetFunctionProbabilty).
    std::map<std::int32_t, StrategyFn> Easy;
    std::map<std::int32_t, StrategyFn> Medium;
    std::map<std::int32_t, StrategyFn> Hard;

    // --- Set-up, once per match
    // Weight = the weights of the current Mode; their sum is added to TotalWeight.
    void SetWeight();
    // Fills the three maps.
    void SetFunctionProbabilty();

    // --- The turn
    // The computer's turn: a strategy drawn by weight.
    void CPUTurn();
    // The weight whose strategy a draw r in 0..TotalWeight-1 chooses (the first w >= r after subtracting those before).
    std::int32_t WeightFor(std::int32_t r) const;
    // Runs the strategy with key Prob in the map of the current Mode (an unknown key is logged, no move).
    void CheckMode(std::int32_t Prob);

    // --- Strategies
    void TryToMakeMile();
    void StopFromMakingMile();
    void JustFindEmptyPlaceForStone();
    // Blocks the mills of the given side.
    void StopFromMileFormation(int Player);
    // Own mill of side S, falling back on blocking.
    void CheckForMileForamtion(int S);
    // Blocks a mill of side O, falling back on an empty place.
    void CheckForOpponenetMileForamtion(int O);
    // A good empty place.
    void CheckPossibleEmptyPos();

    // Chooses and removes a human stone from the removable points after the computer's mill.
    void CPUKickDecesion(std::vector<PointData*> KicablePostion, int Player);

    // --- Scan helpers; a missing point or stone is null
    // The next inner-circle point or golden point worth a stone, or null.
    PointData* CheckGoldenPoints();
    // No golden point of the inner point I holds an O stone.
    bool IsGoldenCirclePossible(int I);
    // The first golden point if empty, else the third if empty, else null.
    PointData* GetAadjecentGoldenEmptyPoints(std::span<const std::int32_t> G);
    // P's first empty movable neighbour in table order.
    PointData* CPUNineManPossibleMovablePostions(PointData* P);
    // The first of P's horizontal partners when both are empty, else the first vertical one when both are.
    PointData* CPUPossibleMilePostions(PointData* P);
    // A random element's first empty neighbour, dropping elements that have none (list is shortened).
    PointData* CheckForRandomEmptyPosition(std::vector<PointData*>& list);
    // The same with CPUPossibleMilePostions for every pick after the first.
    PointData* CheckForRandomEmptyMilePosition(std::vector<PointData*>& list);
    // The first FindMileMakingPath over the list.
    PointData* CheckForRandomMilePath(const std::vector<PointData*>& list);
    // An empty pair of X's line partners that S stones can reach; one of the two at random.
    PointData* FindMileMakingPath(PointData* X);
    // An S stone on a movable neighbour of the pair's first (second) point.
    Stone* StonePresentAtFirstPoint(PointData* First);
    Stone* StonePresentAtSecondPoint(PointData* Second);
    // The first stone of side on P's movable neighbours, in table order.
    Stone* CPUStoneisPresentOnAdjecentPoint(PointData* P, int side);
    // The same, skipping stones on the points i1 and i2.
    Stone* CPUStoneisPresentOnMileAdjecentPoint(PointData* P, int side, int i1, int i2);
    // For the removable point K and its line partners P1, P2: the stone that breaks an open two of side H, or null.
    Stone* GetKicedStone(PointData* K, PointData* P1, PointData* P2, int H, const std::vector<PointData*>& list);

private:
    // Requests to the manager's checked entry; a refusal is logged (the choice broke a rule).
    void SetStone(int side, PointData& to, bool sound = true);
    void MoveStone(Stone& stone, PointData& to, bool sound = true);
    void RemoveStone(Stone& stone);
    // Whether the points a and b are both empty.
    bool BothEmpty(int a, int b) const;

    Gamemanager& manager_;
};

}  // namespace mill
