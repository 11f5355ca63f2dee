/*
 * Solves the positions with three or four stones a side and none in hand, and stores one byte for
 * each: draw, or win or loss with a level. indexOf maps a position, seen from the side to move, to
 * its cell, and decode inverts that. EndgameBuilder fills the cells group by group, seeding the
 * decided positions and then working backwards one level at a time. The finished table is saved,
 * loaded and probed, and countUnsound checks each cell against the cells its turns lead to.
 * Ranking, set order and table order define the file layout, so changing any of them makes saved
 * files unreadable in meaning.
 */
#include "ai/endgame_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace mill::ai {

using geometry::bit;

namespace {

constexpr std::string_view kMagic = "MILLEGT1";
// A cell is 0 while unknown, 1 to 127 for a win at that level and 128 to 255 for a loss at level 0
// to 127. What is still unknown when its group is solved is a draw.
constexpr std::uint8_t kUnknown = 0;
constexpr std::uint8_t kLossBase = 128;
constexpr int kMaxLevel = 127;
// A mark in the builder's counters, not a cell value. Real counts stay far below it: three jumping
// stones and 18 empty points give at most 54 plain moves.
constexpr std::uint8_t kCannotLose = 255;

constexpr std::uint8_t winCell(int level) { return static_cast<std::uint8_t>(level); }
constexpr std::uint8_t lossCell(int level) { return static_cast<std::uint8_t>(kLossBase + level); }
constexpr bool isLoss(std::uint8_t cell) { return cell >= kLossBase; }

PointIndex lowest(PointSet set) { return static_cast<PointIndex>(std::countr_zero(set)); }

constexpr auto makeBinomials() {
    std::array<std::array<std::size_t, 5>, 25> c{};
    for (std::size_t n = 0; n < c.size(); ++n) {
        c[n][0] = 1;
        // Entries with k above n stay 0, and rankOf relies on that when a low point comes at a
        // high place in the set.
        for (std::size_t k = 1; k < 5 && k <= n; ++k) c[n][k] = c[n - 1][k - 1] + (k < n ? c[n - 1][k] : 0);
    }
    return c;
}
constexpr auto kBinomial = makeBinomials();

std::size_t binomial(int n, int k) { return kBinomial[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)]; }

// Place of a set among the sets of its size in increasing numeric (colex) order.
std::size_t rankOf(PointSet set) {
    std::size_t rank = 0;
    int k = 0;
    // The points 1, 3 and 4 give C(1,1) + C(3,2) + C(4,3) = 1 + 3 + 4 = 8, the place of that set
    // in the order of setsOf, counted from 0.
    for (; set != 0; set &= set - 1) rank += binomial(lowest(set), ++k);
    return rank;
}

// `other` renumbered over the points `mover` leaves free.
PointSet compact(PointSet other, PointSet mover) {
    PointSet result = 0;
    for (; other != 0; other &= other - 1) {
        const PointIndex p = lowest(other);
        // Each point moves down by the number of mover points below it. With the mover on 0 and 2,
        // the points 1 and 5 become 0 and 3.
        result |= bit(static_cast<PointIndex>(p - geometry::countPoints(mover & (bit(p) - 1))));
    }
    return result;
}

// The inverse of compact.
PointSet expand(PointSet compacted, PointSet mover) {
    PointSet result = 0;
    PointSet free = geometry::kAllPoints & ~mover;
    // q counts the free points while free drops its lowest, so bit q stands for the q-th free
    // point. With the mover on 0 and 2, the bits 0 and 3 lead back to the points 1 and 5.
    for (PointIndex q = 0; compacted != 0; ++q, free &= free - 1) {
        if ((compacted & 1u) != 0) result |= bit(lowest(free));
        compacted >>= 1;
    }
    return result;
}

// Every k-point set of n points, in rank order.
std::vector<PointSet> setsOf(int k, int n) {
    std::vector<PointSet> sets;
    sets.reserve(binomial(n, k));
    const PointSet limit = PointSet{1} << n;
    for (PointSet set = (PointSet{1} << k) - 1; set < limit;) {
        sets.push_back(set);
        const PointSet low = set & (~set + 1);
        const PointSet ripple = set + low;
        // Steps to the next larger number with as many bits: 0110 has low 0010 and ripple 1000,
        // and the leftover bit returns at the bottom to give 1001. k must be at least 1, since an
        // empty set would make low zero and divide by it.
        set = ripple | (((set ^ ripple) >> 2) / low);
    }
    return sets;
}

