// Sets up a position on the game scene by hand: the next reserve stones of a
// side stand on the given points, as if they had arrived there.
#pragma once

#include <initializer_list>

#include "scene_board/game_scene_fixture.h"

namespace mill::test {

inline void standStones(GameSceneFixture& game, int side, std::initializer_list<int> points) {
    Gamemanager& m = game.manager();
    for (int index : points) {
        auto& reserve = side == 1 ? m.RedStones : m.BlueStones;
        Stone* s = reserve.front().get();
        reserve.pop_front();
        PointData& p = game.point(index);
        p.stone = s;
        p.IsTaken = true;
        p.Coll().enabled = false;
        s->Destination = &p;
        s->srcX = p.x;
        s->srcY = p.y;
        s->object().setWorldPosition(p.object().worldPosition());
        s->Coll().enabled = true;
    }
}

}  // namespace mill::test
