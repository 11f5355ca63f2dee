#include "scene/board/point_data.h"

#include "scene/board/gamemanager.h"
#include "scene/board/stone.h"

namespace mill {

void PointData::start() {
    if (auto* gm = Gamemanager::manager.get()) gm->PointDataRegister(*this);
}

void PointData::Setelector(bool Status) {
    if (auto* s = Selector.get()) s->setActive(Status);
}

void PointData::onPointerDown(const PointerEvent&) {
    Gamemanager* gm = Gamemanager::manager.get();
    if (!gm || !Empty()) return;
    Gamemanager& m = *gm;
    const SceneObject* highlight = Selector.get();
    const bool highlighted = highlight && highlight->activeSelf();
    auto finishSelection = [&m](Stone& selected) {
        m.Hasturn = false;
        if (auto* ring = selected.SelectedStoneSelector.get()) ring->setActive(false);
        const PointData* at = selected.Destination.get();
        const int from = at ? at->PointIndex : -1;
        if (m.StoneCount(selected.StoneCode) > 3)
            m.DisbleAllPointSelectors(from);
        else
            m.DisbleAllPointers();
    };
    auto takeHead = [](Gamemanager::StoneQueue& q) -> Stone* {
        while (!q.empty()) {
            Stone* s = q.front().get();
            q.pop_front();
            if (s) return s;
        }
        return nullptr;
    };

    if (m.Gamemode == Gamemanager::PlayervsCPU) {
        if (m.Moves <= 0 && highlighted && m.ActivePlayer == 1) {
            Stone* selected = m.CurrentSelectedStone.get();
            if (!selected) return;
            finishSelection(*selected);
            stone = selected;
            m.Play(m.StoneSlide);
            selected->StartMoveStone(*this, x, y, true);
        } else if (m.Hasturn && m.Moves > 0 && m.ActivePlayer == 1) {
            Stone* next = takeHead(m.RedStones);
            if (!next) return;
            m.Moves -= 1;
            m.Hasturn = false;
            stone = next;
            m.Play(m.DiceMove);
            next->StartMoveStone(*this, x, y, true);
        }
        return;
    }

    if (m.Moves <= 0 && highlighted && m.Hasturn) {
        Stone* selected = m.CurrentSelectedStone.get();
        if (!selected) return;
        finishSelection(*selected);
        stone = selected;
        if (m.Online()) {
            for (std::size_t i = 0; i < m.StoneContainer.size(); ++i)
                if (m.StoneContainer[i] == selected) StonMovement(static_cast<int>(i));
        }
        m.Play(m.StoneSlide);
        selected->StartMoveStone(*this, -1, -1, false);
    } else if (m.Hasturn && m.Moves > 0) {
        const bool red = m.ActivePlayer == 1;
        Stone* next = takeHead(red ? m.RedStones : m.BlueStones);
        if (!next) return;
        m.Moves -= 1;
        m.Hasturn = false;
        stone = next;
        if (m.Online()) {
            if (red)
                SendMoveRedStoneRPC();
            else
                SendMoveBlueStoneRPC();
        }
        m.Play(m.DiceMove);
        next->StartMoveStone(*this, -1, -1, false);
    }
}

void PointData::SendMoveRedStoneRPC() {
    if (auto* gm = Gamemanager::manager.get())
        gm->SendMatchevents({{"OpCode", "104"}, {"PointIndex", std::to_string(PointIndex)}});
}

void PointData::SendMoveBlueStoneRPC() {
    if (auto* gm = Gamemanager::manager.get())
        gm->SendMatchevents({{"OpCode", "103"}, {"PointIndex", std::to_string(PointIndex)}});
}

void PointData::StonMovement(int StoneIndex) {
    if (auto* gm = Gamemanager::manager.get())
        gm->SendMatchevents({{"OpCode", "105"},
                             {"PointIndex", std::to_string(PointIndex)},
                             {"StoneIndex", std::to_string(StoneIndex)}});
}

}  // namespace mill