int countOf(PointSet set) { return geometry::countPoints(set); }

// Where the positions of `mover` stones against `other` stones start in the
// cells: the tables (3,3), (3,4), (4,3), (4,4) follow each other in that order.
std::size_t tableSize(int mover, int other) {
    return binomial(geometry::kPointCount, mover) * binomial(geometry::kPointCount - mover, other);
}

// Runs over all sizes up to kMaxStones whatever the table holds. The (3,3) table comes first, so
// its start is 0 in a small table as well as in a full one.
std::size_t tableStart(int mover, int other) {
    std::size_t start = 0;
    for (int a = EndgameTable::kMinStones; a <= EndgameTable::kMaxStones; ++a)
        for (int b = EndgameTable::kMinStones; b <= EndgameTable::kMaxStones; ++b) {
            if (a == mover && b == other) return start;
            start += tableSize(a, b);
        }
    return start;
}

std::size_t cellCount(int maxStones) {
    std::size_t total = 0;
    for (int a = EndgameTable::kMinStones; a <= maxStones; ++a)
        for (int b = EndgameTable::kMinStones; b <= maxStones; ++b) total += tableSize(a, b);
    return total;
}

}  // namespace

// Solves the tables of one group (closed under swapping the sides; removals
// lead only into groups already solved) by retrograde analysis, level by level.
class EndgameBuilder {
public:
    explicit EndgameBuilder(EndgameTable& table) : table_(table) {}

    void solve(const std::vector<std::pair<int, int>>& group) {
        std::size_t groupSize = 0;
        for (auto [a, b] : group) groupSize += tableSize(a, b);
        // counters_ covers this group alone and is indexed from its lowest start, so the tables of
        // a group must lie next to each other in the cells.
        groupStart_ = tableStart(group.front().first, group.front().second);
        for (auto [a, b] : group) groupStart_ = std::min(groupStart_, tableStart(a, b));
        counters_.assign(groupSize, 0);
        std::vector<std::uint32_t> current;
        std::vector<std::uint32_t> next;
        for (auto [a, b] : group) seed(a, b, current, next);
        // current holds the positions of this level and next those of the following one, where
        // seed has already put its level 1 finds. Testing next matters at the start: with three
        // stones a side nobody can be blocked, so current is empty at level 0.
        for (int level = 0; !current.empty() || !next.empty(); ++level) {
            // Level 127 is the last that fits a cell, as 128 would turn a win into a loss code, so
            // the check comes before retract can write it.
            if (level + 1 > kMaxLevel)
                throw std::runtime_error("endgame table: level beyond " + std::to_string(kMaxLevel));
            for (std::uint32_t index : current) retract(index, level, next);
            current.swap(next);
            next.clear();
        }
    }

private:
    struct Decoded {
        PointSet mover;
        PointSet other;
    };

    Decoded decode(std::size_t index) {
        for (int a = EndgameTable::kMinStones; a <= table_.maxStones_; ++a)
            for (int b = EndgameTable::kMinStones; b <= table_.maxStones_; ++b) {
                const std::size_t start = tableStart(a, b);
                if (index < start || index >= start + tableSize(a, b)) continue;
                const std::size_t local = index - start;
                const std::size_t others = binomial(geometry::kPointCount - a, b);
                // The quotient picks the mover's set and the remainder the opponent's, the reverse
                // of the sum in indexOf.
                const PointSet mover = sets(a, geometry::kPointCount)[local / others];
                return {mover, expand(sets(b, geometry::kPointCount - a)[local % others], mover)};
            }
        throw std::logic_error("endgame table: index out of range");
    }

    const std::vector<PointSet>& sets(int k, int n) {
        // The slots sit in a fixed array, so filling one leaves references to the others valid;
        // seed holds two at once.
        auto& slot = sets_[static_cast<std::size_t>(k)][static_cast<std::size_t>(n)];
        if (slot.empty()) slot = setsOf(k, n);
        return slot;
    }

