// Sets up a position on the game scene by hand: the next reserve stones of a
// side stand on the given points, as if they had arrived there.
#pragma once

#include <initializer_list>

#include "scene_board/game_scene_fixture.h"

namespace mill::test {

inline void standStones(GameSceneFixture& game, int side, std::initializer_list<int> points) {
    Gamemanager& m = game.manager();
    for (int index : points) m.StandStone(side, game.point(index));
}

}  // namespace mill::test
