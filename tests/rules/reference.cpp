/*
 * Works out moves and mills by trying stones on the board and asking it again. referenceMoves
 * picks candidates by phase and hands each to addWithKills, which plays it on the Scratch copy,
 * takes it back and queues the finished moves. The other two functions start from a line the board
 * returns; referencePotentialMills clears stones and so needs its own copy, while
 * referencePreventedMill only reads.
 */
#include "reference.h"

#include <deque>
#include <memory>

namespace mill::rules::test {
namespace {

// The two player copies are linked to each other, not to the caller's players. A Scratch must stay
// where it was built, since moving it would leave those links pointing into the old object.
struct Scratch {
    Scratch(const GameBoard& source, const Player& player)
        : board(source.getCopy()), me(player), other(*player.getOtherPlayer()) {
        other.setOtherPlayer(&me);
        me.setOtherPlayer(&other);
    }
    std::unique_ptr<GameBoard> board;
    Player me;
    Player other;
};

void addWithKills(Scratch& s, std::deque<Move>& list, const Move& candidate) {
    s.board->executeSetOrMovePhase(candidate, s.me);
    const bool mill = s.board->getMill(candidate.getDest(), s.me.getColor()).has_value();
    s.board->reverseCompleteTurn(candidate, s.me);
    if (!mill) {
        list.push_back(candidate);
        return;
    }
    const GameColor opponent = s.other.getColor();
    bool any = false;
    for (const GameBoardPosition* stone : s.board->getPositions(opponent)) {
        if (s.board->getMill(stone, opponent)) continue;
        // Removals go to the front, plain moves to the back, so the removal found last heads the
        // list.
        list.push_front(Move(candidate.getDest(), candidate.getSrc(), stone));
        any = true;
    }
    // Nothing was added, so no opposing stone stands outside a mill; the protection then lapses
    // and each one may be removed.
    if (!any)
        for (const GameBoardPosition* stone : s.board->getPositions(opponent))
            list.push_front(Move(candidate.getDest(), candidate.getSrc(), stone));
}

}  // namespace

std::vector<std::string> referenceMoves(const GameBoard& board, const Player& player) {
    Scratch s(board, player);
    std::deque<Move> list;
    const GameColor color = player.getColor();
    const std::size_t stones = s.board->getPositions(color).size();
    const bool setting = player.getSetCount() > 0;
    // Stones in hand decide first, whatever number is on the board. With none in hand and fewer
    // than three on the board, the list stays empty.
    if (setting) {
        for (const GameBoardPosition& p : s.board->getAllValidPositions())
            if (p.getColor() == GameColor::NOTHING) addWithKills(s, list, Move(&p, nullptr, nullptr));
    } else if (stones > 3) {
        for (const GameBoardPosition* stone : s.board->getPositions(color))
            for (auto slide : {s.board->moveUp(stone), s.board->moveDown(stone), s.board->moveRight(stone),
                               s.board->moveLeft(stone)})
                if (slide) addWithKills(s, list, *slide);
    } else if (stones == 3) {
        for (const GameBoardPosition* empty : s.board->getPositions(GameColor::NOTHING))
            for (const GameBoardPosition* stone : s.board->getPositions(color))
                addWithKills(s, list, Move(empty, stone, nullptr));
    }
    std::vector<std::string> out;
    for (const Move& m : list) out.push_back(m.ToString());
    return out;
}

// Returns 0, 1 or 2. Two lines through p share no other point, so if a line still comes back after
// one stone of the first is cleared, it is a second one.
int referencePotentialMills(const GameBoard& board, const Position* p, GameColor color) {
    const std::unique_ptr<GameBoard> copy = board.getCopy();
    const auto line = copy->getPotentialMill(p, color);
    if (!line) return 0;
    for (const GameBoardPosition* q : *line) {
        const GameColor was = q->getColor();
        // Clearing an empty point changes nothing, and the same line would come back and be
        // counted twice.
        if ((q->getX() == p->getX() && q->getY() == p->getY()) || was == GameColor::NOTHING) continue;
        copy->makeSetMove(q, GameColor::NOTHING);
        const bool again = copy->getPotentialMill(p, color).has_value();
        copy->makeSetMove(q, was);
        if (again) return 2;
    }
    return 1;
}

bool referencePreventedMill(const GameBoard& board, const Position* p, const Player& player) {
    const Player& other = *player.getOtherPlayer();
    const auto line = board.getMill(p, other.getColor());
    if (!line) return false;
    // An opponent who is setting or jumping can reach p from anywhere; otherwise a stone must
    // slide in from a neighbour outside the line, because those on the line are needed for the
    // mill itself.
    if (other.getSetCount() > 0 || board.getPositions(other.getColor()).size() == 3) return true;
    for (const GameBoardPosition* n : board.getGameBoardPosAt(p)->getNeighbors()) {
        if (n == nullptr) continue;
        bool onLine = false;
        for (const GameBoardPosition* q : *line) onLine = onLine || q->Equals(n);
        if (!onLine && n->getColor() == other.getColor()) return true;
    }
    return false;
}

}  // namespace mill::rules::test