    // First pass over the table of `a` stones to move against `b`: the blocked
    // positions (lost, level 0), those won or lost by their removals alone
    // (level 1), and for the others how many plain moves are still unrefuted.
    void seed(int a, int b, std::vector<std::uint32_t>& levelZero, std::vector<std::uint32_t>& levelOne) {
        const std::size_t start = tableStart(a, b);
        const std::size_t others = binomial(geometry::kPointCount - a, b);
        const auto& movers = sets(a, geometry::kPointCount);
        const auto& rest = sets(b, geometry::kPointCount - a);
        for (std::size_t m = 0; m < movers.size(); ++m) {
            for (std::size_t o = 0; o < others; ++o) {
                const std::size_t index = start + m * others + o;
                const PointSet mover = movers[m];
                const PointSet other = expand(rest[o], mover);
                const auto [cell, plain, canDraw] = firstLook(mover, other);
                if (cell != kUnknown) {
                    table_.cells_[index] = cell;
                    (cell == lossCell(0) ? levelZero : levelOne).push_back(static_cast<std::uint32_t>(index));
                } else {
                    // Only undecided positions need a counter. One with a drawing removal gets the
                    // mark instead, because refuting its plain moves can never make it lost.
                    counters_[index - groupStart_] = canDraw ? kCannotLose : static_cast<std::uint8_t>(plain);
                }
            }
        }
    }

    struct FirstLook {
        std::uint8_t cell;
        int plain;
        bool canDraw;
    };

    FirstLook firstLook(PointSet mover, PointSet other) const {
        const int stones = countOf(mover);
        const PointSet empty = geometry::kAllPoints & ~(mover | other);
        const PointSet removable = removableStones(other);
        int plain = 0;
        bool canDraw = false;
        bool anyMove = false;
        for (PointSet from = mover; from != 0; from &= from - 1) {
            const PointIndex src = lowest(from);
            const PointSet targets = stones == 3 ? empty : geometry::kNeighborSets[src] & empty;
            for (PointSet to = targets; to != 0; to &= to - 1) {
                anyMove = true;
                const PointIndex dest = lowest(to);
                const PointSet after = (mover & ~bit(src)) | bit(dest);
                // Plain moves stay within the group, whose cells are not solved yet, so they are
                // only counted here and left to retract.
                if (!geometry::closesMill(dest, after)) {
                    ++plain;
                    continue;
                }
                for (PointSet kill = removable; kill != 0; kill &= kill - 1) {
                    const PointSet left = other & ~bit(lowest(kill));
                    if (countOf(left) < EndgameTable::kMinStones) return {winCell(1), 0, false};
                    // After the removal the opponent is to move, so its remaining stones come
                    // first in the index. That smaller table is already finished, which is why an
                    // unknown child is a true draw.
                    const std::uint8_t child = table_.cells_[table_.indexOf(left, after)];
                    if (isLoss(child)) return {winCell(1), 0, false};
                    if (child == kUnknown) canDraw = true;
                }
            }
        }
        if (!anyMove) return {lossCell(0), 0, false};
        // Here each turn is a removal that leaves the opponent winning. With plain moves left, the
        // position stays open until retract has refuted them all.
        if (plain == 0 && !canDraw) return {lossCell(1), 0, false};
        return {kUnknown, plain, canDraw};
    }

    // Hands the solved position `index` of level `level` back to the positions
    // whose plain moves lead to it.
    void retract(std::uint32_t index, int level, std::vector<std::uint32_t>& next) {
        const bool lost = isLoss(table_.cells_[index]);
        const auto [mover, other] = decode(index);
        const PointSet empty = geometry::kAllPoints & ~(mover | other);
        // The side that just moved is other, and a plain move keeps its stone count, so three
        // stones now means it could have jumped.
        const bool jumping = countOf(other) == 3;
        for (PointSet arrived = other; arrived != 0; arrived &= arrived - 1) {
            const PointIndex to = lowest(arrived);
            if (geometry::closesMill(to, other)) continue;  // that move would have removed a stone
            const PointSet sources = jumping ? empty : geometry::kNeighborSets[to] & empty;
            for (PointSet from = sources; from != 0; from &= from - 1) {
                // The stone goes back to its source and the roles swap, as the position before had
                // the other side to move. That is why a group must contain both (3,4) and (4,3).
                const std::size_t before = table_.indexOf((other & ~bit(to)) | bit(lowest(from)), mover);
                std::uint8_t& cell = table_.cells_[before];
                // The first value found stands. Levels are handled in rising order, so it is the
                // quickest win, and no position enters next twice.
                if (cell != kUnknown) continue;
                if (lost) {
                    cell = winCell(level + 1);
                } else {
                    std::uint8_t& counter = counters_[before - groupStart_];
                    // The mark is tested first so that it is never counted down. A counter
                    // reaching zero means the last plain move is refuted, so the loss takes its
                    // level from the longest defence.
                    if (counter == kCannotLose || --counter != 0) continue;
                    cell = lossCell(level + 1);
                }
                next.push_back(static_cast<std::uint32_t>(before));
            }
        }
    }

    EndgameTable& table_;
    std::size_t groupStart_ = 0;
    std::vector<std::uint8_t> counters_;
    std::array<std::array<std::vector<PointSet>, 25>, 5> sets_;
};

EndgameTable::EndgameTable(int maxStones) : maxStones_(maxStones), cells_(cellCount(maxStones), kUnknown) {}

EndgameTable EndgameTable::build(int maxStones) {
    if (maxStones < kMinStones || maxStones > kMaxStones) throw std::invalid_argument("endgame table: 3 or 4 stones");
    EndgameTable table(maxStones);
    EndgameBuilder builder(table);
    // The order matters: a removal from (3,4) leads into (3,3) and one from (4,4) into (3,4), and
    // firstLook reads those cells as final.
    builder.solve({{3, 3}});
    if (maxStones == 4) {
        builder.solve({{3, 4}, {4, 3}});
        builder.solve({{4, 4}});
    }
    return table;
}

std::optional<EndgameTable> EndgameTable::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic(kMagic.size(), '\0');
    char stones = 0;
    if (!in.read(magic.data(), static_cast<std::streamsize>(magic.size())) || magic != kMagic || !in.get(stones))
        return std::nullopt;
    // The size is checked before it is used to allocate the cells. A byte outside 3 and 4 is
    // refused whether char is signed or not.
    if (stones < kMinStones || stones > kMaxStones) return std::nullopt;
    EndgameTable table(stones);
    // The cells must fill the rest of the file exactly: too few bytes fail the read, and one byte
    // too many fails the peek.
    if (!in.read(reinterpret_cast<char*>(table.cells_.data()), static_cast<std::streamsize>(table.cells_.size())) ||
        in.peek() != std::ifstream::traits_type::eof())
        return std::nullopt;
    return table;
}

EndgameTable EndgameTable::loadOrBuild(const std::filesystem::path& file, int maxStones) {
    if (auto table = load(file); table && table->maxStones() == maxStones) return std::move(*table);
    EndgameTable table = build(maxStones);
    // The result of save is ignored, so a table that cannot be written is still returned. A file
    // of the wrong size counts as missing and is replaced.
    table.save(file);
    return table;
}

bool EndgameTable::save(const std::filesystem::path& file) const {
    std::error_code error;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::path temporary = file;
    // Writing beside the target and renaming at the end keeps a half-written table from ever
    // standing under the real name. The inner block closes the stream before the rename.
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(kMagic.data(), static_cast<std::streamsize>(kMagic.size()));
        out.put(static_cast<char>(maxStones_));
        out.write(reinterpret_cast<const char*>(cells_.data()), static_cast<std::streamsize>(cells_.size()));
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temporary, file, error);
    return !error;
}

bool EndgameTable::sound(const BoardState& state) const {
    const Entry entry = probe(state);
    TurnList turns;
    generateTurns(state, turns);
    bool win = false, draw = false, allLose = true;
    for (const Turn& turn : turns) {
        const Entry after = afterTurn(state, turn);
        // Levels fall along plain moves within a group, but a removal enters another table with
        // its own count, so its level is not compared.
        const bool lower = turn.isRemoval() || after.level < entry.level;
        if (after.value == Value::Win && lower) win = true;
        if (after.value == Value::Win) allLose = false;
        if (after.value == Value::Draw) {
            draw = true;
            allLose = false;
        }
        if (after.value == Value::Loss && !lower) allLose = false;
    }
    switch (entry.value) {
        case Value::Win: return win;
        // A lost position needs each turn to lose at a lower level. With no turn at all, allLose
        // is still true, so only level 0, the blocked position, is accepted.
        case Value::Loss: return allLose && (turns.size > 0 || entry.level == 0);
        case Value::Draw: break;
    }
    for (const Turn& turn : turns)
        if (afterTurn(state, turn).value == Value::Win) return false;
    return draw;
}

std::size_t EndgameTable::countUnsound(int threads) const {
    std::vector<std::pair<int, int>> tables;
    for (int a = kMinStones; a <= maxStones_; ++a)
        for (int b = kMinStones; b <= maxStones_; ++b) tables.push_back({a, b});
    std::atomic<std::size_t> unsound{0};
    std::atomic<std::size_t> nextMover{0};
    // Work is handed out by (table, mover set); each thread checks every opponent set of it.
    std::vector<std::pair<std::size_t, PointSet>> jobs;
    std::vector<std::vector<PointSet>> others;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (PointSet mover : setsOf(tables[t].first, geometry::kPointCount)) jobs.push_back({t, mover});
        others.push_back(setsOf(tables[t].second, geometry::kPointCount - tables[t].first));
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(1, threads); ++i)
        workers.emplace_back([&] {
            // The atomic counter hands each job to exactly one thread, and jobs and others are no
            // longer changed once the threads run.
            for (std::size_t job; (job = nextMover++) < jobs.size();) {
                const auto [t, mover] = jobs[job];
                // These sets are numbered over the free points and must be expanded around the
                // mover. White to move is enough, because a cell depends on own and opposing
                // stones, not on colour.
                for (PointSet rest : others[t])
                    if (!sound(BoardState::make(mover, expand(rest, mover), 0, 0, 0))) ++unsound;
            }
        });
    for (auto& worker : workers) worker.join();
    return unsound.load();
}

// Both counts must be within the table's range. With the mover on 0, 1, 3 and the opponent on 2,
// 4, 5, the ranks are 1 and 0, giving 0 + 1 * 1330 + 0 = 1330.
std::size_t EndgameTable::indexOf(PointSet mover, PointSet other) const {
    const int a = countOf(mover);
    const int b = countOf(other);
    return tableStart(a, b) + rankOf(mover) * binomial(geometry::kPointCount - a, b) + rankOf(compact(other, mover));
}

bool EndgameTable::covers(const BoardState& state) const {
    if (!state.settingDone()) return false;
    const int own = state.count(state.side);
    const int theirs = state.count(state.side ^ 1);
    return own >= kMinStones && own <= maxStones_ && theirs >= kMinStones && theirs <= maxStones_;
}

// Looks the cell up without a range check, so the state must satisfy covers.
EndgameTable::Entry EndgameTable::probe(const BoardState& state) const {
    const std::uint8_t cell = cells_[indexOf(state.own(), state.theirs())];
    if (cell == kUnknown) return {Value::Draw, 0};
    if (isLoss(cell)) return {Value::Loss, cell - kLossBase};
    return {Value::Win, cell};
}

// Gives the value for the side that plays the turn, so the opponent's win is turned into a loss
// and the reverse. The level is the one of the position reached, not raised by one.
EndgameTable::Entry EndgameTable::afterTurn(const BoardState& state, Turn turn) const {
    const BoardState next = play(state, turn);
    // A side left with two stones has lost and has no table, so this must be settled before probe.
    if (next.count(next.side) < kMinStones) return {Value::Win, 0};
    const Entry theirs = probe(next);
    if (theirs.value == Value::Draw) return theirs;
    return {theirs.value == Value::Win ? Value::Loss : Value::Win, theirs.level};
}

Turn EndgameTable::bestTurn(const BoardState& state) const {
    TurnList turns;
    generateTurns(state, turns);
    // The state must be covered and have at least one turn, as the first one is taken unasked.
    Turn best = turns[0];
    // Higher is better: quick wins, then draws, then slow losses.
    const auto rank = [](Entry e) {
        // A win at level 3 ranks 997, a draw 0, a loss at level 10 ranks -990 and one at level 2
        // ranks -998. Levels end at 127, so the three ranges cannot meet.
        return e.value == Value::Win ? 1000 - e.level : e.value == Value::Draw ? 0 : -1000 + e.level;
    };
    int bestRank = rank(afterTurn(state, best));
    for (const Turn& turn : turns)
        if (const int r = rank(afterTurn(state, turn)); r > bestRank) {
            best = turn;
            bestRank = r;
        }
    return best;
}

}  // namespace mill::ai
